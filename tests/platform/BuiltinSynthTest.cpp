// The built-in synth rendered offline: the notes sound at their pitch, and a reset
// leaves silence at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "tests/platform/AudioAnalysis.h"
#include "platform/BuiltinSynth.h"
#include "platform/MidiOutApi.h"

using platform::BuiltinSynth;

namespace {

// A level no listener hears; a sounding piano note peaks three orders above it.
constexpr float kSilence = 1e-4f;

class BuiltinSynthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_synth = new BuiltinSynth(platform::DefaultSoundFontPath()); }
  static void TearDownTestSuite() {
    delete s_synth;
    s_synth = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_synth->ok()) << s_synth->problem();
    s_synth->silence();
    s_synth->shortMessage(0xC0, 0, 0);
    s_synth->setClock([] { return BuiltinSynth::Clock::now(); });
  }
  BuiltinSynth& synth() { return *s_synth; }
  static BuiltinSynth* s_synth;
};
BuiltinSynth* BuiltinSynthTest::s_synth = nullptr;

struct PitchCase {
  int status, note, program;
  double hz;
};

TEST_F(BuiltinSynthTest, NoteOnSoundsAtItsPitchAndResetSilencesAtOnce) {
  const PitchCase cases[] = {
      {0x90, 0x45, 0, 440.0},    // A4, the pad note of the first octave's la
      {0x90, 0x3C, 0, 261.63},   // C4
      {0x90, 0x51, 0, 880.0},    // A5
      {0x90, 0x39, 80, 220.0},   // A3 on the square wave
      {0x93, 0x48, 0, 523.25},   // C5 on another channel
  };
  for (const PitchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "note " << c.note << " program " << c.program);
    synth().shortMessage(std::uint8_t(0xC0 | (c.status & 0x0F)), std::uint8_t(c.program), 0);
    synth().shortMessage(std::uint8_t(c.status), std::uint8_t(c.note), 0x64);
    audio::RenderMono(synth(), 0.05);  // past the attack
    const std::vector<float> tone = audio::RenderMono(synth(), 0.25);
    EXPECT_GT(audio::Peak(tone), 100 * kSilence);
    const double hz = audio::PitchHz(tone, synth().sampleRate());
    EXPECT_NEAR(hz, c.hz, c.hz * 0.02);

    synth().silence();
    // The very next period is silent: no release, no reverb or chorus tail.
    const std::vector<float> after = audio::RenderMono(synth(), 0.3);
    EXPECT_LT(audio::Peak(after), kSilence);
    EXPECT_EQ(synth().activeVoices(), 0);
  }
}

TEST_F(BuiltinSynthTest, ResetEndsNotesOnEveryChannelButKeepsTheirPrograms) {
  synth().shortMessage(0xC0, 40, 0);   // violin, a sustained sound
  synth().shortMessage(0xC5, 19, 0);   // church organ
  synth().shortMessage(0x90, 60, 100);
  synth().shortMessage(0x95, 67, 100);
  synth().shortMessage(0x99, 42, 100);  // the metronome's hi-hat
  audio::RenderMono(synth(), 0.1);
  ASSERT_GE(synth().activeVoices(), 3);

  synth().silence();
  EXPECT_LT(audio::Peak(audio::RenderMono(synth(), 0.1)), kSilence);
  EXPECT_EQ(synth().program(0), 40);
  EXPECT_EQ(synth().program(5), 19);

  // And the kept program is the one that sounds next.
  synth().shortMessage(0x90, 0x45, 0x64);
  audio::RenderMono(synth(), 0.1);
  EXPECT_NEAR(audio::PitchHz(audio::RenderMono(synth(), 0.25), synth().sampleRate()), 440.0, 9.0);
}

TEST_F(BuiltinSynthTest, VelocityZeroEndsTheNote) {
  synth().shortMessage(0xC0, 19, 0);  // organ: holds at full level until released
  synth().shortMessage(0x90, 0x45, 0x64);
  audio::RenderMono(synth(), 0.1);
  synth().shortMessage(0x90, 0x45, 0);
  const std::vector<float> release = audio::RenderMono(synth(), 2.0);
  const std::vector<float> tail(release.end() - 4800, release.end());
  EXPECT_LT(audio::Rms(tail), audio::Rms(std::vector<float>(release.begin(), release.begin() + 4800)) / 100);
}

// The first frame at or after `from` that is heard; -1 when none is.
long Onset(const std::vector<float>& x, std::size_t from = 0) {
  for (std::size_t i = from; i < x.size(); ++i)
    if (std::abs(x[i]) > kSilence) return long(i);
  return -1;
}

