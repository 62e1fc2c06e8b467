// The melody rendered by the built-in synth and written with libsndfile, measured on
// the files read back: pitches, timing, instrument, velocity, loops and release tail.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/sound/synth/AudioAnalysis.h"
#include "tests/formats/audio/AudioFileReader.h"
#include "formats/audio/AudioExport.h"
#include "formats/audio/AudioFileWriter.h"
#include "formats/audio/MelodyRender.h"
#include "platform/MidiOutApi.h"

using audioexport::AudioFileWriter;
using audioexport::AudioFormat;
using audioexport::RenderSettings;

namespace {

// A level no listener hears; a sounding piano note peaks three orders above it.
constexpr float kSilence = 1e-4f;
constexpr double kRate = audioexport::kSampleRate;

NoteEvent On(int note, int tick, int velocity = 100) {
  return NoteEvent{0x90, std::uint8_t(note), std::uint8_t(velocity), std::uint16_t(tick)};
}
NoteEvent Off(int note, int tick) { return On(note, tick, 0); }

RenderSettings Settings(unsigned periodMs, int loops = 1, int instrument = 0) {
  RenderSettings s;
  s.soundFontPath = platform::DefaultSoundFontPath();
  s.periodMs = periodMs;
  s.loops = loops;
  s.instrument = instrument;
  return s;
}

struct Rendered {
  audioexport::RenderOutcome outcome;
  std::string bytes;
  audiotest::DecodedAudio audio;
};

Rendered Render(const std::vector<NoteEvent>& events, const RenderSettings& settings,
                AudioFormat format = AudioFormat::kWav) {
  Rendered r;
  AudioFileWriter file(format, audioexport::kSampleRate, audioexport::kChannels);
  EXPECT_TRUE(file.ok()) << file.error();
  r.outcome = audioexport::RenderMelody(
      events.data(), int(events.size()), settings,
      [&file](const float* frames, int count) { return file.Write(frames, count); });
  r.bytes = file.Finish();
  EXPECT_TRUE(file.ok()) << file.error();
  r.audio = audiotest::Decode(r.bytes);
  return r;
}

double PitchBetween(const audiotest::DecodedAudio& audio, double from, double to) {
  return audio::PitchHz(audio.Channel(0, from, to), kRate);
}

float PeakBetween(const audiotest::DecodedAudio& audio, double from, double to) {
  return audio::Peak(audio.Channel(0, from, to));
}

// A4 from tick 2 to 6, C5 from tick 10 to 14: at 125 ms a tick (tempo 120, one tick a
// sixteenth) a pass of 16 ticks lasts 2 s.
const std::vector<NoteEvent> kTwoNotes = {On(69, 2), Off(69, 6), On(72, 10), Off(72, 14)};

TEST(MelodyRender, WavSoundsEachNoteAtItsPitchAndTickPassAfterPass) {
  const Rendered r = Render(kTwoNotes, Settings(125, 2));
  ASSERT_TRUE(r.outcome.ok) << r.outcome.problem;
  ASSERT_TRUE(r.audio.ok);
  EXPECT_EQ(r.audio.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(r.audio.sampleRate, 48000);
  EXPECT_EQ(r.audio.channels, 2);
  EXPECT_EQ(r.audio.frames(), static_cast<long long>(r.outcome.frames));

  struct Window {
    double from, to, hz;
  };
  const Window notes[] = {
      {0.30, 0.70, 440.0}, {1.30, 1.70, 523.25},  // first pass
      {2.30, 2.70, 440.0}, {3.30, 3.70, 523.25},  // the loop again, 16 ticks later
  };
  for (const Window& w : notes) {
    SCOPED_TRACE(testing::Message() << "from " << w.from << " s");
    EXPECT_GT(PeakBetween(r.audio, w.from, w.to), 100 * kSilence);
    EXPECT_NEAR(PitchBetween(r.audio, w.from, w.to), w.hz, w.hz * 0.02);
  }
  // Nothing before the first event's tick; sound within a few milliseconds of it.
  EXPECT_LT(PeakBetween(r.audio, 0.0, 0.25), kSilence);
  EXPECT_GT(PeakBetween(r.audio, 0.25, 0.26), 10 * kSilence);
}

TEST(MelodyRender, InstrumentAndVelocityAreHeard) {
  // A3 on the square wave, as the synth tests play it, loud and soft.
  const Rendered loud = Render({On(57, 0, 120), Off(57, 8)}, Settings(125, 1, 80));
  const Rendered soft = Render({On(57, 0, 30), Off(57, 8)}, Settings(125, 1, 80));
  ASSERT_TRUE(loud.outcome.ok && soft.outcome.ok) << loud.outcome.problem;
  EXPECT_NEAR(PitchBetween(loud.audio, 0.2, 0.6), 220.0, 220.0 * 0.02);
  EXPECT_NEAR(PitchBetween(soft.audio, 0.2, 0.6), 220.0, 220.0 * 0.02);
  const double loudRms = audio::Rms(loud.audio.Channel(0, 0.2, 0.6));
  const double softRms = audio::Rms(soft.audio.Channel(0, 0.2, 0.6));
  EXPECT_LT(softRms, loudRms / 2);
  EXPECT_GT(softRms, 10 * kSilence);
}

TEST(MelodyRender, KeepsTheReleaseTailAndEndsInSilence) {
  // A violin note still held when the pass ends at tick 6 (0.75 s): stopping releases
  // it, and the file goes on until it has died away.
  const Rendered r = Render({On(69, 0), On(72, 4)}, Settings(125, 1, 40));
  ASSERT_TRUE(r.outcome.ok) << r.outcome.problem;
  const double passEnd = 0.75;
  const double end = double(r.audio.frames()) / kRate;
  EXPECT_GT(end, passEnd + 0.02);
  EXPECT_LT(end, passEnd + audioexport::kMaxTailMs / 1000.0);
  EXPECT_GT(PeakBetween(r.audio, passEnd, passEnd + 0.01), 100 * kSilence);
  EXPECT_LT(PeakBetween(r.audio, end - 0.01, end), 10 * kSilence);
}

TEST(MelodyRender, FlacAndOggReadBackWithTheirLengthAndRate) {
  struct Case {
    AudioFormat format;
    int sndfileFormat;
  };
  const Case cases[] = {
      {AudioFormat::kFlac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {AudioFormat::kOgg, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sndfileFormat);
    const Rendered r = Render(kTwoNotes, Settings(125), c.format);
    ASSERT_TRUE(r.outcome.ok) << r.outcome.problem;
    ASSERT_TRUE(r.audio.ok);
    EXPECT_EQ(r.audio.format, c.sndfileFormat);
    EXPECT_EQ(r.audio.sampleRate, 48000);
    EXPECT_EQ(r.audio.channels, 2);
    EXPECT_EQ(r.audio.frames(), static_cast<long long>(r.outcome.frames));
    EXPECT_GE(r.audio.frames(), 2 * 48000);  // one pass of 2 s, then the tail
    EXPECT_NEAR(PitchBetween(r.audio, 1.30, 1.70), 523.25, 523.25 * 0.02);
  }
}

TEST(MelodyRender, PlansThePassesPlaybackPlays) {
  struct Case {
    const char* what;
    std::vector<NoteEvent> events;
    int loops;
    int reached, notReached;
    std::uint32_t passTicks;
    int passes;
  };
  const Case cases[] = {
      {"empty buffer: nothing sounds", {}, 3, 0, 0, 0, 0},
      {"loops as asked", kTwoNotes, 3, 4, 0, 16, 3},
      {"a single event at tick 0", {On(60, 0)}, 2, 1, 0, 2, 2},
      {"a note-off on the tick of the next note-on is played",
       {On(60, 0), Off(60, 1), On(62, 1), Off(62, 2)}, 1, 4, 0, 4, 1},
      {"stuck on a tick that went back: one pass",
       {On(60, 65534), Off(60, 65535), On(62, 3), Off(62, 4)}, 3, 2, 2, 65537, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto plan = audioexport::PlanPlayback(c.events.data(), int(c.events.size()), c.loops);
    EXPECT_EQ(plan.reached, c.reached);
    EXPECT_EQ(plan.notReached, c.notReached);
    EXPECT_EQ(plan.passTicks, c.passTicks);
    EXPECT_EQ(plan.passes, c.passes);
  }
}

TEST(MelodyRender, MissingSoundFontIsAProblemAndRendersNothing) {
  RenderSettings settings = Settings(125);
  settings.soundFontPath = testing::TempDir() + "no-such-soundfont.sf2";
  int calls = 0;
  const auto outcome = audioexport::RenderMelody(
      kTwoNotes.data(), int(kTwoNotes.size()), settings,
      [&calls](const float*, int) { return ++calls > 0; });
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.problem.find(settings.soundFontPath), std::string::npos) << outcome.problem;
  EXPECT_EQ(calls, 0);
}

// The little-endian 32-bit number at `at`.
std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t n = 0;
  std::memcpy(&n, bytes.data() + at, 4);
  return n;
}

// Whether the file's bytes hold the title as its container names one: a WAV file's
// LIST INFO chunk "INAM" (its size, then the text ending in a zero byte, padded to an
// even size as RIFF chunks are), or a Vorbis
// comment "TITLE=" in FLAC and Ogg (its size, then the field name in any case).
bool HoldsTitle(const std::string& bytes, const std::string& utf8, bool wav) {
  for (std::size_t at = bytes.find(utf8); at != std::string::npos;
       at = bytes.find(utf8, at + 1)) {
    if (wav) {
      if (at >= 8 && bytes.compare(at - 8, 4, "INAM") == 0 &&
          Le32(bytes, at - 4) == ((utf8.size() + 2) & ~std::size_t(1)) &&
          bytes[at + utf8.size()] == '\0')
        return true;
      continue;
    }
    if (at < 10 || Le32(bytes, at - 10) != 6 + utf8.size()) continue;
    std::string name = bytes.substr(at - 6, 6);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "title=") return true;
  }
  return false;
}

TEST(AudioExport, EveryFilePeaksOneDecibelBelowFullScaleAndCarriesItsTitle) {
  // The synth alone peaks far lower, and differently for each instrument and velocity.
  struct Case {
    AudioFormat format;
    int instrument, velocity;
    double tolerance;  // dB: 16-bit steps, and Vorbis's lossy encoding
  };
  const Case cases[] = {
      {AudioFormat::kWav, 0, 100, 0.05},   {AudioFormat::kWav, 80, 127, 0.05},
      {AudioFormat::kWav, 40, 10, 0.05},   {AudioFormat::kFlac, 0, 100, 0.05},
      {AudioFormat::kOgg, 0, 100, 0.5},
  };
  const std::string title = "\xE7\x9D\x80\xE3\x83\xA1\xE3\x83\xAD Ring";  // 着メロ Ring
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << ", instrument "
                                    << c.instrument << ", velocity " << c.velocity);
    const std::vector<NoteEvent> events = {On(69, 2, c.velocity), Off(69, 6),
                                           On(72, 10, c.velocity), Off(72, 14)};
    const audioexport::AudioExport exported = audioexport::ExportAudio(
        events.data(), int(events.size()), Settings(125, 1, c.instrument), c.format, title);
    ASSERT_EQ(exported.status, audioexport::AudioExport::kWritten) << exported.message;
    const audiotest::DecodedAudio audio = audiotest::Decode(exported.bytes);
    ASSERT_TRUE(audio.ok);
    EXPECT_NEAR(audio.PeakDbfs(), audioexport::kPeakDbfs, c.tolerance);
    EXPECT_LT(20 * std::log10(exported.renderedPeak), -6.0) << "the synth alone is quieter";
    // Only louder: the notes keep their pitch.
    EXPECT_NEAR(PitchBetween(audio, 1.30, 1.70), 523.25, 523.25 * 0.02);
    EXPECT_EQ(audio.title, title);
    EXPECT_TRUE(HoldsTitle(exported.bytes, title, c.format == AudioFormat::kWav));
  }

  // Without a title the file names none.
  const audioexport::AudioExport untitled = audioexport::ExportAudio(
      kTwoNotes.data(), int(kTwoNotes.size()), Settings(125), AudioFormat::kFlac);
  ASSERT_EQ(untitled.status, audioexport::AudioExport::kWritten) << untitled.message;
  EXPECT_EQ(audiotest::Decode(untitled.bytes).title, "");
}

}  // namespace
