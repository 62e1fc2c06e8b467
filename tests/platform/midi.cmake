# The MIDI layer for real: the built-in synth rendered offline, the system device
# list and handles, and an external port on a JACK server the test starts itself.
kanora_add_test(platform_midi_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BuiltinSynthTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SystemMidiOutTest.cpp
  LIBS kanora_platform)
