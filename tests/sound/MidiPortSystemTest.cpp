// The program's port over the machine's real MIDI layer, where it has nothing to play
// on: the user is told, the program goes on.
#include <gtest/gtest.h>

#include <QStringList>

#include "MidiOutApi.h"
#include "MidiPort.h"
#include "ScriptedPrompts.h"

using namespace platform;

namespace {

TEST(MidiPortOnTheSystem, SynthWithoutSoundOutputShowsThePlatformsTextOnce) {
  ScriptedPrompts prompts;
  SystemMidiOptions options;
  options.audioDrivers = {"no-such-driver"};
  auto midi = CreateSystemMidiOut(options);
  MidiPortState state;
  state.midiDeviceId = 0;  // the built-in synth
  MidiPort port(*midi, state);

  EXPECT_EQ(port.OpenMidiOut(), -1);
  EXPECT_EQ(port.SendShortMessage(0x90, 60, 100), MMSYSERR_INVALHANDLE);
  port.Reset();  // the Clear pad: nothing to close, the open fails again
  ASSERT_EQ(prompts.boxes.size(), 3u) << prompts.texts().join('\n').toStdString();
  const QString text = QString::fromStdString(midi->midiOutGetErrorText(MMSYSERR_NODRIVER));
  EXPECT_EQ(prompts.boxes[0].text, text);
  EXPECT_EQ(prompts.boxes[1].text, QStringLiteral("指定されたデバイスハンドルが無効です。"));
  EXPECT_EQ(prompts.boxes[2].text, text);
}

TEST(MidiPortOnTheSystem, NoSoundFontAndNoPortsMeansNoDevice) {
  ScriptedPrompts prompts;
  SystemMidiOptions options;
  options.soundFontPath = "/nonexistent/kanora.sf2";
  auto midi = CreateSystemMidiOut(options);
  if (midi->midiOutGetNumDevs() != 0) GTEST_SKIP() << "this machine has MIDI ports";
  MidiPortState state;
  MidiPort port(*midi, state);
  EXPECT_EQ(port.OpenMidiOut(), -1);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, QStringLiteral("MIDI出力デバイスがありません。"));
}

}  // namespace
