# notation: writing and reading a full 2000-event buffer in each of the four notations.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(notation_bench ${CMAKE_CURRENT_LIST_DIR}/notation_bench.cpp)
  target_link_libraries(notation_bench PRIVATE kanora_notation kanora_files benchmark::benchmark)
endif()
