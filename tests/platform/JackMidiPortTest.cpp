// An external MIDI port for real: a JACK server with its dummy backend, a MIDI monitor
// (jack_midi_dump) on it, and the program's port talking to the monitor through the
// MIDI layer.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cctype>

#include "tests/sound/synth/AudioAnalysis.h"
#include "tests/platform/JackServer.h"
#include "sound/synth/BuiltinSynth.h"
#include "platform/MidiJackWatch.h"
#include "platform/MidiOutApi.h"
#include "sound/MidiPort.h"
#include "tests/doubles/ScriptedPrompts.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

class JackMidiPort : public ::testing::Test {
 protected:
  void SetUp() override {
    m_monitorName = "kmon" + std::to_string(::getpid());
    const std::string problem =
        m_server.startWithClient(m_monitor, {"jack_midi_dump", m_monitorName}, monitorPort());
    if (!problem.empty()) GTEST_SKIP() << problem;
  }

  /// Pings the monitor with active sensing on an open handle until it answers. A new
  /// JACK link carries data only once both ends run in the server's graph, and
  /// jack_midi_dump shows its port before it listens (it locks all its memory first,
  /// slow on a loaded machine): what is sent before is lost, which is no fault of the
  /// layer.
  bool awaitLink(MidiOutApi& midi, HMIDIOUT out) {
    return jacktest::WaitFor(
        [&] {
          midi.midiOutShortMsg(out, 0xFE);
          return m_monitor.output().find(": fe") != std::string::npos;
        },
        10000ms);
  }

  std::string monitorPort() const { return m_monitorName + ":input"; }

  static SystemMidiOptions Options() {
    SystemMidiOptions options;
    options.audioDrivers = {};
    options.clientName = "kanora-test";
    return options;
  }

  /// The device id the layer gives the monitor's port, or -1.
  int monitorDevice(MidiOutApi& midi) {
    const unsigned count = midi.midiOutGetNumDevs();
    for (unsigned id = 0; id < count; ++id) {
      MIDIOUTCAPS caps;
      if (midi.midiOutGetDevCaps(id, caps) == MMSYSERR_NOERROR && caps.szPname == monitorPort())
        return int(id);
    }
    return -1;
  }

  /// The monitor's device id once the layer lists it, or -1. The layer waits at most
  /// half a second for its first look at the server; on a loaded machine the look can
  /// take longer, and the port then shows in a later list.
  int awaitMonitorDevice(MidiOutApi& midi) {
    int device = -1;
    jacktest::WaitFor([&] { return (device = monitorDevice(midi)) >= 0; }, 5000ms);
    return device;
  }

  /// What the monitor printed, whether it and the server still run, and the server's
  /// log: what a failure message needs to tell a lost message from a lost client.
  std::string report() {
    m_monitor.running();  // collects its exit status if it has ended
    return "monitor (" + m_monitor.ending() + "):\n" + m_monitor.output() + "\n" +
           m_server.report();
  }

  /// The messages the monitor printed, as "90 3c 64" lines in order of arrival.
  std::vector<std::string> received() { return jacktest::MonitorMessages(m_monitor.output()); }

  /// Waits until the monitor printed this message (or ten seconds passed: a monitor's
  /// output can stall for seconds on a loaded machine).
  bool awaitMessage(const std::string& message) {
    return jacktest::WaitFor(
        [&] {
          const auto got = received();
          return std::find(got.begin(), got.end(), message) != got.end();
        },
        10000ms);
  }

  jacktest::Server m_server;
  jacktest::Child m_monitor;  // declared after the server: stopped before it
  std::string m_monitorName;
};

