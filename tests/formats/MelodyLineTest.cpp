// One voice of a MIDI file as the melody line of the event buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/MelodyLine.h"
#include "notation/Notation.h"
#include "notation/PhoneTypes.h"
#include "tests/formats/SmfBuilder.h"
#include "formats/SmfReader.h"

namespace {

using formats::MelodyImportReport;
using formats::MelodyImportSettings;
using smfbuild::Track;

struct Note {
  int note;
  int on;
  int off;  // -1: no note-off
  bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "{" << n.note << " @" << n.on << ".." << n.off << "}";
}

struct Imported {
  bool ok = false;
  std::string error;
  MelodyImportReport report;
  std::vector<Note> notes;
};

Imported Import(const std::string& file, const MelodyImportSettings& settings = {}) {
  Imported r;
  formats::SmfSong song;
  if (!formats::ReadSmf(file, song, r.error)) return r;
  std::array<NoteEvent, kEventCapacity> events{};
  int count = 0;
  r.ok = formats::ImportMelody(song, settings, EventBuffer{events.data(), &count}, r.report,
                               r.error);
  std::string problem;
  EXPECT_TRUE(EveryNoteEnds(events.data(), count, &problem)) << problem;
  for (int i = 0; i < count; ++i) {
    if (events[i].velocity != 0) {
      r.notes.push_back({events[i].note, events[i].tick, -1});
    } else if (!r.notes.empty() && r.notes.back().note == events[i].note) {
      r.notes.back().off = events[i].tick;
    }
  }
  return r;
}

// A tempo track that changes tempo twice, a melody, a bass line and more drum notes than
// either: the melody is the voice with the most notes once the drums are left out.
std::string Song() {
  Track tempo;
  tempo.Tempo(0, 500000).Tempo(96, 1000000).Tempo(96, 300000);
  Track melody(true);
  melody.Note(0, 1, 72, 96).Note(0, 1, 74, 48).Note(0, 1, 76, 48).Note(96, 1, 77, 192);
  Track bass(true);
  bass.Note(0, 2, 48, 192).Note(0, 2, 43, 192);
  Track drums(true);
  for (int i = 0; i < 12; ++i) drums.Note(0, 10, 42, 24);
  return smfbuild::File(1, 96, {tempo, melody, bass, drums});
}

TEST(MelodyLine, TakesTheBusiestVoiceApartFromDrumsAndTimesItInSixteenths) {
  const Imported r = Import(Song());
  ASSERT_TRUE(r.ok) << r.error;
  // A note-off falls on the note's end, or the tick before the next note where that
  // comes first; a note right before the next has no room for one.
  EXPECT_EQ(r.report.track, 2);
  EXPECT_EQ(r.report.channel, 1);
  EXPECT_EQ(r.report.drums, 12);
  // 24 file ticks are a sixteenth, 2 ticks here; the tempo changes change nothing.
  const std::vector<Note> expected = {{72, 0, 7}, {74, 8, 11}, {76, 12, 16}, {77, 24, 40}};
  EXPECT_EQ(r.notes, expected);
  EXPECT_EQ(r.report.nearestTempo, 120);
}

TEST(MelodyLine, TrackAndChannelChooseTheVoice) {
  MelodyImportSettings byTrack;
  byTrack.track = 3;
  MelodyImportSettings byChannel;
  byChannel.channel = 2;
  MelodyImportSettings drums;
  drums.channel = 10;
  MelodyImportSettings nothing;
  nothing.track = 3;
  nothing.channel = 1;
  for (const MelodyImportSettings& s : {byTrack, byChannel}) {
    const Imported r = Import(Song(), s);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.report.track, 3);
    EXPECT_EQ(r.report.channel, 2);
    EXPECT_EQ(r.notes, (std::vector<Note>{{48, 0, 15}, {43, 16, 32}}));
  }
  const Imported d = Import(Song(), drums);
  EXPECT_EQ(d.notes.size(), 12u);
  EXPECT_EQ(d.report.drums, 0);
  const Imported none = Import(Song(), nothing);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, "the MIDI file holds no notes in track 3 on channel 1");
}

