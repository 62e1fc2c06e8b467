// kanora-convert --from mid: a MIDI file to every target, what it leaves out on
// standard error, and files it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Convert.h"
#include "cli/Options.h"
#include "tests/formats/SmfBuilder.h"
#include "formats/MelodyLine.h"
#include "formats/SmfReader.h"
#include "formats/SmfWriter.h"

namespace {

using smfbuild::Track;

// Parses args, expecting success, then runs Convert with a reader that hands out as much of input
// as each call asks for. Outcome carries the exit code and the standard output and standard error
// text.
convert::Outcome ConvertMidi(const std::vector<std::string>& args, const std::string& input) {
  convert::Options options;
  std::string error;
  EXPECT_TRUE(convert::ParseOptions(args, options, error)) << error;
  std::size_t taken = 0;
  return convert::Convert(options, [&](char* chunk, std::size_t size) {
    const std::size_t n = std::min(size, input.size() - taken);
    input.copy(chunk, n, taken);
    taken += n;
    return n;
  });
}

// A tempo track, a melody with a chord in it, a bass line and drums.
std::string Song() {
  Track tempo;
  // 520000 microseconds per quarter is 60,000,000 / 520000, about 115.4 bpm, reported as 115.
  tempo.Tempo(0, 520000);
  Track melody(true);
  melody.Note(0, 1, 72, 48).Note(0, 1, 74, 48).On(0, 1, 76).On(0, 1, 67).Off(96, 1, 76)
      .Off(0, 1, 67).Note(48, 1, 79, 192);
  Track bass;
  bass.Note(0, 2, 36, 384);
  Track drums(true);
  for (int i = 0; i < 8; ++i) drums.Note(0, 10, 36, 48);
  // Division 96, as the scale in the first test assumes.
  return smfbuild::File(1, 96, {tempo, melody, bass, drums});
}

// Pitch and start tick; the defaulted == lets whole vectors be compared.
struct Onset {
  int note;
  std::int64_t start;
  bool operator==(const Onset&) const = default;
};

// Keeps song.notes order and scales each start with integer arithmetic. For example, start 48 with
// 8 / 96 becomes 4.
std::vector<Onset> Melody(const formats::SmfSong& song, int track, int channel,
                          std::int64_t scaleNumerator, std::int64_t scaleDenominator) {
  std::vector<Onset> onsets;
  for (const auto& n : song.notes) {
    if (n.track == track && n.channel == channel) {
      onsets.push_back({n.note, n.start * scaleNumerator / scaleDenominator});
    }
  }
  return onsets;
}

TEST(MidiImport, RoundTripKeepsTheMelodysNotesAndTimes) {
  const convert::Outcome once = ConvertMidi({"--from", "mid", "--to", "mid"}, Song());
  ASSERT_EQ(once.exitCode, 0) << once.err;
  formats::SmfSong in, out;
  std::string error;
  ASSERT_TRUE(formats::ReadSmf(Song(), in, error));
  ASSERT_TRUE(formats::ReadSmf(once.out, out, error)) << error;
  EXPECT_EQ(out.ticksPerQuarter, 8);  // 2 ticks per sixteenth
  // Track 2 is the melody, the tempo track being track 1. Starts are scaled from 96 ticks per
  // quarter to the 8 of the output.
  std::vector<Onset> expected = Melody(in, 2, 1, 8, 96);
  expected.erase(expected.begin() + 3);  // 67 under 76 of the chord
  EXPECT_EQ(Melody(out, 1, 1, 1, 1), expected);

  // Read again and written again, the file comes out the same.
  const convert::Outcome twice = ConvertMidi({"--from", "mid", "--to", "mid"}, once.out);
  EXPECT_EQ(twice.out, once.out);
}

TEST(MidiImport, ReportsTheVoiceTheTempoAndWhatWasLeftOut) {
  const convert::Outcome r = ConvertMidi({"--from", "mid", "--to", "p206"}, Song());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("P206\r\n"), std::string::npos);
  // The 8 drums on channel 10 and the 67 under the chord are left out, leaving 4 of the melody's 5
  // notes.
  EXPECT_EQ(r.err,
            "kanora-convert: MIDI track 2, channel 1: 4 notes; first tempo 115 bpm, nearest "
            "Kanora tempo 120\n"
            "kanora-convert: left out: 8 drums, 1 overlaps, 0 out of range, 0 beyond the "
            "buffer\n");