TEST_F(JackMidiPort, APadNoteReachesTheMonitorThenItsVelocityZeroNoteOns) {
  ScriptedPrompts prompts;
  auto midi = CreateSystemMidiOut(Options());
  const int device = awaitMonitorDevice(*midi);
  ASSERT_GE(device, 0) << "the monitor's port is not among the devices";

  MidiPortState state;
  state.midiDeviceId = device;
  MidiPort port(*midi, state);
  ASSERT_EQ(port.OpenMidiOut(), 0) << midi->lastProblemDetails();
  ASSERT_TRUE(awaitLink(*midi, state.midiOut)) << "the monitor never heard a message";

  // A pad pressed and released with the sharp key: note 60, then 60 and 61 silenced.
  EXPECT_EQ(port.SendShortMessage(0x90, 0x3C, 0x64), MMSYSERR_NOERROR);
  EXPECT_EQ(port.SendShortMessage(0x90, 0x3C, 0x00), MMSYSERR_NOERROR);
  EXPECT_EQ(port.SendShortMessage(0x90, 0x3D, 0x00), MMSYSERR_NOERROR);
  // The sound source dialog's program change is two bytes on the wire.
  EXPECT_EQ(port.SendShortMessage(0xC0, 0x05, 0x00), MMSYSERR_NOERROR);
  // A note still sounding when the port is reset is ended by the reset.
  EXPECT_EQ(port.SendShortMessage(0x90, 0x40, 0x64), MMSYSERR_NOERROR);
  port.Reset();
  EXPECT_EQ(state.midiOpen, 1);
  // The sound source dialog sends its program change the moment the port reopens: the
  // reset must not cost the link.
  EXPECT_EQ(port.SendShortMessage(0xC0, 0x07, 0x00), MMSYSERR_NOERROR);
  port.CloseMidiOut();

  ASSERT_TRUE(jacktest::WaitFor([&] { return received().size() >= 13; }, 10000ms))
      << report() << "\nthe layer: " << midi->lastProblemDetails();
  const std::vector<std::string> got = received();
  const std::vector<std::string> expected = {"90 3c 64", "90 3c 00", "90 3d 00", "c0 05",
                                             "90 40 64", "90 40 00"};
  ASSERT_GE(got.size(), expected.size()) << m_monitor.output();
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + std::ptrdiff_t(expected.size())),
            expected)
      << m_monitor.output();
  // After the notes, the reset's controllers on the one channel used, the program
  // change sent on the reopened port, and the controllers of the reset in the close.
  const std::vector<std::string> tail = {"b0 40 00", "b0 78 00", "b0 7b 00", "c0 07",
                                         "b0 40 00", "b0 78 00", "b0 7b 00"};
  EXPECT_EQ(std::vector<std::string>(got.begin() + std::ptrdiff_t(expected.size()), got.end()),
            tail)
      << m_monitor.output();
  EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts().join('\n').toStdString();
}

// An external port keeps no clock of ours: what a tick sends goes out at once, even for
// a tick due long after.
TEST_F(JackMidiPort, ATicksMessagesGoOutAtOnce) {
  ScriptedPrompts prompts;
  auto midi = CreateSystemMidiOut(Options());
  const int device = awaitMonitorDevice(*midi);
  ASSERT_GE(device, 0) << "the monitor's port is not among the devices";
  MidiPortState state;
  state.midiDeviceId = device;
  MidiPort port(*midi, state);
  ASSERT_EQ(port.OpenMidiOut(), 0) << midi->lastProblemDetails();
  ASSERT_TRUE(awaitLink(*midi, state.midiOut)) << "the monitor never heard a message";
  {
    const MidiPort::TickScope tick(port, {std::chrono::steady_clock::now() + 60s, 1});
    EXPECT_EQ(port.SendShortMessage(0x99, 42, 0x64), MMSYSERR_NOERROR);
  }
  EXPECT_TRUE(awaitMessage("99 2a 64")) << report();
  port.CloseMidiOut();
}

