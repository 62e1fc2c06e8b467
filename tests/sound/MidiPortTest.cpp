// The MIDI port's open, send, reset and close over a MIDI double: what reaches the
// platform and which messages the user sees when it refuses.
#include <gtest/gtest.h>

#include <QStringList>

#include "tests/doubles/FakeMidiOut.h"
#include "sound/MidiPort.h"
#include "tests/doubles/ScriptedPrompts.h"

using namespace platform;

namespace {

const QString kNoDevice = QStringLiteral("MIDI出力デバイスがありません。");
const QString kInvalidHandle = QStringLiteral("指定されたデバイスハンドルが無効です。");
const QString kBusy = QStringLiteral("ハードウェアは、ほかのデータ処理を行っています。");
const QString kResetInvalid =
    QStringLiteral("midiOutReset:(MIDIOutDirectClose())指定されたデバイスハンドルが無効.");
const QString kCloseInvalid = QStringLiteral("midiOutClose:指定されたデバイスハンドルが無効.");
const QString kCloseQueued = QStringLiteral("midiOutClose:バッファがまだキューに残っている.");
constexpr unsigned kStop = MB_OK | MB_ICONHAND;

QString MissingDevice(const char* missing, const char* instead) {
  return QStringLiteral("MIDI出力デバイス「%1」が見つかりません。代わりに「%2」を使います。")
      .arg(QString::fromUtf8(missing), QString::fromUtf8(instead));
}

class MidiPortTest : public ::testing::Test {
 protected:
  FakeMidiOut midi;
  MidiPortState state;
  MidiPort port{midi, state};
  ScriptedPrompts prompts;

  void ExpectBoxes(const std::vector<QString>& texts, const QString& caption, unsigned flags) {
    ASSERT_EQ(prompts.boxes.size(), texts.size()) << prompts.texts().join('\n').toStdString();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(prompts.boxes[i].text, texts[i]) << i;
      EXPECT_EQ(prompts.boxes[i].caption, caption) << i;
      EXPECT_EQ(prompts.boxes[i].flags, flags) << i;
    }
  }
};