// Two notes a tick apart, sent for their ticks (scheduled) or as they come (at once).
// The audio is pulled a period at a time, and the second tick is handled a few
// milliseconds late, when the render has moved on by whole periods. The second note's
// onset is where the audio first departs from the same render without it.
TEST_F(BuiltinSynthTest, TickMessagesSoundAtTheirDueTimePlusOnePeriod) {
  constexpr int kPeriod = BuiltinSynth::kPeriodFrames;
  ASSERT_EQ(synth().periodFrames(), kPeriod);
  const auto t0 = BuiltinSynth::Clock::time_point(std::chrono::seconds(1000));
  auto now = t0;
  synth().setClock([&] { return now; });

  struct Case {
    int tickMs;
    bool scheduled;
    long firstBefore;  // the first onset lies before this frame (of the render)
    long spacing;      // frames from the first onset to the second
  } cases[] = {
      // One period after the tick: 12 ms is 576 frames, nine blocks of the synth, exact.
      {12, true, kPeriod + 64, 576},
      // 62 ms is 2976 frames: the synth starts a note on its 64-frame block grid.
      {62, true, kPeriod + 64, 3008},
      // At once, a note waits for the next period, whenever its tick was due.
      {12, false, 64, 3 * kPeriod},
      {62, false, 64, 12 * kPeriod},
  };
  unsigned run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tickMs << " ms, " << (c.scheduled ? "scheduled" : "at once"));
    auto render = [&](bool withSecond) {
      synth().silence();
      synth().shortMessage(0xC0, 80, 0);  // square wave: a sharp onset
      synth().shortMessage(0xC1, 80, 0);
      audio::RenderMono(synth(), 0.02);
      ++run;
      auto send = [&](int tick) {
        const auto due = t0 + std::chrono::milliseconds(tick * c.tickMs);
        now = due + std::chrono::milliseconds(1 + 3 * tick);
        // The same note on two channels: the same waveform, the same attack.
        const std::uint8_t status = std::uint8_t(0x90 | tick);
        if (c.scheduled)
          synth().scheduleShortMessage({due, run}, status, 60, 100);
        else
          synth().shortMessage(status, 60, 100);
      };
      send(0);
      std::vector<float> mono = audio::RenderMono(synth(), double((c.tickMs * 48 + kPeriod) / kPeriod * kPeriod) / 48000);
      if (withSecond) send(1);
      const std::vector<float> rest = audio::RenderMono(synth(), 0.2);
      mono.insert(mono.end(), rest.begin(), rest.end());
      return mono;
    };
    // The very first render of an instrument differs from later ones by a hair.
    render(false);
    const std::vector<float> one = render(false), two = render(true);
    const long first = Onset(one);
    long second = -1;
    for (std::size_t i = 0; i < std::min(one.size(), two.size()) && second < 0; ++i)
      if (std::abs(two[i] - one[i]) > kSilence) second = long(i);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_LT(first, c.firstBefore);
    // To the frame: the level is crossed on the same sample of the same attack, give or
    // take one where the synth's very first notes differ by a hair.
    EXPECT_NEAR(second - first, c.spacing, 1) << first << " " << second;
  }
}

TEST_F(BuiltinSynthTest, AResetCancelsWhatIsScheduled) {
  const auto due = BuiltinSynth::Clock::now();
  synth().scheduleShortMessage({due, 1}, 0x90, 60, 100);
  synth().scheduleShortMessage({due, 1}, 0x99, 42, 100);
  synth().silence();
  EXPECT_LT(audio::Peak(audio::RenderMono(synth(), 0.2)), kSilence);
  EXPECT_EQ(synth().activeVoices(), 0);

  // What is scheduled after the reset plays.
  synth().scheduleShortMessage({BuiltinSynth::Clock::now(), 2}, 0x90, 60, 100);
  EXPECT_GT(audio::Peak(audio::RenderMono(synth(), 0.2)), 100 * kSilence);
}

TEST(BuiltinSynthLoad, SoundFontThatCannotBeUsedIsExplained) {
  const std::string dir = ::testing::TempDir();
  const std::string garbage = dir + "/not-a-soundfont.sf2";
  {
    FILE* f = std::fopen(garbage.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF but nothing like a SoundFont", f);
    std::fclose(f);
  }
  for (const std::string& path : {dir + "/missing.sf2", dir, garbage, std::string()}) {
    SCOPED_TRACE(path);
    BuiltinSynth synth(path);
    EXPECT_FALSE(synth.ok());
    EXPECT_FALSE(synth.problem().empty());
    if (!path.empty()) {
      EXPECT_NE(synth.problem().find(path), std::string::npos) << synth.problem();
    }
    // Unusable, yet harmless to call.
    synth.shortMessage(0x90, 60, 100);
    synth.silence();
    float block[64] = {};
    synth.render(block, 32);
    EXPECT_EQ(synth.activeVoices(), 0);
  }
  std::remove(garbage.c_str());
}

}  // namespace
