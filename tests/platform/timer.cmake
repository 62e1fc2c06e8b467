# The multimedia timer against the real clock.
kanora_add_test(platform_timer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SystemTimerTest.cpp
  LIBS kanora_platform)
