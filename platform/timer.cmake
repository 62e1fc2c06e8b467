# The multimedia timer and run-time module loading.
find_package(Threads REQUIRED)
target_sources(kanora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SystemTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Modules.cpp
)
target_link_libraries(kanora_platform PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