  // The bass line is two octaves under what the T series holds; --fit brings it in.
  const convert::Outcome low = ConvertMidi({"--from", "mid", "--to", "t", "--track", "3"}, Song());
  EXPECT_NE(low.err.find("left out: 0 drums, 0 overlaps, 1 out of range"), std::string::npos)
      << low.err;
  const convert::Outcome fitted =
      ConvertMidi({"--from", "mid", "--to", "t", "--channel", "2", "--fit"}, Song());
  EXPECT_NE(fitted.err.find("1 notes, moved"), std::string::npos) << fitted.err;
  EXPECT_EQ(fitted.err.find("left out"), std::string::npos) << fitted.err;
}

TEST(MidiImport, TakesTheTitleAndTheTempoOfTheFile) {
  const std::string sjis = "\x83\x81\x83\x8D\x83\x66\x83\x42";  // メロディ in Shift_JIS
  const std::string slow = smfbuild::NamedMelody(1000000, sjis);    // 60 bpm

  // The melody track's name is the title; --title still wins.
  EXPECT_EQ(ConvertMidi({"--from", "mid", "--to", "doremi"}, slow).out.rfind(sjis + "\r\n", 0), 0u)
      << "the track name was not taken as the title";
  EXPECT_EQ(ConvertMidi({"--from", "mid", "--to", "doremi", "--title", "x"}, slow).out.rfind("x\r\n", 0),
            0u);

  // The file's tempo goes to every export unless --tempo is given.
  struct Case { std::vector<std::string> args; std::uint32_t usPerQuarter; const char* fault; };
  const Case cases[] = {
      {{"--from", "mid", "--to", "mid"}, 1000000, "a 60 bpm file came out at 120"},
      {{"--from", "mid", "--to", "mid", "--tempo", "120"}, 496000, "--tempo was not obeyed"},
  };
  for (const Case& c : cases) {
    const convert::Outcome r = ConvertMidi(c.args, slow);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    formats::SmfSong song;
    std::string error;
    ASSERT_TRUE(formats::ReadSmf(r.out, song, error)) << error;
    EXPECT_EQ(song.firstTempo(), c.usPerQuarter) << c.fault;
    ASSERT_EQ(song.trackNames.size(), 1u);
    EXPECT_EQ(song.trackNames[0], sjis) << "the title is the exported track's name";
  }
  // 60,000,000 / 428571 is about 140.0 bpm.
  EXPECT_NE(ConvertMidi({"--from", "mid", "--to", "rtttl"}, smfbuild::NamedMelody(428571, "T"))
                .out.find(",b=140:"),
            std::string::npos)
      << "a 140 bpm file's RTTTL did not say b=140";
  EXPECT_NE(ConvertMidi({"--from", "mid", "--to", "rtttl", "--tempo", "90"}, slow).out.find(",b=90:"),
            std::string::npos);
}

