// The machine's MIDI output as the program sees it: the device list, the handle rules
// and result codes, and the built-in synth played through the API (rendered offline).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "tests/sound/synth/AudioAnalysis.h"
#include "sound/synth/BuiltinSynth.h"
#include "platform/MidiOutApi.h"

using namespace platform;

namespace {

constexpr const char* kSynthName = "Built-in GM Synth (FluidSynth)";

// No sound device is needed to play the synth; the tests pull its audio themselves.
SystemMidiOptions Headless() {
  SystemMidiOptions options;
  options.audioDrivers = {};
  options.clientName = "kanora-test";
  return options;
}

constexpr std::uint32_t Pack(int status, int data1, int data2) {
  return std::uint32_t(status | data1 << 8 | data2 << 16);
}

bool IsValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(SystemMidiOut, DeviceZeroIsTheBuiltinSynthAndEveryNameFitsSzPname) {
  auto midi = CreateSystemMidiOut(Headless());
  ASSERT_EQ(midi->soundFontProblem(), "");
  const unsigned count = midi->midiOutGetNumDevs();
  ASSERT_GE(count, 1u);
  for (unsigned id = 0; id < count; ++id) {
    MIDIOUTCAPS caps;
    ASSERT_EQ(midi->midiOutGetDevCaps(id, caps), MMSYSERR_NOERROR);
    EXPECT_FALSE(caps.szPname.empty());
    EXPECT_LE(caps.szPname.size(), MAXPNAMELEN - 1);
    EXPECT_TRUE(IsValidUtf8(caps.szPname)) << caps.szPname;
    if (id == 0) {
      EXPECT_EQ(caps.szPname, kSynthName);
    }
  }
  MIDIOUTCAPS caps;
  EXPECT_EQ(midi->midiOutGetDevCaps(count, caps), MMSYSERR_BADDEVICEID);
}

TEST(SystemMidiOut, TheMapperPlaysTheBuiltinSynthAndResetSilencesIt) {
  auto midi = CreateSystemMidiOut(Headless());
  BuiltinSynth* synth = midi->builtinSynth();
  ASSERT_NE(synth, nullptr);
  HMIDIOUT out = 0;
  ASSERT_EQ(midi->midiOutOpen(&out, MIDI_MAPPER), MMSYSERR_NOERROR);
  ASSERT_NE(out, 0u);

  ASSERT_EQ(midi->midiOutShortMsg(out, Pack(0xC0, 0, 0)), MMSYSERR_NOERROR);
  ASSERT_EQ(midi->midiOutShortMsg(out, Pack(0x90, 0x45, 0x64)), MMSYSERR_NOERROR);
  audio::RenderMono(*synth, 0.05);
  const std::vector<float> tone = audio::RenderMono(*synth, 0.25);
  EXPECT_NEAR(audio::PitchHz(tone, synth->sampleRate()), 440.0, 9.0);

  EXPECT_EQ(midi->midiOutReset(out), MMSYSERR_NOERROR);
  EXPECT_LT(audio::Peak(audio::RenderMono(*synth, 0.2)), 1e-4f);

  // Closing silences too, even without a reset first.
  ASSERT_EQ(midi->midiOutShortMsg(out, Pack(0x90, 0x45, 0x64)), MMSYSERR_NOERROR);
  audio::RenderMono(*synth, 0.05);
  EXPECT_EQ(midi->midiOutClose(out), MMSYSERR_NOERROR);
  EXPECT_LT(audio::Peak(audio::RenderMono(*synth, 0.2)), 1e-4f);
}

// A tick's note on the built-in synth waits for its place on the sample clock, and a
// port reset in between, either way it is done, cancels it.
TEST(SystemMidiOut, ATicksNoteIsScheduledAndAPortResetCancelsIt) {
  auto midi = CreateSystemMidiOut(Headless());
  BuiltinSynth* synth = midi->builtinSynth();
  ASSERT_NE(synth, nullptr);
  enum Reset { None, MidiOutReset, CloseAndReopen };
  unsigned run = 100;
  for (Reset reset : {None, MidiOutReset, CloseAndReopen}) {
    SCOPED_TRACE(int(reset));
    HMIDIOUT out = 0;
    ASSERT_EQ(midi->midiOutOpen(&out, 0), MMSYSERR_NOERROR);
    // The lookahead the view takes for a run is the synth's; a handle not open has none.
    EXPECT_EQ(midi->tickLookahead(out), synth->lookahead());
    EXPECT_EQ(midi->tickLookahead(out + 1000), std::chrono::nanoseconds(0));
    audio::RenderMono(*synth, 0.01);  // what the last round silenced is gone
    ASSERT_EQ(synth->activeVoices(), 0);
    ASSERT_EQ(midi->midiOutShortMsgForTick(out, Pack(0x90, 0x45, 0x64),
                                           TickTime{BuiltinSynth::Clock::now(), ++run}),
              MMSYSERR_NOERROR);
    EXPECT_EQ(synth->activeVoices(), 0) << "played at once";
    if (reset == MidiOutReset) {
      EXPECT_EQ(midi->midiOutReset(out), MMSYSERR_NOERROR);
    } else if (reset == CloseAndReopen) {
      EXPECT_EQ(midi->midiOutClose(out), MMSYSERR_NOERROR);
      ASSERT_EQ(midi->midiOutOpen(&out, 0), MMSYSERR_NOERROR);
    }
    const float peak = audio::Peak(audio::RenderMono(*synth, 0.1));
    if (reset == None)
      EXPECT_GT(peak, 1e-2f);
    else
      EXPECT_LT(peak, 1e-4f);
    EXPECT_EQ(midi->midiOutClose(out), MMSYSERR_NOERROR);
  }
}

TEST(SystemMidiOut, HandlesThatAreNotOpenAreRefusedWithInvalidHandle) {
  auto midi = CreateSystemMidiOut(Headless());
  HMIDIOUT closed = 0, current = 0;
  ASSERT_EQ(midi->midiOutOpen(&closed, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(midi->midiOutClose(closed), MMSYSERR_NOERROR);
  // The reset of the program: a new open must not bring the old handle back to life.
  ASSERT_EQ(midi->midiOutOpen(&current, 0), MMSYSERR_NOERROR);
  ASSERT_NE(current, closed);

  const struct {
    const char* what;
    HMIDIOUT handle;
  } handles[] = {{"no port", 0}, {"closed", closed}, {"never issued", current + 1000}};
  for (const auto& h : handles) {
    SCOPED_TRACE(h.what);
    EXPECT_EQ(midi->midiOutShortMsg(h.handle, Pack(0x90, 60, 100)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midi->midiOutReset(h.handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midi->midiOutClose(h.handle), MMSYSERR_INVALHANDLE);
  }
  EXPECT_EQ(midi->midiOutShortMsg(current, Pack(0x90, 60, 100)), MMSYSERR_NOERROR);

  // The synth is one device: a second open waits for the first to close.
  HMIDIOUT second = 0;
  EXPECT_EQ(midi->midiOutOpen(&second, 0), MMSYSERR_ALLOCATED);
  EXPECT_EQ(midi->midiOutOpen(&second, MIDI_MAPPER), MMSYSERR_ALLOCATED);
  EXPECT_EQ(midi->midiOutOpen(&second, int(midi->midiOutGetNumDevs())), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(midi->midiOutOpen(&second, -2), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(midi->midiOutOpen(nullptr, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(midi->midiOutClose(current), MMSYSERR_NOERROR);
  EXPECT_EQ(midi->midiOutOpen(&second, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(midi->midiOutClose(second), MMSYSERR_NOERROR);
}

TEST(SystemMidiOut, SoundFontIsLoadedOncePerProcessAndKeptAcrossResets) {
  auto first = CreateSystemMidiOut(Headless());
  auto second = CreateSystemMidiOut(Headless());
  ASSERT_NE(first->builtinSynth(), nullptr);
  EXPECT_EQ(first->builtinSynth(), second->builtinSynth());

  // One synth, so one user at a time across the whole process.
  HMIDIOUT a = 0, b = 0;
  ASSERT_EQ(first->midiOutOpen(&a, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(second->midiOutOpen(&b, 0), MMSYSERR_ALLOCATED);

  // The program chosen survives a reset: the synth is not rebuilt.
  ASSERT_EQ(first->midiOutShortMsg(a, Pack(0xC0, 80, 0)), MMSYSERR_NOERROR);
  ASSERT_EQ(first->midiOutReset(a), MMSYSERR_NOERROR);
  ASSERT_EQ(first->midiOutClose(a), MMSYSERR_NOERROR);
  ASSERT_EQ(second->midiOutOpen(&b, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(second->builtinSynth()->program(0), 80);
  EXPECT_EQ(second->midiOutShortMsg(b, Pack(0xC0, 0, 0)), MMSYSERR_NOERROR);
  EXPECT_EQ(second->midiOutClose(b), MMSYSERR_NOERROR);
}

TEST(SystemMidiOut, WithoutAUsableSoundFontTheSynthIsNotOffered) {
  const std::string garbage = ::testing::TempDir() + "/kanora-garbage.sf2";
  std::ofstream(garbage) << "no SoundFont here";
  for (const std::string& path : {std::string("/nonexistent/kanora.sf2"), garbage}) {
    SCOPED_TRACE(path);
    SystemMidiOptions options = Headless();
    options.soundFontPath = path;
    auto midi = CreateSystemMidiOut(options);
    EXPECT_NE(midi->soundFontProblem().find(path), std::string::npos) << midi->soundFontProblem();
    // A file that is there was refused by FluidSynth, which says why; its words are the
    // details, not the text.
    if (path == garbage) {
      EXPECT_EQ(midi->soundFontProblemDetails().rfind("fluidsynth: ", 0), 0u)
          << midi->soundFontProblemDetails();
      EXPECT_EQ(midi->soundFontProblem().find("fluidsynth"), std::string::npos);
    } else {
      EXPECT_EQ(midi->soundFontProblemDetails(), "");
    }
    EXPECT_EQ(midi->builtinSynth(), nullptr);
    const unsigned count = midi->midiOutGetNumDevs();
    for (unsigned id = 0; id < count; ++id) {
      MIDIOUTCAPS caps;
      ASSERT_EQ(midi->midiOutGetDevCaps(id, caps), MMSYSERR_NOERROR);
      EXPECT_NE(caps.szPname, kSynthName);
    }
    if (count == 0) {
      HMIDIOUT out = 0;
      EXPECT_EQ(midi->midiOutOpen(&out, MIDI_MAPPER), MMSYSERR_NODRIVER);
      EXPECT_EQ(midi->midiOutOpen(&out, 0), MMSYSERR_BADDEVICEID);
    }
  }
  std::remove(garbage.c_str());
}

TEST(SystemMidiOut, SynthWithoutAWorkingAudioOutputFailsToOpenWithAReason) {
  // A JACK server name nobody runs: libjack must fail at once rather than start one.
  const std::string server = "kanora-absent-" + std::to_string(::getpid());
  ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  ::unsetenv("JACK_NO_START_SERVER");

  std::vector<std::vector<std::string>> driverLists = {{"no-such-driver"}, {"jack"}};
  if (::access("/dev/snd", F_OK) != 0) driverLists.push_back({"alsa"});
  for (const auto& drivers : driverLists) {
    SCOPED_TRACE(drivers.front());
    SystemMidiOptions options = Headless();
    options.audioDrivers = drivers;
    auto midi = CreateSystemMidiOut(options);
    HMIDIOUT out = 0;
    EXPECT_EQ(midi->midiOutOpen(&out, 0), MMSYSERR_NODRIVER);
    EXPECT_NE(midi->lastProblemDetails().find(drivers.front()), std::string::npos)
        << midi->lastProblemDetails();
    EXPECT_EQ(midi->audioOutputName(), "");
    // Trying again fails the same way, and the handle never became valid.
    EXPECT_EQ(midi->midiOutOpen(&out, MIDI_MAPPER), MMSYSERR_NODRIVER);
    EXPECT_EQ(midi->midiOutShortMsg(out, Pack(0x90, 60, 100)), MMSYSERR_INVALHANDLE);
  }
  EXPECT_NE(std::getenv("JACK_NO_START_SERVER"), nullptr);
  ::unsetenv("JACK_DEFAULT_SERVER");
}

TEST(SystemMidiOut, EveryResultCodeHasAReadableTextThatFitsTheBuffer) {
  auto midi = CreateSystemMidiOut(Headless());
  std::vector<std::string> seen;
  for (MMRESULT code : {MMSYSERR_NOERROR, MMSYSERR_ERROR, MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED,
                        MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER, MMSYSERR_NOMEM,
                        MMSYSERR_INVALPARAM, MIDIERR_STILLPLAYING, MIDIERR_NOTREADY, 999u}) {
    SCOPED_TRACE(code);
    const std::string text = midi->midiOutGetErrorText(code);
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 255u);
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << "two codes share: " << text;
    seen.push_back(text);
  }
  // The program shows these two itself; the platform's texts say the same.
  EXPECT_EQ(midi->midiOutGetErrorText(MMSYSERR_INVALHANDLE), "指定されたデバイスハンドルが無効です。");
  EXPECT_EQ(midi->midiOutGetErrorText(MIDIERR_NOTREADY), "ハードウェアは、ほかのデータ処理を行っています。");
}

}  // namespace
