kanora_add_test(app_startup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
target_compile_definitions(app_startup_test PRIVATE
  KANORA_PROGRAM="$<TARGET_FILE:kanora>"
  KANORA_TIMER_LIBRARY="$<TARGET_FILE:kanora_timerlib>")
add_dependencies(app_startup_test kanora kanora_timerlib)
