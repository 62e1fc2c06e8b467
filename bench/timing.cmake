# tick_clock: lateness of the transport clock against a QTimer, under load.
if(TARGET kanora_platform AND TARGET kanora_timerlib)
  add_executable(tick_clock ${CMAKE_CURRENT_LIST_DIR}/tick_clock.cpp)
  target_link_libraries(tick_clock PRIVATE kanora_platform Qt6::Core)
  # Measures the ticks as posted by the library the program ships.
  add_dependencies(tick_clock kanora_timerlib)
endif()