TEST(MelodyLine, ReadsTheVoiceNamedMelodyOrTheHighestLineOfAllVoices) {
  // A tune named Melody under a busier, higher figuration, and drums.
  Track melody(true), figuration(true), drums(true);
  melody.Name(0, "Melody").Note(0, 1, 60, 96).Note(0, 1, 64, 96).Note(0, 1, 67, 96)
      .Note(0, 1, 72, 96);
  figuration.Name(0, "Piano");
  for (int i = 0; i < 8; ++i) figuration.Note(0, 2, i < 4 ? 76 : 62, 48);
  for (int i = 0; i < 16; ++i) drums.Note(0, 10, 42, 24);
  const std::string file = smfbuild::File(1, 96, {melody, figuration, drums});
  const Imported named = Import(file);
  ASSERT_TRUE(named.ok) << named.error;
  EXPECT_EQ(named.report.track, 1);
  EXPECT_EQ(named.report.channel, 1);
  EXPECT_EQ(named.report.name, "Melody");
  EXPECT_FALSE(named.report.allVoices);

  // The highest line: the figuration's 76 over the first half, the tune's 67 and 72
  // over its 62; never the drums, which are counted as left out.
  MelodyImportSettings all;
  all.allVoices = true;
  const Imported top = Import(file, all);
  ASSERT_TRUE(top.ok) << top.error;
  EXPECT_TRUE(top.report.allVoices);
  EXPECT_EQ(top.report.drums, 16);
  std::vector<int> notes;
  for (const Note& n : top.notes) notes.push_back(n.note);
  EXPECT_EQ(notes, (std::vector<int>{76, 76, 76, 76, 67, 72}));
}

TEST(MelodyLine, TheHighestSoundingNoteWinsAndCutsTheOneBelow) {
  Track t;
  t.On(0, 1, 60).On(0, 1, 64).On(0, 1, 67)  // a chord: 67 is kept
      .Off(48, 1, 60).Off(0, 1, 64).Off(0, 1, 67)
      .On(0, 1, 65).On(24, 1, 69)  // 69 starts while 65 sounds: 65 ends there
      .On(24, 1, 62)               // under 69: left out
      .Off(24, 1, 62).Off(0, 1, 69).Off(0, 1, 65)
      .On(0, 1, 70).On(1, 1, 72)   // a file tick apart: one chord, its top held
      .Off(47, 1, 70).Off(0, 1, 72);
  const Imported r = Import(smfbuild::File(0, 96, {t}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.notes, (std::vector<Note>{{67, 0, 3}, {65, 4, 5}, {69, 6, 9}, {72, 10, 14}}));
  EXPECT_EQ(r.report.overlaps, 2 + 1 + 1);
}

TEST(MelodyLine, RoundsToTheNearestTickAndReadsSmpteTimeAtTheFirstTempo) {
  // Eighth-note triplets at 1 tick per sixteenth: 0, 1.33, 2.67 -> 0, 1, 3, each note
  // ended on the tick of the next (the fault: no note-off at all).
  Track triplets;
  triplets.Note(0, 1, 60, 32).Note(0, 1, 62, 32).Note(0, 1, 64, 32).Note(0, 1, 65, 96);
  MelodyImportSettings coarse;
  coarse.ticksPerSixteenth = 1;
  const Imported t = Import(smfbuild::File(0, 96, {triplets}), coarse);
  EXPECT_EQ(t.notes, (std::vector<Note>{{60, 0, 1}, {62, 1, 2}, {64, 3, 4}, {65, 4, 8}}));
  EXPECT_EQ(t.report.moved, 2);
  EXPECT_DOUBLE_EQ(t.report.movedBy, 1.0 / 3.0);

  // 25 frames of 40 ticks: 1000 ticks a second. At 100 beats per minute a sixteenth
  // is 0.15 s, 150 ticks.
  Track smpte;
  smpte.Tempo(0, 600000).Note(0, 1, 67, 150).Note(0, 1, 69, 300).Note(75, 1, 71, 150);
  const Imported r = Import(smfbuild::File(0, 0xE728, {smpte}));
  EXPECT_EQ(r.notes, (std::vector<Note>{{67, 0, 1}, {69, 2, 6}, {71, 7, 9}}));
  EXPECT_EQ(r.report.nearestTempo, 100);
}

TEST(MelodyLine, KeepsOnlyNotesTheNotationWritesAndReadsBack) {
  Track t;
  for (int note : {24, 60, 72, 84, 100, 127}) t.Note(0, 1, note, 48);
  const std::string file = smfbuild::File(0, 96, {t});
  for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
    int keepable = 0;
    for (int note : {24, 60, 72, 84, 100, 127}) keepable += formats::NotationKeepsNote(type, note);
    MelodyImportSettings s;
    s.phoneType = type;
    const Imported r = Import(file, s);
    EXPECT_EQ(r.report.notes, keepable) << type;
    EXPECT_EQ(r.report.outOfRange, 6 - keepable) << type;
    for (const Note& n : r.notes) EXPECT_TRUE(formats::NotationKeepsNote(type, n.note)) << type;
  }
  EXPECT_TRUE(formats::NotationKeepsNote(-1, 127));
  EXPECT_FALSE(formats::NotationKeepsNote(-1, 128));
}

