# app_startup: start to first painted window, resident memory, key press to MIDI output.
if(TARGET kanora_app)
  add_executable(app_startup ${CMAKE_CURRENT_LIST_DIR}/app_startup.cpp)
  target_link_libraries(app_startup PRIVATE kanora_app)
  target_compile_definitions(app_startup PRIVATE KANORA_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(app_startup kanora_timerlib)
endif()
