# midi_port: port reset of the built-in synth and short-message latency.
if(TARGET kanora_platform AND TARGET kanora_sound)
  add_executable(midi_port ${CMAKE_CURRENT_LIST_DIR}/midi_port.cpp)
  target_link_libraries(midi_port PRIVATE kanora_sound kanora_platform)
endif()