TEST_F(MidiPortTest, MessagesArePackedLowByteFirstAndSentOnTheOpenHandle) {
  ASSERT_EQ(port.OpenMidiOut(), 0);
  EXPECT_EQ(state.midiOpen, 1);
  EXPECT_EQ(midi.opens, std::vector<int>{MIDI_MAPPER});  // −1 opens the MIDI mapper

  EXPECT_EQ(port.SendShortMessage(0x90, 0x3C, 0x64), MMSYSERR_NOERROR);
  EXPECT_EQ(port.SendShortMessage(0xC0, 0x05, 0x00), MMSYSERR_NOERROR);
  EXPECT_EQ(port.SendShortMessage(0x99, 42, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(midi.sent, (std::vector<std::uint32_t>{0x00643C90u, 0x000005C0u, 0x00002A99u}));
  static_assert(PackShortMessage(0x90, 0x3C, 0x64) == 0x00643C90u);
  static_assert(PackShortMessage(0xC0, 0x05, 0x00) == 0x000005C0u);
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(MidiPortTest, ResetClosesAndReopensTheSameDeviceWithoutAProgramChange) {
  state.midiDeviceId = 0;
  ASSERT_EQ(port.OpenMidiOut(), 0);
  const HMIDIOUT before = state.midiOut;
  port.Reset();
  EXPECT_EQ(midi.resets, 1);
  EXPECT_EQ(midi.closes, 1);
  EXPECT_EQ(midi.opens, (std::vector<int>{0, 0}));
  EXPECT_NE(state.midiOut, before);
  EXPECT_EQ(state.midiOpen, 1);
  EXPECT_TRUE(midi.sent.empty());
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(MidiPortTest, WithNoDeviceOnlyTheFirstSendSinceTheOpenShowsTheInvalidHandleText) {
  midi.mode = FakeMidiOut::Mode::NoDevice;
  EXPECT_EQ(port.OpenMidiOut(), -1);
  EXPECT_EQ(state.midiOpen, 0);
  EXPECT_TRUE(midi.opens.empty());  // not even tried

  // A pad press sends one note-on; its release two velocity-0 note-ons. Every one is
  // refused, only the first is shown.
  EXPECT_EQ(port.SendShortMessage(0x90, 60, 100), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(port.SendShortMessage(0x90, 60, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(port.SendShortMessage(0x90, 61, 0), MMSYSERR_INVALHANDLE);
  // Closing a port that never opened says nothing.
  port.CloseMidiOut();
  EXPECT_EQ(midi.resets + midi.closes, 0);
  ExpectBoxes({kNoDevice, kInvalidHandle}, QString::fromUtf8(kAppTitle), kStop);

  // Opening again (the Clear pad, the stop button, the sound source dialog) shows the
  // next failure again, once.
  port.Reset();
  port.SendShortMessage(0x99, 42, 100);
  port.SendShortMessage(0x99, 42, 0);
  ExpectBoxes({kNoDevice, kInvalidHandle, kNoDevice, kInvalidHandle},
              QString::fromUtf8(kAppTitle), kStop);
}

TEST_F(MidiPortTest, AFailedOpenShowsThePlatformTextAndLeavesThePortClosed) {
  for (MMRESULT code : {MMSYSERR_ALLOCATED, MMSYSERR_BADDEVICEID, MMSYSERR_NODRIVER}) {
    SCOPED_TRACE(code);
    prompts.boxes.clear();
    midi.mode = FakeMidiOut::Mode::OpenFails;
    midi.openError = code;
    EXPECT_EQ(port.OpenMidiOut(), -1);
    EXPECT_EQ(state.midiOpen, 0);
    ExpectBoxes({QString::fromStdString(midi.midiOutGetErrorText(code))},
                QString::fromUtf8(kAppTitle), kStop);
  }
  // And the sends that follow are refused one message each.
  prompts.boxes.clear();
  port.SendShortMessage(0x90, 60, 100);
  ExpectBoxes({kInvalidHandle}, QString::fromUtf8(kAppTitle), kStop);
}

TEST_F(MidiPortTest, AnErrorTextLongerThanTheBufferIsCutTo255Bytes) {
  struct Wordy : FakeMidiOut {
    std::string midiOutGetErrorText(MMRESULT) override { return std::string(300, 'x'); }
  } wordy;
  wordy.mode = FakeMidiOut::Mode::OpenFails;
  MidiPort wordyPort(wordy, state);
  EXPECT_EQ(wordyPort.OpenMidiOut(), -1);
  ExpectBoxes({QString(255, QLatin1Char('x'))}, QString::fromUtf8(kAppTitle), kStop);
}

TEST_F(MidiPortTest, ABusyDeviceShowsTheBusyTextOnceUntilTheNextOpen) {
  ASSERT_EQ(port.OpenMidiOut(), 0);
  midi.mode = FakeMidiOut::Mode::Busy;
  EXPECT_EQ(port.SendShortMessage(0x90, 60, 100), MIDIERR_NOTREADY);
  EXPECT_EQ(port.SendShortMessage(0x90, 60, 0), MIDIERR_NOTREADY);
  ExpectBoxes({kBusy}, QString::fromUtf8(kAppTitle), kStop);
  ASSERT_EQ(port.OpenMidiOut(), 0);
  EXPECT_EQ(port.SendShortMessage(0x90, 60, 100), MIDIERR_NOTREADY);
  ExpectBoxes({kBusy, kBusy}, QString::fromUtf8(kAppTitle), kStop);
}

// Other programs add and remove ports, which moves the device in the list: the port
// reopens on the device it had, wherever that is listed now.
TEST_F(MidiPortTest, AResetReopensTheDeviceByItsNameWhereverItIsListedNow) {
  midi.deviceNames = {"Synth", "Monitor A", "Monitor B", "Monitor C"};
  state.midiDeviceId = 2;
  ASSERT_EQ(port.OpenMidiOut(), 0);
  EXPECT_EQ(state.midiDeviceName, "Monitor B");

  struct Step {
    std::vector<std::string> listed;
    int opened;  // device id the reset opens
  };
  const Step steps[] = {
      {{"Synth", "Monitor B", "Monitor C"}, 1},                     // one went before it
      {{"Synth", "New", "Other", "Monitor B", "Monitor C"}, 3},     // two came before it
      {{"Synth", "New", "Other", "Monitor B", "Monitor C"}, 3},     // nothing moved
  };
  for (const Step& step : steps) {
    midi.deviceNames = step.listed;
    port.Reset();
    EXPECT_EQ(midi.opens.back(), step.opened);
    EXPECT_EQ(state.midiDeviceId, step.opened);
    EXPECT_EQ(state.midiOpen, 1);
  }
  EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts().join('\n').toStdString();

  // Located without opening, as at exit before the id is stored.
  midi.deviceNames = {"Monitor B"};
  EXPECT_TRUE(port.LocateDevice());
  EXPECT_EQ(state.midiDeviceId, 0);
}

TEST_F(MidiPortTest, ADeviceThatIsGoneIsNotReplacedByTheOneAtItsIndex) {
  midi.deviceNames = {"Synth", "Monitor A", "Monitor B"};
  state.midiDeviceId = 1;
  ASSERT_EQ(port.OpenMidiOut(), 0);

  midi.deviceNames = {"Synth", "Monitor B"};
  port.Reset();
  // The mapper sounds in its place, never Monitor B, which stands at its index now.
  EXPECT_EQ(midi.opens, (std::vector<int>{1, MIDI_MAPPER}));
  EXPECT_EQ(state.midiOpen, 1);
  EXPECT_EQ(state.midiDeviceId, 1);
  EXPECT_EQ(state.midiDeviceName, "Monitor A");
  ExpectBoxes({MissingDevice("Monitor A", "Synth")}, QString::fromUtf8(kAppTitle),
              MB_OK | MB_ICONEXCLAMATION);
  // The details name the port that went and the ones there are now.
  const QStringList details = prompts.boxes[0].details.split('\n');
  ASSERT_EQ(details.size(), 3) << prompts.boxes[0].details.toStdString();
  EXPECT_TRUE(details[0].startsWith(QStringLiteral("「Monitor A」は MIDI 出力デバイスの一覧にありません。")));
  EXPECT_EQ(details[1], QStringLiteral("  Synth"));
  EXPECT_EQ(details[2], QStringLiteral("  Monitor B"));

  // Back again, at another index: the next reset finds it.
  midi.deviceNames = {"Monitor A", "Synth", "Monitor B"};
  port.Reset();
  EXPECT_EQ(midi.opens.back(), 0);
  EXPECT_EQ(state.midiOpen, 1);
}

// A device chosen in an earlier run, known by its name and the index it had then.
TEST_F(MidiPortTest, AMissingDeviceIsToldOnceAndAgainOnlyAfterTheUserChoosesADevice) {
  state.midiDeviceId = 0;
  state.midiDeviceName = "Monitor B";
  midi.deviceNames = {"Monitor A", "Synth", "Monitor B"};
  ASSERT_EQ(port.OpenMidiOut(), 0);
  EXPECT_EQ(midi.opens, std::vector<int>{2}) << "by its name, not its old index";
  EXPECT_TRUE(prompts.boxes.empty());

  struct Step {
    std::vector<std::string> listed;
    int opened;  // the device id each open opens
    int boxes;   // boxes shown so far
  };
  const Step steps[] = {
      {{"Synth", "Monitor A"}, MIDI_MAPPER, 1},               // gone: the mapper, said once
      {{"Synth", "Monitor A"}, MIDI_MAPPER, 1},               // every reset after: silent
      {{"Synth", "Monitor C", "Monitor A"}, MIDI_MAPPER, 1},
      {{"Synth", "Monitor B"}, 1, 1},                         // back: opened again, silent
      {{"Synth"}, MIDI_MAPPER, 1},                            // gone again: still silent
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.listed.size());
    midi.deviceNames = step.listed;
    port.Reset();
    EXPECT_EQ(midi.opens.back(), step.opened);
    EXPECT_EQ(state.midiOpen, 1);
    // Plays and the metronome go out on it, with no box.
    EXPECT_EQ(port.SendShortMessage(0x90, 60, 100), MMSYSERR_NOERROR);
    EXPECT_EQ(port.SendShortMessage(0x99, 42, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(int(prompts.boxes.size()), step.boxes) << prompts.texts().join('\n').toStdString();
  }
  EXPECT_EQ(prompts.boxes[0].text, MissingDevice("Monitor B", "Synth"));
  EXPECT_EQ(state.midiDeviceName, "Monitor B") << "still the choice, stored at exit";
  EXPECT_EQ(port.DescribeSoundOutput().reason, "MIDI 出力デバイス「Synth」で鳴らしています");

  // The user chooses a device; when that one goes, it is told again.
  midi.deviceNames = {"Synth", "Monitor A"};
  port.ChooseDevice(1, "Monitor A");
  port.Reset();
  EXPECT_EQ(midi.opens.back(), 1);
  midi.deviceNames = {"Synth"};
  port.Reset();
  EXPECT_EQ(midi.opens.back(), MIDI_MAPPER);
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[1].text, MissingDevice("Monitor A", "Synth"));
}

// With the mapper refusing as well, nothing sounds: that open fails as any open does,
// its details saying which device was missing.
TEST_F(MidiPortTest, AMissingDeviceWhoseMapperFailsTooReportsTheFailedOpen) {
  state.midiDeviceId = 1;
  state.midiDeviceName = "Monitor B";
  midi.deviceNames = {"Synth", "Monitor A"};
  midi.mode = FakeMidiOut::Mode::OpenFails;
  midi.problemDetails = "no sound output";
  EXPECT_EQ(port.OpenMidiOut(), -1);
  EXPECT_EQ(state.midiOpen, 0);
  ExpectBoxes({QString::fromStdString(midi.midiOutGetErrorText(midi.openError))},
              QString::fromUtf8(kAppTitle), kStop);
  EXPECT_TRUE(prompts.boxes[0].details.startsWith(QStringLiteral("「Monitor B」は")));
  EXPECT_TRUE(prompts.boxes[0].details.endsWith(QStringLiteral("\nno sound output")));
}

TEST_F(MidiPortTest, TheMapperStaysTheMapperWhateverIsListed) {
  midi.deviceNames = {"Synth", "Monitor"};
  ASSERT_EQ(port.OpenMidiOut(), 0);
  midi.deviceNames = {"Monitor"};
  port.Reset();
  EXPECT_EQ(midi.opens, (std::vector<int>{MIDI_MAPPER, MIDI_MAPPER}));
  EXPECT_EQ(state.midiDeviceName, "");
}

TEST_F(MidiPortTest, CloseReportsResetAndCloseFailuresInPlainErrorBoxesAndEndsClosed) {
  // What the platform answers to the reset and the close, and the boxes that follow.
  struct Case {
    MMRESULT reset, close;
    std::vector<QString> boxes;
  };
  const Case cases[] = {
      {MMSYSERR_NOERROR, MMSYSERR_NOERROR, {}},
      {MMSYSERR_INVALHANDLE, MMSYSERR_INVALHANDLE, {kResetInvalid, kCloseInvalid}},
      {MMSYSERR_NOERROR, MIDIERR_STILLPLAYING, {kCloseQueued}},
      {MMSYSERR_INVALHANDLE, MMSYSERR_NOERROR, {kResetInvalid}},
      {MMSYSERR_ERROR, MMSYSERR_NOMEM, {}},  // other codes pass in silence
  };
  struct Scripted : FakeMidiOut {
    MMRESULT resetResult = 0, closeResult = 0;
    MMRESULT midiOutReset(HMIDIOUT) override { return resetResult; }
    MMRESULT midiOutClose(HMIDIOUT) override { return closeResult; }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reset << "/" << c.close);
    prompts.boxes.clear();
    Scripted scripted;
    scripted.resetResult = c.reset;
    scripted.closeResult = c.close;
    MidiPortState s;
    MidiPort p(scripted, s);
    ASSERT_EQ(p.OpenMidiOut(), 0);
    p.CloseMidiOut();
    EXPECT_EQ(s.midiOpen, 0);
    ExpectBoxes(c.boxes, QStringLiteral("Error"), MB_OK);
    // A second close finds the port closed and stays silent.
    p.CloseMidiOut();
    EXPECT_EQ(prompts.boxes.size(), c.boxes.size());
  }
}

}  // namespace

// A box shown for a failed send runs an event loop in which more sends can fail (ticks
// of a running metronome): those are not stacked on top of it, nor shown after it.
TEST(MidiPortReentrancy, SendsFailingWhileAnErrorBoxIsUpShowNoFurtherBox) {
  struct NestingPrompts : ScriptedPrompts {
    MidiPort* port = nullptr;
    int MessageBox(QWidget* w, const QString& text, const QString& caption,
                   unsigned flags) override {
      if (boxes.empty() && port) port->SendShortMessage(0x99, 42, 100);  // a tick meanwhile
      return ScriptedPrompts::MessageBox(w, text, caption, flags);
    }
  };
  FakeMidiOut midi;
  midi.mode = FakeMidiOut::Mode::InvalidHandle;
  MidiPortState state;
  MidiPort port(midi, state);
  NestingPrompts prompts;
  prompts.port = &port;
  port.SendShortMessage(0x90, 60, 100);
  EXPECT_EQ(prompts.boxes.size(), 1u);
  port.SendShortMessage(0x90, 60, 0);  // nor is a later failure on the same open
  EXPECT_EQ(prompts.boxes.size(), 1u);
  port.OpenMidiOut();
  port.SendShortMessage(0x90, 60, 0);  // the port opened again: shown again
  EXPECT_EQ(prompts.boxes.size(), 2u);
}