// A tick handled after the next one was due was missed: the port does not play its
// note-ons late in a burst with the ticks after it, but still ends the notes it ends.
TEST_F(JackMidiPort, AMissedTicksNoteOnsAreDroppedAndItsNoteOffsGoOut) {
  ScriptedPrompts prompts;
  auto midi = CreateSystemMidiOut(Options());
  const int device = awaitMonitorDevice(*midi);
  ASSERT_GE(device, 0) << "the monitor's port is not among the devices";
  MidiPortState state;
  state.midiDeviceId = device;
  MidiPort port(*midi, state);
  ASSERT_EQ(port.OpenMidiOut(), 0) << midi->lastProblemDetails();
  ASSERT_TRUE(awaitLink(*midi, state.midiOut)) << "the monitor never heard a message";
  const auto now = std::chrono::steady_clock::now();
  {
    const MidiPort::TickScope missed(port, {now - 200ms, 1, 62ms});
    EXPECT_EQ(port.SendShortMessage(0x90, 0x3C, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(port.SendShortMessage(0x90, 0x40, 0x64), MMSYSERR_NOERROR);
  }
  {
    const MidiPort::TickScope due(port, {now - 10ms, 1, 62ms});
    EXPECT_EQ(port.SendShortMessage(0x90, 0x43, 0x64), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(awaitMessage("90 43 64")) << report();
  const auto got = received();
  EXPECT_NE(std::find(got.begin(), got.end(), "90 3c 00"), got.end()) << report();
  EXPECT_EQ(std::find(got.begin(), got.end(), "90 40 64"), got.end()) << report();
  EXPECT_TRUE(prompts.boxes.empty());
  port.CloseMidiOut();
}

TEST_F(JackMidiPort, APortOpenOnceIsBusyAndAClosedHandleIsRefused) {
  auto midi = CreateSystemMidiOut(Options());
  const int device = awaitMonitorDevice(*midi);
  ASSERT_GE(device, 0);
  HMIDIOUT first = 0, second = 0;
  ASSERT_EQ(midi->midiOutOpen(&first, device), MMSYSERR_NOERROR) << midi->lastProblemDetails();
  ASSERT_TRUE(awaitLink(*midi, first));
  EXPECT_EQ(midi->midiOutOpen(&second, device), MMSYSERR_ALLOCATED);
  ASSERT_EQ(midi->midiOutClose(first), MMSYSERR_NOERROR);
  EXPECT_EQ(midi->midiOutShortMsg(first, 0x00643C90), MMSYSERR_INVALHANDLE);
  // Reopening after the close works: every reset of the port does it.
  ASSERT_EQ(midi->midiOutOpen(&second, device), MMSYSERR_NOERROR);
  EXPECT_EQ(midi->midiOutShortMsg(second, 0x00643C90), MMSYSERR_NOERROR);
  EXPECT_TRUE(awaitMessage("90 3c 64")) << report();
  EXPECT_EQ(midi->midiOutClose(second), MMSYSERR_NOERROR);
}

TEST_F(JackMidiPort, WhenTheServerGoesThePortFailsQuietlyAndLeavesTheList) {
  ScriptedPrompts prompts;
  auto midi = CreateSystemMidiOut(Options());
  const int device = awaitMonitorDevice(*midi);
  ASSERT_GE(device, 0);
  MidiPortState state;
  state.midiDeviceId = device;
  MidiPort port(*midi, state);
  ASSERT_EQ(port.OpenMidiOut(), 0);

  m_monitor.stop();
  m_server.stop();

  // Nothing may hang or crash; the sends go nowhere.
  port.SendShortMessage(0x90, 0x3C, 0x64);
  port.CloseMidiOut();
  // libjack tells of the loss a moment later (seconds on a loaded machine).
  EXPECT_TRUE(jacktest::WaitFor([&] { return monitorDevice(*midi) < 0; }, 10000ms));
}

TEST_F(JackMidiPort, TheBuiltinSynthOnJackPlaysIntoTheSystemPlaybackPorts) {
  SystemMidiOptions options = Options();
  options.audioDrivers = {"jack"};
  auto midi = CreateSystemMidiOut(options);
  HMIDIOUT out = 0;
  ASSERT_EQ(midi->midiOutOpen(&out, 0), MMSYSERR_NOERROR) << midi->lastProblemDetails();
  EXPECT_EQ(midi->audioOutputName(), "jack");
  // The connections show once the server runs them, a cycle or so after the open.
  for (const char* playback : {"system:playback_1", "system:playback_2"}) {
    EXPECT_TRUE(jacktest::WaitFor(
        [&] {
          const auto peers = m_server.connections(playback);
          return std::any_of(peers.begin(), peers.end(), [](const std::string& p) {
            return p.rfind("kanora-test", 0) == 0;
          });
        },
        2000ms))
        << playback << " is not fed by the synth";
  }
  // A reset keeps the same audio client: close and open do not reconnect.
  ASSERT_EQ(midi->midiOutClose(out), MMSYSERR_NOERROR);
  ASSERT_EQ(midi->midiOutOpen(&out, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(midi->audioOutputName(), "jack");
  EXPECT_EQ(midi->midiOutClose(out), MMSYSERR_NOERROR);
  midi.reset();
  EXPECT_TRUE(jacktest::WaitFor([&] { return m_server.connections("system:playback_1").empty(); },
                                2000ms));
}

}  // namespace

namespace {

TEST_F(JackMidiPort, TheBuiltinSynthOutlivesItsJackServer) {
  ScriptedPrompts prompts;
  SystemMidiOptions options = Options();
  options.audioDrivers = {"jack"};
  auto midi = CreateSystemMidiOut(options);
  MidiPortState state;
  state.midiDeviceId = 0;
  MidiPort port(*midi, state);
  ASSERT_EQ(port.OpenMidiOut(), 0) << midi->lastProblemDetails();
  port.SendShortMessage(0x90, 0x3C, 0x64);

  m_monitor.stop();
  m_server.stop();
  // Once libjack has told of the loss (the server's ports leave the list)...
  ASSERT_TRUE(jacktest::WaitFor([&] { return monitorDevice(*midi) < 0; }, 10000ms));

  // ...the synth goes on taking notes; a reset finds no audio output any more and says so.
  EXPECT_EQ(port.SendShortMessage(0x90, 0x3C, 0x00), MMSYSERR_NOERROR);
  EXPECT_TRUE(prompts.boxes.empty());
  port.Reset();
  EXPECT_EQ(state.midiOpen, 0);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text,
            QString::fromStdString(midi->midiOutGetErrorText(MMSYSERR_NODRIVER)));
  EXPECT_NE(midi->lastProblemDetails().find("jack"), std::string::npos) << midi->lastProblemDetails();
  EXPECT_EQ(midi->audioOutputName(), "");
  midi.reset();
}

}  // namespace

namespace {

// The built-in synth on JACK servers of other rates and periods: its sample clock runs
// at the server's rate and follows the period while the server runs, and the next
// server finds the synth in tune whatever the one before it had done to it.
TEST(JackSynthOutput, FollowsTheServersRateAndPeriod) {
  SystemMidiOptions options;
  options.audioDrivers = {"jack"};
  options.clientName = "kanora-test";
  BuiltinSynth* synth = nullptr;
  struct Server {
    int rate, period, changedTo;
  };
  for (const Server& s : {Server{44100, 512, 1024}, Server{48000, 256, 128}}) {
    SCOPED_TRACE(testing::Message() << s.rate << " Hz");
    jacktest::Server server(s.rate, s.period);
    const std::string problem = server.start();
    if (!problem.empty()) GTEST_SKIP() << problem;
    // The synth's output needs the layer in touch with this server.
    ASSERT_TRUE(jacktest::WaitFor([] { return MidiJackWatch::instance().connectNow() > 0; }, 10000ms))
        << server.report();
    auto midi = CreateSystemMidiOut(options);
    synth = midi->builtinSynth();
    ASSERT_NE(synth, nullptr);
    HMIDIOUT out = 0;
    ASSERT_EQ(midi->midiOutOpen(&out, 0), MMSYSERR_NOERROR) << midi->lastProblemDetails();
    EXPECT_EQ(midi->audioOutputTiming(), (AudioOutputTiming{double(s.rate), s.period}));
    EXPECT_EQ(synth->renderRate(), s.rate) << "retuned to the server's rate";

    ASSERT_TRUE(server.setPeriod(s.changedTo)) << server.report();
    // The next pull of the output asks for the new period.
    EXPECT_TRUE(jacktest::WaitFor([&] { return synth->periodFrames() == s.changedTo; }, 5000ms))
        << synth->periodFrames();
    EXPECT_EQ(midi->audioOutputTiming(), (AudioOutputTiming{double(s.rate), s.changedTo}));
    EXPECT_EQ(midi->midiOutClose(out), MMSYSERR_NOERROR);
    midi.reset();  // the output closes with the last port
    server.stop();
    jacktest::WaitFor([] { return MidiJackWatch::instance().generation() == 0; }, 5000ms);
  }
  // Without an output the synth renders at the rate the last server set, in tune.
  ASSERT_NE(synth, nullptr);
  EXPECT_EQ(synth->periodFrames(), BuiltinSynth::kPeriodFrames);
  EXPECT_EQ(synth->sampleRate(), 48000);
  synth->silence();
  synth->shortMessage(0xC0, 0, 0);
  synth->shortMessage(0x90, 0x45, 0x64);
  audio::RenderMono(*synth, 0.05);
  EXPECT_NEAR(audio::PitchHz(audio::RenderMono(*synth, 0.25), synth->sampleRate()), 440.0, 9.0);
  synth->silence();
}

}  // namespace