// The help's table of what each menu tempo plays is what the clock plays.
TEST(MidiImport, HelpTellsWhatEachTempoPlays) {
  const std::string help = convert::HelpText();
  for (int ticksPerSixteenth : {1, 2}) {
    const std::string label = ticksPerSixteenth == 1 ? "  1 tick/sixteenth " : "  2 ticks/sixteenth ";
    const std::size_t at = help.find(label);
    ASSERT_NE(at, std::string::npos) << label;
    // The text from the label to the end of its line, read field by field, one field for each
    // entry of ProgramTempos in order.
    std::istringstream row(help.substr(at + label.size(), help.find('\n', at) - at - label.size()));
    for (int tempo : formats::ProgramTempos()) {
      const double played = formats::PlayedBeatsPerMinute(ticksPerSixteenth, tempo);
      char expected[32];
      // Whole values print with no decimals and others with two, matching how the help shows them.
      if (played == std::floor(played)) std::snprintf(expected, sizeof expected, "%.0f", played);
      else std::snprintf(expected, sizeof expected, "%.2f", played);
      std::string shown;
      row >> shown;
      EXPECT_EQ(shown, expected) << "tempo " << tempo << " at " << ticksPerSixteenth;
    }
  }
}

TEST(MidiImport, A32ndRunComesBackNoteForNoteAndTripletsAreCounted) {
  // Eight 32nds and a quarter. The faults: notes without note-offs in the file written,
  // and every 32nd a tick later than the one before.
  Track run;
  // At 480 per quarter, 60 ticks is a 32nd. The output's 2 ticks per sixteenth gives 8 per
  // quarter, so each 32nd is one tick and the quarter runs from 8 to 16.
  for (int i = 0; i < 8; ++i) run.Note(0, 1, 60 + i, 60);
  run.Note(0, 1, 72, 480);
  const convert::Outcome r =
      ConvertMidi({"--from", "mid", "--to", "mid"}, smfbuild::File(0, 480, {run}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  formats::SmfSong out;
  std::string error;
  ASSERT_TRUE(formats::ReadSmf(r.out, out, error)) << error;
  ASSERT_EQ(out.notes.size(), 9u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out.notes[i].start, i) << i;
    EXPECT_EQ(out.notes[i].end, i + 1) << i;
  }
  EXPECT_EQ(out.notes[8].end, 16);
  EXPECT_EQ(r.err.find("moved"), std::string::npos) << r.err;

  // Quarter triplets on the T series' eighths: the summary says how far they moved.
  Track triplets;
  // Each triplet is 320 ticks against a 120-tick sixteenth. The starts at 320 and 640 lie 80
  // ticks, 2/3 sixteenth, from the nearest 240-tick eighth.
  for (int note : {60, 62, 64}) triplets.Note(0, 1, note, 320);
  triplets.Note(0, 1, 65, 480);
  const convert::Outcome t =
      ConvertMidi({"--from", "mid", "--to", "t"}, smfbuild::File(0, 480, {triplets}));
  ASSERT_EQ(t.exitCode, 0) << t.err;
  EXPECT_EQ(t.err,
            "kanora-convert: MIDI track 1, channel 1: 4 notes; first tempo 120 bpm, nearest "
            "Kanora tempo 120; 2 notes moved by up to 2/3 sixteenth\n");
}

TEST(MidiImport, ListVoicesShowsTheCandidatesBestFirstWithTheChoiceMarked) {
  // A tune named 主旋律 in Shift_JIS under a busier, higher figuration on a flute.
  Track tune, figuration, drums;
  tune.Name(0, "\x8E\xE5\x90\xF9\x97\xA5").Program(0, 1, 0);
  for (int note : {60, 62, 64, 65, 67, 65, 64, 62}) tune.Note(0, 1, note, 96);
  figuration.Program(0, 2, 73);
  // Pitches 79, 82, 85 and 88 repeat, G5 to E6, all above the tune's C4 to G4.
  for (int i = 0; i < 32; ++i) figuration.Note(0, 2, 79 + i % 4 * 3, 24);
  for (int i = 0; i < 64; ++i) drums.Note(0, 10, 42, 12);
  const std::string file = smfbuild::File(1, 96, {tune, figuration, drums});

  const convert::Outcome list = ConvertMidi({"--from", "mid", "--list-voices"}, file);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.err, "");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = list.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(list.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 4u) << list.out;  // the heading, two voices, the highest line
  EXPECT_EQ(lines[0].find("track channel name"), 2u) << lines[0];
  // The star marks the voice the import would choose, listed first.
  EXPECT_EQ(lines[1].rfind("*     1       1 主旋律 ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(" 8 C4-G4 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("named"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("      2       2 ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("     73    32 G5-E6 "), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("highest line of all voices"), std::string::npos) << lines[3];
  // No row has channel 10, so the drum track is not a candidate.
  EXPECT_EQ(list.out.find("    10 "), std::string::npos) << "no drums: " << list.out;

  // The import reads the voice marked and names it; --channel forces another.
  const convert::Outcome read = ConvertMidi({"--from", "mid", "--to", "events"}, file);
  EXPECT_EQ(read.err.rfind("kanora-convert: MIDI track 1, channel 1 (主旋律): 8 notes;", 0), 0u)
      << read.err;
  const convert::Outcome forced =
      ConvertMidi({"--from", "mid", "--to", "events", "--channel", "2"}, file);
  EXPECT_EQ(forced.err.rfind("kanora-convert: MIDI track 2, channel 2: 32 notes;", 0), 0u)
      << forced.err;
  // Track 3 holds only drums, so narrowing to it leaves no candidate and exit code 2.
  const convert::Outcome narrowed =
      ConvertMidi({"--from", "mid", "--list-voices", "--track", "3"}, file);
  EXPECT_EQ(narrowed.exitCode, 2);
  EXPECT_NE(narrowed.err.find("no notes"), std::string::npos) << narrowed.err;
}

TEST(MidiImport, RefusesFormat2AndFilesThatAreNotMidi) {
  struct Case { std::string input; const char* says; };
  // A format 2 file, bytes with no MIDI header, and a file whose only notes are on the drum
  // channel. Each is refused with exit code 2 and no output.
  const Case cases[] = {
      {smfbuild::File(2, 96, {Track().Note(0, 1, 60, 10)}), "format 2"},
      {"\x83\x5E\x83\x43\x83\x76", "not a Standard MIDI File"},
      {smfbuild::File(1, 96, {Track().Note(0, 10, 36, 10)}), "no notes outside the drum channel"},
  };
  for (const Case& c : cases) {
    const convert::Outcome r = ConvertMidi({"--from", "mid", "--to", "doremi"}, c.input);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(MidiImport, OptionsOfTheImportAreChecked) {
  struct Case { std::vector<std::string> args; const char* error; };
  // Messages are compared whole. The import options are refused without --from mid, and the flags
  // refuse an "=value".
  const Case cases[] = {
      {{"--from", "mid", "--to", "t", "--channel", "17"}, "--channel must be a number from 1 to 16, not \"17\""},
      {{"--from", "mid", "--to", "t", "--track", "0"}, "--track must be a number from 1 to 65535, not \"0\""},
      {{"--from", "mid", "--to", "t", "--transpose", "x"}, "--transpose must be a number from -127 to 127, not \"x\""},
      {{"--to", "t", "--fit=yes"}, "--fit takes no value"},
      {{"--to", "t", "--fit"},
       "--track, --channel, --transpose and --fit choose what is read of a MIDI file; they "
       "need --from mid"},
      {{"--list-voices"}, "--list-voices lists the voices of a MIDI file; it needs --from mid"},
      {{"--from", "mid", "--list-voices=1"}, "--list-voices takes no value"},
  };
  for (const Case& c : cases) {
    convert::Options options;
    std::string error;
    EXPECT_FALSE(convert::ParseOptions(c.args, options, error));
    EXPECT_EQ(error, c.error);
  }
  convert::Options options;
  std::string error;
  // The --from=mid form is accepted, and "-12" after --transpose is read as its value rather than
  // as an option.
  ASSERT_TRUE(convert::ParseOptions({"--from=mid", "--fit", "--transpose", "-12", "--to", "t"},
                                    options, error));
  EXPECT_TRUE(options.fit);
  EXPECT_EQ(options.transpose, -12);
  EXPECT_EQ(options.from, convert::Source::kMidi);
}

}  // namespace
