# The program's MIDI port: its messages over a scripted platform, and over the real one.
kanora_add_test(sound_midiport_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MidiPortTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MidiPortSystemTest.cpp
  LIBS kanora_sound kanora_platform kanora_test_doubles)
