// The program's port over the machine's real MIDI layer, where it has nothing to play
// on: the user is told, the program goes on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QStringList>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/MidiOutApi.h"
#include "sound/MidiPort.h"
#include "tests/doubles/ScriptedPrompts.h"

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

// A user whose sound does not work reads why in the box's details: every audio output
// the built-in synth tried, each with what it said. The box's own text stays the
// platform's text for the code.
TEST(MidiPortOnTheSystem, EveryAudioOutputTriedIsInTheDetailsWithItsReason) {
  // A JACK server name nobody runs: libjack fails at once rather than find one.
  const std::string server = "kanora-absent-" + std::to_string(::getpid());
  ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  std::vector<std::string> drivers = {"no-such-driver", "jack"};
  if (::access("/dev/dsp", F_OK) != 0) drivers.push_back("oss");
  if (::access("/dev/snd", F_OK) != 0) drivers.push_back("alsa");

  ScriptedPrompts prompts;
  SystemMidiOptions options;
  options.audioDrivers = drivers;
  auto midi = CreateSystemMidiOut(options);
  MidiPortState state;
  state.midiDeviceId = 0;  // the built-in synth
  MidiPort port(*midi, state);
  EXPECT_EQ(port.OpenMidiOut(), -1);
  port.SendShortMessage(0x90, 60, 100);  // a pad pressed afterwards
  ::unsetenv("JACK_DEFAULT_SERVER");

  ASSERT_EQ(prompts.boxes.size(), 2u) << prompts.texts().join('\n').toStdString();
  const ScriptedPrompts::Box& open = prompts.boxes[0];
  EXPECT_EQ(open.text, QString::fromStdString(midi->midiOutGetErrorText(MMSYSERR_NODRIVER)));
  // One entry per driver, in the order tried: its name, then what it said, on the same
  // line or indented below.
  const QStringList lines = open.details.split('\n');
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines[0], QStringLiteral("内蔵シンセサイザの音声出力を開けません:"));
  QStringList entries;
  for (const QString& line : lines.mid(1)) {
    if (line.startsWith(QStringLiteral("  ")) && !entries.isEmpty())
      entries.back() += line;
    else
      entries << line;
  }
  ASSERT_EQ(entries.size(), qsizetype(drivers.size())) << open.details.toStdString();
  for (std::size_t i = 0; i < drivers.size(); ++i) {
    const QString prefix = QString::fromStdString(drivers[i]) + QLatin1Char(':');
    EXPECT_TRUE(entries[qsizetype(i)].startsWith(prefix)) << open.details.toStdString();
    EXPECT_GT(entries[qsizetype(i)].trimmed().size(), prefix.size()) << "a reason follows the name";
  }
  EXPECT_EQ(entries[1], QStringLiteral("jack: JACK サーバが動いていません"));

  // The key's box says the port is not open, and why.
  EXPECT_EQ(prompts.boxes[1].text, QStringLiteral("指定されたデバイスハンドルが無効です。"));
  EXPECT_TRUE(prompts.boxes[1].details.endsWith(open.details)) << prompts.boxes[1].details.toStdString();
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
  // Why: the synth's SoundFont, and what each port backend found.
  const QString details = prompts.boxes[0].details;
  EXPECT_TRUE(details.contains(QStringLiteral("/nonexistent/kanora.sf2"))) << details.toStdString();
  EXPECT_TRUE(details.contains(QStringLiteral("ALSA シーケンサ: "))) << details.toStdString();
  EXPECT_TRUE(details.contains(QStringLiteral("JACK: "))) << details.toStdString();
}

}  // namespace
