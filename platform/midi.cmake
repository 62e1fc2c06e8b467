# MIDI output: the built-in FluidSynth synth and the RtMidi ports (ALSA sequencer, JACK).
# GLOBAL so the tests and benchmarks of the MIDI layer can reach JACK and FluidSynth too.
pkg_check_modules(KANORA_FLUIDSYNTH REQUIRED IMPORTED_TARGET GLOBAL fluidsynth)
pkg_check_modules(KANORA_RTMIDI REQUIRED IMPORTED_TARGET GLOBAL rtmidi)
pkg_check_modules(KANORA_JACK REQUIRED IMPORTED_TARGET GLOBAL jack)
pkg_check_modules(KANORA_ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)

target_sources(kanora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BuiltinSynth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiJackWatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiLibraryLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtMidiPorts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SynthAudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemMidiOut.cpp
)
# The device list's names and entries, shared with the sound source dialog.
target_link_libraries(kanora_platform PUBLIC kanora_midi_devices)
target_link_libraries(kanora_platform PRIVATE
  PkgConfig::KANORA_FLUIDSYNTH
  PkgConfig::KANORA_RTMIDI
  PkgConfig::KANORA_JACK
  PkgConfig::KANORA_ALSA
)