TEST(MelodyLine, TransposeAndFitMoveTheNotesIntoTheNotation) {
  // Three octaves too low for the T series.
  Track t;
  for (int note : {24, 26, 28, 29}) t.Note(0, 1, note, 48);
  const std::string file = smfbuild::File(0, 96, {t});
  MelodyImportSettings plain;
  plain.phoneType = notation::kTSeries;
  const Imported lost = Import(file, plain);
  EXPECT_EQ(lost.report.notes, 0);
  EXPECT_EQ(lost.report.outOfRange, 4);

  MelodyImportSettings fit = plain;
  fit.fit = true;
  const Imported fitted = Import(file, fit);
  EXPECT_EQ(fitted.report.outOfRange, 0);
  ASSERT_EQ(fitted.notes.size(), 4u);
  EXPECT_EQ(fitted.notes[0].note % 12, 0);
  EXPECT_EQ(fitted.notes[0].note - 24, 12 * fitted.report.octaveShift);

  MelodyImportSettings transposed = plain;
  transposed.transpose = fitted.notes[0].note - 24;
  EXPECT_EQ(Import(file, transposed).notes, fitted.notes);
}

TEST(MelodyLine, StopsWhereTheBufferIsFull) {
  Track t(true);
  for (int i = 0; i < 1200; ++i) t.Note(0, 1, 60 + i % 12, 24);
  const Imported r = Import(smfbuild::File(0, 96, {t}));
  EXPECT_EQ(r.report.notes, 1000);
  EXPECT_EQ(r.report.beyondBuffer, 200);
  EXPECT_TRUE(r.report.anythingLeftOut());

  // Ticks are kept in 16 bits: a note that starts past 65535 is beyond the buffer too.
  Track longSong;
  longSong.Note(0, 1, 60, 96).Note(96 * 8190, 1, 62, 96).Note(96 * 10, 1, 64, 96);
  const Imported late = Import(smfbuild::File(0, 96, {longSong}));
  EXPECT_EQ(late.notes, (std::vector<Note>{{60, 0, 8}, {62, 65536 - 8, 65535}}));
  EXPECT_EQ(late.report.beyondBuffer, 1);
}

