# The MIDI layer for real: the built-in synth rendered offline, the system device
# list and handles, and an external port on a JACK server the test starts itself.
kanora_add_test(platform_midi_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BuiltinSynthTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SystemMidiOutTest.cpp
  LIBS kanora_platform)

# Starts its own JACK server (dummy backend) and MIDI monitor; skips where jackd cannot
# start. Its own program, so the JACK clients of one test never meet another's.
kanora_add_test(platform_midi_jack_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JackMidiPortTest.cpp
  LIBS kanora_platform kanora_sound kanora_test_doubles)
