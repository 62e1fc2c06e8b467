#pragma once
// Settings that start-up needs before the view exists: the built-in synth is made
// before the view reads its settings, so its SoundFont is read on its own.
#include <string>

#include "platform/MidiOutApi.h"
#include "platform/Registry.h"

/// Names of the settings this platform stores beside the ten of the program.
inline constexpr const char* kSoundFontValue = "SoundFont";
inline constexpr const char* kHomePageValue = "HomePage";
/// The name the device of uOtoId was listed under (empty for the MIDI mapper): other
/// programs' ports come and go between runs, and the index alone would then open
/// another device.
inline constexpr const char* kDeviceNameValue = "uOtoName";
/// The MIDI input source chosen in the sound dialog, by name; empty or missing: none.
inline constexpr const char* kMidiInputValue = "MidiInName";

/// The SoundFont stored for the built-in synth; empty when none is stored (the synth
/// then takes its default). Null registry: empty.
std::string LoadSoundFontSetting(platform::RegistryApi* registry);

/// Tells the user, once, why the built-in synth is not offered (its SoundFont is
/// missing or unreadable); nothing when it is offered.
void ReportSoundFontProblem(const platform::SystemMidiOut& midi);