// Chords as real files play them. At 480 ticks a quarter a 64th is 30 ticks.
TEST(MelodyLine, AChordSoundsItsTopNoteForTheChordsLength) {
  struct Case {
    const char* fault;
    std::uint32_t usPerQuarter;
    std::vector<int> delays;  // file ticks from each chord note to the next, lowest first
    int overlaps;
  };
  const Case cases[] = {
      // Strummed: the lowest note came out as a one-tick blip, then silence.
      {"strummed", 500000, {9, 9, 9}, 3},
      {"struck together", 500000, {0, 0}, 2},
      // At 240 bpm a 64th is 15.6 ms: notes 45 ticks (23 ms) apart are still one chord.
      {"fast humanised", 250000, {45}, 1},
  };
  for (const Case& c : cases) {
    Track t;
    t.Tempo(0, c.usPerQuarter);
    int note = 60;
    t.On(0, 1, note);
    for (int delay : c.delays) t.On(std::uint32_t(delay), 1, note += 4);
    // The lowest note is held longest: the chord lasts a quarter from its first onset.
    int held = 0;
    for (int delay : c.delays) held += delay;
    t.Off(std::uint32_t(400 - held), 1, note);
    for (int n = note - 4; n >= 60; n -= 4) t.Off(n == 60 ? 80 : 0, 1, n);
    t.Note(0, 1, 55, 480);
    const Imported r = Import(smfbuild::File(0, 480, {t}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.notes, (std::vector<Note>{{note, 0, 7}, {55, 8, 16}})) << c.fault;
    EXPECT_EQ(r.report.overlaps, c.overlaps) << c.fault;
  }
  // Notes a 64th apart are a run, not a chord.
  Track run;
  run.Note(0, 1, 60, 30).Note(0, 1, 62, 30).Note(0, 1, 64, 420);
  MelodyImportSettings fine;
  fine.ticksPerSixteenth = 4;
  EXPECT_EQ(Import(smfbuild::File(0, 480, {run}), fine).notes,
            (std::vector<Note>{{60, 0, 1}, {62, 1, 2}, {64, 2, 16}}));
}

// Right hand and left hand on one track and channel, humanised a little.
TEST(MelodyLine, APianoPiecesLeftHandChordsStayUnderTheTune) {
  Track t;
  // Beat 1: the left-hand chord a few ticks before the tune's note (the fault: with
  // onsets apart, its first note took the beat).
  t.On(0, 1, 48).On(2, 1, 55).On(3, 1, 64).On(5, 1, 72);
  // Beat 2: a chord under the held tune note is left out; the tune's next note comes
  // in 10 ticks before the one above it ends, lower: it is still the tune.
  t.Off(470, 1, 48).Off(0, 1, 55).Off(0, 1, 64).On(0, 1, 50).On(0, 1, 57).On(0, 1, 65);
  t.On(470, 1, 71).Off(10, 1, 72).Off(0, 1, 50).Off(0, 1, 57).Off(0, 1, 65);
  t.Off(470, 1, 71);
  const Imported r = Import(smfbuild::File(0, 480, {t}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.notes, (std::vector<Note>{{72, 0, 15}, {71, 16, 24}}));
  EXPECT_EQ(r.report.overlaps, 3 + 3);
}

// Eight 32nds, then a quarter, at 8 file ticks a quarter: each next note one file tick
// after the one before.
std::string ThirtySecondsRun() {
  Track t;
  for (int i = 0; i < 8; ++i) t.Note(0, 1, 60 + i, 1);
  t.Note(0, 1, 72, 8);
  return smfbuild::File(0, 8, {t});
}

TEST(MelodyLine, ARunOf32ndsKeepsItsPlaceAndEveryNoteEnds) {
  // The fault: no note-off between notes one tick apart, up to 21 notes sounding.
  const Imported r = Import(ThirtySecondsRun());
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<Note> expected;
  for (int i = 0; i < 8; ++i) expected.push_back({60 + i, i, i + 1});
  expected.push_back({72, 8, 16});
  EXPECT_EQ(r.notes, expected);
  EXPECT_EQ(r.report.moved, 0);

  // Where the notation counts sixteenths, the notes on them stay and the others are
  // left out; nothing moves later.
  MelodyImportSettings doremi;
  doremi.phoneType = notation::kDoremi;
  const Imported d = Import(ThirtySecondsRun(), doremi);
  EXPECT_EQ(d.notes, (std::vector<Note>{{60, 0, 1}, {62, 2, 3}, {64, 4, 5}, {66, 6, 7},
                                        {72, 8, 16}}));
  EXPECT_EQ(d.report.overlaps, 4);
}

TEST(MelodyLine, AGraceNoteBeforeAChordStepsBackToTheTickBefore) {
  // At 32 ticks a quarter a target tick is 4 file ticks: the grace note (2.5) and the
  // chord (3.25) round onto tick 3. The fault: the grace note kept it and the chord's
  // top was lost.
  Track t;
  t.Note(0, 1, 60, 8).Note(2, 1, 70, 2).On(1, 1, 71).On(0, 1, 76).Off(19, 1, 71)
      .Off(0, 1, 76).Note(0, 1, 72, 32);
  const Imported r = Import(smfbuild::File(0, 32, {t}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.notes, (std::vector<Note>{{60, 0, 1}, {70, 2, 3}, {76, 3, 7}, {72, 8, 16}}));
  EXPECT_EQ(r.report.overlaps, 1);
  EXPECT_EQ(r.report.moved, 2);
  EXPECT_DOUBLE_EQ(r.report.movedBy, 0.25);
}

TEST(MelodyLine, TripletsAreRoundedEachOnItsOwnAndCounted) {
  // Eighth triplets, then sixteenth triplets, at 96 ticks a quarter; Do-Re-Mi text
  // counts whole sixteenths of 2 ticks.
  Track t;
  for (int note : {60, 62, 64}) t.Note(0, 1, note, 32);
  for (int note : {65, 67, 69}) t.Note(0, 1, note, 16);
  t.Note(0, 1, 72, 96);
  MelodyImportSettings doremi;
  doremi.phoneType = notation::kDoremi;
  const Imported r = Import(smfbuild::File(0, 96, {t}), doremi);
  // 0, 2.67, 5.33 | 8, 9.33, 10.67 | 12: 67 and 69 round onto one tick, 67 keeps it.
  EXPECT_EQ(r.notes, (std::vector<Note>{{60, 0, 1}, {62, 2, 5}, {64, 6, 7}, {65, 8, 9},
                                        {67, 10, 11}, {72, 12, 20}}));
  EXPECT_EQ(r.report.overlaps, 1);
  EXPECT_EQ(r.report.moved, 3);
  EXPECT_DOUBLE_EQ(r.report.movedBy, 1.0 / 3.0);
}

TEST(MelodyLine, ALongTuneInSixteenthsDoesNotDrift) {
  // 3 and 5 32nds by turns, 300 times: onsets on 32nds that the text cannot hold. The
  // fault: every length rounded down on its own, the text fell behind a sixteenth for
  // every two notes.
  Track t;
  for (int i = 0; i < 300; ++i) t.Note(0, 1, 60 + (i % 2) * 7, i % 2 ? 60 : 36);
  const std::string file = smfbuild::File(0, 96, {t});  // a 32nd is 12 ticks
  MelodyImportSettings doremi;
  doremi.phoneType = notation::kDoremi;
  formats::SmfSong song;
  std::string error;
  ASSERT_TRUE(formats::ReadSmf(file, song, error));
  std::array<NoteEvent, kEventCapacity> events{};
  int count = 0;
  MelodyImportReport report;
  ASSERT_TRUE(formats::ImportMelody(song, doremi, EventBuffer{events.data(), &count}, report,
                                    error));
  const std::string text = notation::RenderDoremi(events.data(), count);
  int read = 0;
  const int readTicks = notation::ParseDoremi(text, 0, EventBuffer{events.data(), &read}, {});
  ASSERT_EQ(readTicks, 2);
  ASSERT_EQ(read, 2 * 300);
  for (int i = 0; i < 300; ++i) {
    // One tick is a 32nd: note i starts 8 ticks a pair, and 3 more for the second.
    const int exact = 8 * (i / 2) + 3 * (i % 2);
    EXPECT_LE(std::abs(events[2 * i].tick - exact), 1) << "note " << i;
  }
}

TEST(MelodyLine, NotationGridTicks) {
  EXPECT_EQ(formats::NotationGridTicks(notation::kDoremi), 2);
  EXPECT_EQ(formats::NotationGridTicks(notation::kP206), 1);
  EXPECT_EQ(formats::NotationGridTicks(notation::kP207), 2);
  EXPECT_EQ(formats::NotationGridTicks(notation::kTSeries), 2);
  EXPECT_EQ(formats::NotationGridTicks(-1), 1);
}

TEST(MelodyLine, NearestProgramTempo) {
  struct Case { std::uint32_t us; int tempo; };
  for (const Case& c : {Case{500000, 120}, Case{1000000, 65}, Case{250000, 200},
                        Case{100000, 200}, Case{480000, 125}, Case{800000, 75}}) {
    EXPECT_EQ(formats::NearestProgramTempo(c.us), c.tempo) << c.us;
  }
}

}  // namespace
