// The built-in synth rendered offline: the notes sound at their pitch, and a reset
// leaves silence at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "tests/sound/synth/AudioAnalysis.h"
#include "sound/synth/BuiltinSynth.h"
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
    s_synth->setPeriodFrames(BuiltinSynth::kPeriodFrames);
    s_synth->setOutputRate(0);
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

// The frames of the lookahead a run starting now takes: one period and the UI
// thread's lateness.
long LookaheadFrames(const BuiltinSynth& synth) {
  return std::lround(std::chrono::duration<double>(synth.lookahead()).count() * synth.sampleRate());
}

// Two notes a tick apart, sent for their ticks (scheduled) or as they come (at once).
// The audio is pulled a period at a time, and the second tick is handled a few
// milliseconds late, when the render has moved on by whole periods. The second note's
// onset is where the audio first departs from the same render without it.
TEST_F(BuiltinSynthTest, TickMessagesSoundAtTheirDueTimePlusTheLookahead) {
  constexpr int kPeriod = BuiltinSynth::kPeriodFrames;
  ASSERT_EQ(synth().periodFrames(), kPeriod);
  const long lookahead = LookaheadFrames(synth());
  ASSERT_EQ(lookahead, kPeriod + 54 * 48);
  const auto t0 = BuiltinSynth::Clock::time_point(std::chrono::seconds(1000));
  auto now = t0;
  synth().setClock([&] { return now; });

  struct Case {
    int tickMs;
    bool scheduled;
    long firstBefore;  // the first onset lies before this frame (of the render)
    long spacing;      // frames from the first onset to the second
  } cases[] = {
      // The lookahead after the tick: 12 ms is 576 frames, nine blocks of the synth, exact.
      {12, true, lookahead + 64, 576},
      // 62 ms is 2976 frames: the synth starts a note on its 64-frame block grid. The
      // first note's place (2848, half a block) starts at 2880, the second's (5824,
      // a block start) there.
      {62, true, lookahead + 64, 2944},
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

// A synth whose audio is pulled by nobody but the test, on a scripted clock: ticks of
// 62 ms sent at chosen moments, the audio rendered only when the test says.
class ScriptedTicks {
 public:
  static constexpr auto kTick = std::chrono::milliseconds(62);

  explicit ScriptedTicks(BuiltinSynth& synth, unsigned run) : m_synth(synth), m_run(run) {
    m_synth.setClock([this] { return m_now; });
  }
  ~ScriptedTicks() {
    m_synth.setClock([] { return BuiltinSynth::Clock::now(); });
    m_synth.setOutputRate(0);  // no output follows this clock any more
  }

  BuiltinSynth::Clock::time_point due(int tick) const { return m_t0 + tick * kTick; }
  /// Sends a message for tick `tick`, handled `late` after its due time.
  void send(int tick, std::chrono::milliseconds late, std::uint8_t status, std::uint8_t note,
            std::uint8_t velocity) {
    m_now = std::max(m_now, due(tick) + late);
    m_synth.scheduleShortMessage({due(tick), m_run, kTick}, status, note, velocity);
  }
  /// Starts an output that pulls periods of 256 frames in time with the scripted clock,
  /// from `ahead` before tick 0 up to its due time, so that the synth follows its
  /// sample clock; renderToNow then pulls as it does.
  void startOutput(std::chrono::milliseconds ahead) {
    m_output = true;
    m_pullStart = m_t0 - ahead;
    renderToNow();
  }
  /// Renders the audio up to the present of the scripted clock, a period at a time.
  std::vector<float> renderToNow() {
    if (m_output) {
      // Each period at its own moment, as an output's thread pulls it.
      constexpr int kPeriod = BuiltinSynth::kPeriodFrames;
      const auto present = m_now;
      std::vector<float> mono, left(kPeriod), right(kPeriod);
      for (;;) {
        const auto at = m_pullStart + std::chrono::nanoseconds(std::int64_t(
                                          double(m_pulled) * 1e9 / m_synth.sampleRate()));
        if (at > present) break;
        m_now = at;
        m_synth.renderPeriod(left.data(), right.data(), kPeriod);
        mono.insert(mono.end(), left.begin(), left.end());
        m_pulled += kPeriod;
      }
      m_now = present;
      return mono;
    }
    const double seconds = std::chrono::duration<double>(m_now - m_t0).count();
    const auto frames = std::uint64_t(seconds * m_synth.sampleRate());
    std::vector<float> mono;
    while (m_synth.framesRendered() - m_start < frames) {
      const std::vector<float> part = audio::RenderMono(m_synth, 0.001);
      mono.insert(mono.end(), part.begin(), part.end());
    }
    return mono;
  }

 private:
  BuiltinSynth& m_synth;
  unsigned m_run;
  const BuiltinSynth::Clock::time_point m_t0 = BuiltinSynth::Clock::time_point(std::chrono::seconds(5000));
  BuiltinSynth::Clock::time_point m_now = m_t0;
  const std::uint64_t m_start = m_synth.framesRendered();
  bool m_output = false;
  BuiltinSynth::Clock::time_point m_pullStart;
  std::uint64_t m_pulled = 0;
};

// A tick handled later than its place, while the tick before it still waits to be
// played: the late one plays after it, never before. On an organ, which holds a note
// until it is released, a note-off that overtook its note-on would leave the note
// sounding for good. 13 ms is within the lookahead, 50 ms beyond what it takes in, and
// 500 ms a missed tick; each with the audio rendered by hand, and pulled by an output
// whose sample clock the synth follows.
TEST_F(BuiltinSynthTest, ALateTickPlaysAfterWhatIsQueuedAndLeavesNoNoteSounding) {
  using std::chrono::milliseconds;
  unsigned run = 100;
  for (const bool output : {false, true})
  for (const int late : {13, 50, 500}) {
    SCOPED_TRACE(testing::Message() << "the note-off's tick " << late << " ms late"
                                    << (output ? ", an output pulling" : ""));
    synth().silence();
    synth().shortMessage(0xC0, 19, 0);  // church organ
    audio::RenderMono(synth(), 0.02);
    ScriptedTicks ticks(synth(), ++run);
    if (output) ticks.startOutput(milliseconds(200));
    ticks.send(0, milliseconds(1), 0x90, 60, 100);
    // The audio callback is held up: the note-on is still queued when the next tick,
    // which ends the note, is handled late.
    ticks.send(1, milliseconds(late), 0x90, 60, 0);
    // The ticks after it carry on.
    ticks.send(10, milliseconds(1), 0x90, 64, 100);
    ticks.send(11, milliseconds(1), 0x90, 64, 0);
    const std::vector<float> played = ticks.renderToNow();
    EXPECT_GT(audio::Peak(played), 100 * kSilence) << "the notes were heard";
    audio::RenderMono(synth(), 1.0);
    EXPECT_EQ(synth().activeVoices(), 0) << "a note is left sounding";
    EXPECT_LT(audio::Peak(audio::RenderMono(synth(), 0.1)), kSilence);
  }
}

// Nothing renders for a long while (an audio output that stands still) and more is
// sent than the schedule holds: the earliest messages make room, and the order holds. A
// note is started while the schedule is nearly full and ended once it overflows.
TEST_F(BuiltinSynthTest, AFullScheduleKeepsTheOrder) {
  synth().shortMessage(0xC0, 19, 0);  // church organ
  ScriptedTicks ticks(synth(), 200);
  const int capacity = int(BuiltinSynth::kScheduleCapacity);
  const std::chrono::milliseconds onTime(1);
  int tick = 0, sent = 0;
  auto fill = [&](int upTo) {  // volume changes, which start no voices
    for (; sent < upTo; ++sent) ticks.send(tick++, onTime, 0xB0, 7, 100);
  };
  fill(capacity - 6);
  ticks.send(tick++, onTime, 0x90, 60, 100);
  fill(capacity + 10);
  ticks.send(tick++, onTime, 0x90, 60, 0);
  fill(capacity + 40);
  audio::RenderMono(synth(), 1.0);
  EXPECT_EQ(synth().activeVoices(), 0) << "a note is left sounding";
}

// The program stood still for 0.9 s: the ticks it owes are handled in one burst. The
// ticks whose successor was already due start no notes; only the tick that is due does,
// and the ticks after it carry on. The notes the missed ticks end still end.
TEST_F(BuiltinSynthTest, MissedTicksStartNoNotesAndTheTickThatIsDueCarriesOn) {
  using std::chrono::milliseconds;
  synth().shortMessage(0xC0, 19, 0);  // church organ: holds until released
  audio::RenderMono(synth(), 0.02);
  // The voices one organ note takes, from a note played on its own.
  synth().shortMessage(0x90, 50, 100);
  audio::RenderMono(synth(), 0.05);
  const int perNote = synth().activeVoices();
  ASSERT_GT(perNote, 0);
  synth().silence();
  audio::RenderMono(synth(), 0.02);
  ASSERT_EQ(synth().activeVoices(), 0);

  ScriptedTicks ticks(synth(), 300);
  ticks.send(0, milliseconds(1), 0x90, 60, 100);
  ticks.renderToNow();
  // Ticks 1 to 15 are handled 0.9 s after tick 1 was due (tick 15 was due 0.868 s after
  // it), each starting a note of its own; tick 1 also ends tick 0's note.
  const milliseconds stall(900);
  ticks.send(1, stall, 0x90, 60, 0);
  for (int tick = 1; tick <= 15; ++tick)
    ticks.send(tick, stall - (tick - 1) * ScriptedTicks::kTick, 0x90, std::uint8_t(61 + tick), 100);
  audio::RenderMono(synth(), 1.0);  // past the release of the note ended
  EXPECT_EQ(synth().activeVoices(), perNote) << "only tick 15's note sounds";

  // Tick 16, on time, starts its note too.
  ticks.send(16, milliseconds(1), 0x90, 90, 100);
  audio::RenderMono(synth(), 0.05);
  EXPECT_EQ(synth().activeVoices(), 2 * perNote);
  ticks.send(17, milliseconds(1), 0x90, 76, 0);
  ticks.send(17, milliseconds(1), 0x90, 90, 0);
  audio::RenderMono(synth(), 1.0);
  EXPECT_EQ(synth().activeVoices(), 0);
}

// Where two ticks `apart` land: the frames, from the moment the first is sent, of the
// first note's onset and of the second's (where the audio departs from the same render
// without it). The same square-wave note on channels 0 and 1; the audio is pulled 256
// frames at a time, and each tick is handled 1 ms late.
struct TickSpacing {
  long first = -1, second = -1;
};
TickSpacing MeasureTickSpacing(BuiltinSynth& synth, unsigned run,
                               BuiltinSynth::Clock::time_point t0,
                               std::chrono::milliseconds apart,
                               BuiltinSynth::Clock::time_point& now) {
  auto render = [&](bool withSecond) {
    synth.silence();
    now = t0 + std::chrono::milliseconds(1);
    synth.scheduleShortMessage({t0, run}, 0x90, 60, 100);
    const double toSecond = std::chrono::duration<double>(apart).count();
    std::vector<float> mono = audio::RenderMono(synth, toSecond);
    now = t0 + apart + std::chrono::milliseconds(1);
    if (withSecond) synth.scheduleShortMessage({t0 + apart, run}, 0x91, 60, 100);
    const std::vector<float> rest = audio::RenderMono(synth, 0.2);
    mono.insert(mono.end(), rest.begin(), rest.end());
    return mono;
  };
  synth.shortMessage(0xC0, 80, 0);
  synth.shortMessage(0xC1, 80, 0);
  render(false);  // the very first render of an instrument differs by a hair
  const std::vector<float> one = render(false), two = render(true);
  TickSpacing spacing;
  for (std::size_t i = 0; i < one.size() && spacing.first < 0; ++i)
    if (std::abs(one[i]) > kSilence) spacing.first = long(i);
  for (std::size_t i = 0; i < std::min(one.size(), two.size()) && spacing.second < 0; ++i)
    if (std::abs(two[i] - one[i]) > kSilence) spacing.second = long(i);
  return spacing;
}

// The output's pace sets where ticks land: the period its pulls ask for is the delay of
// the next tick, and the output's rate turns the timer's spacing into frames.
TEST_F(BuiltinSynthTest, TicksFollowTheOutputsRateAndPeriod) {
  using std::chrono::milliseconds;
  struct Case {
    double rate;
    int period;
    long spacing;  // frames between the onsets of two ticks 74 ms apart
  } cases[] = {
      {48000, 256, 3552},  // 74 ms at 48 kHz
      {44100, 256, 3263},  // at 44.1 kHz, which many USB interfaces run at
      {48000, 1024, 3552},
  };
  unsigned run = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.period << " frames");
    synth().setOutputRate(c.rate);
    // The output pulls a period of its size, as its driver does.
    std::vector<float> left(std::size_t(c.period)), right(std::size_t(c.period));
    synth().renderPeriod(left.data(), right.data(), c.period);
    EXPECT_EQ(synth().periodFrames(), c.period);

    const auto t0 = BuiltinSynth::Clock::time_point(std::chrono::seconds(7000));
    auto now = t0;
    synth().setClock([&] { return now; });
    const TickSpacing spacing = MeasureTickSpacing(synth(), ++run, t0, milliseconds(74), now);
    synth().setClock([] { return BuiltinSynth::Clock::now(); });
    ASSERT_GE(spacing.first, 0);
    ASSERT_GE(spacing.second, 0);
    EXPECT_GE(spacing.first, LookaheadFrames(synth())) << "the lookahead ahead";
    EXPECT_EQ(LookaheadFrames(synth()), std::lround(c.period + 0.054 * c.rate)) << "one period more";
    // On the first of the synth's blocks that starts at or after it.
    const long block = (LookaheadFrames(synth()) + 63) / 64 * 64;
    EXPECT_GE(spacing.first, block);
    EXPECT_LT(spacing.first, block + 16);
    // On the synth's 64-frame grid.
    EXPECT_NEAR(spacing.second - spacing.first, c.spacing, 64);
  }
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
