// Reading Standard MIDI Files: the events a file may hold and the files it may not be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/formats/SmfBuilder.h"
#include "formats/SmfReader.h"

namespace {

using formats::ReadSmf;
using formats::SmfSong;
using smfbuild::Track;

// A format-1 song: a tempo track, a melody written with running status, note-offs of
// both kinds, a SysEx and a track name between the notes, a bass line and drums.
std::string FourTrackSong() {
  Track tempo;
  // The second tempo's delta of 384 puts it at tick 384, four quarters at 96 ticks per quarter.
  tempo.Tempo(0, 600000).Tempo(384, 400000);
  Track melody(true);
  // Name(0) writes the name "AB". The SysEx clears the running status, so the note-on after it
  // writes 0x90 again. Off(..., false) writes a real 0x80 note-off, so the next note-on must also
  // repeat its status. The note spans come to 0–96, 96–192 and 192–384.
  melody.Name(0).On(0, 1, 72).Off(96, 1, 72).SysEx(0).On(0, 1, 74).Off(96, 1, 74, false)
      .On(0, 1, 76).Off(192, 1, 76);
  Track bass(true);
  bass.Note(0, 2, 36, 384);
  Track drums(true);
  // Each note starts where the one before ends, so the eight hi-hats cover 0–48, 48–96 and so on
  // up to 384. Under running status, only the first 0x99 status byte is written.
  for (int i = 0; i < 8; ++i) drums.Note(0, 10, 42, 48);
  // Track numbers in the expectations count from 1, so the tempo track is track 1 and the drums
  // are track 4.
  return smfbuild::File(1, 96, {tempo, melody, bass, drums});
}

TEST(SmfReader, ReadsEveryTrackWithRunningStatusMetaAndSysEx) {
  SmfSong song;
  std::string error;
  ASSERT_TRUE(ReadSmf(FourTrackSong(), song, error)) << error;
  EXPECT_EQ(song.format, 1);
  EXPECT_EQ(song.trackCount, 4);
  EXPECT_EQ(song.ticksPerQuarter, 96);
  ASSERT_EQ(song.tempos.size(), 2u);
  EXPECT_EQ(song.firstTempo(), 600000u);
  EXPECT_EQ(song.tempos[1].tick, 384);
  // There is one entry per track, and a track without a name meta event gets an empty string.
  EXPECT_EQ(song.trackNames, (std::vector<std::string>{"", "AB", "", ""}));
  ASSERT_EQ(song.notes.size(), 3u + 1u + 8u);
  struct Expect { int track, channel, note; std::int64_t start, end; };
  // Notes are expected ordered by track, then by start. Only the first two drum notes are checked.
  const Expect expected[] = {{2, 1, 72, 0, 96}, {2, 1, 74, 96, 192}, {2, 1, 76, 192, 384},
                             {3, 2, 36, 0, 384}, {4, 10, 42, 0, 48}, {4, 10, 42, 48, 96}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& n = song.notes[i];
    const Expect& e = expected[i];
    EXPECT_EQ(n.track, e.track) << i;
    EXPECT_EQ(n.channel, e.channel) << i;
    EXPECT_EQ(n.note, e.note) << i;
    EXPECT_EQ(n.start, e.start) << i;
    EXPECT_EQ(n.end, e.end) << i;
  }
}

TEST(SmfReader, KeepsProgramChangesAndInstrumentNames) {
  // Program changes carry one data byte, also under running status.
  Track a(true);
  // The instrument meta event clears the running status, so the first program change writes 0xC0.
  // Program 74 follows a note, so it writes 0xC0 again, and program 75 then omits it. Both land at
  // tick 96, where the note ends.
  a.Instrument(0, "Flute").Program(0, 1, 73).Note(0, 1, 72, 96).Program(0, 1, 74)
      .Program(0, 1, 75).Instrument(0, "Later");
  Track b;
  b.Program(10, 5, 0).Note(0, 5, 40, 10);
  SmfSong song;
  std::string error;
  ASSERT_TRUE(ReadSmf(smfbuild::File(1, 96, {a, b}), song, error)) << error;
  ASSERT_EQ(song.programs.size(), 4u);
  struct Expect { int track, channel; std::int64_t tick; int program; };
  const Expect expected[] = {{1, 1, 0, 73}, {1, 1, 96, 74}, {1, 1, 96, 75}, {2, 5, 10, 0}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(song.programs[i].track, expected[i].track) << i;
    EXPECT_EQ(song.programs[i].channel, expected[i].channel) << i;
    EXPECT_EQ(song.programs[i].tick, expected[i].tick) << i;
    EXPECT_EQ(song.programs[i].program, expected[i].program) << i;
  }
  // "Later" does not replace the track's first instrument name, and track 2 has no name.
  EXPECT_EQ(song.instrumentNames, (std::vector<std::string>{"Flute", ""}));
  ASSERT_EQ(song.notes.size(), 2u);
  EXPECT_EQ(song.notes[1].note, 40);
}

TEST(SmfReader, ReadsSmpteDivisionAndEndsOpenNotesAtTheTrackEnd) {
  Track t;
  // Two note-ons of note 60 overlap at ticks 0 and 10, one off comes at 20, and note 62 starts at
  // 25. End-of-track follows with delta 0, so the track ends at tick 25.
  t.On(0, 1, 60).On(10, 1, 60).Off(10, 1, 60).On(5, 1, 62);
  SmfSong song;
  std::string error;
  // -25 frames per second, 40 ticks per frame.
  ASSERT_TRUE(ReadSmf(smfbuild::File(0, 0xE728, {t}), song, error)) << error;
  EXPECT_TRUE(song.smpte());
  EXPECT_DOUBLE_EQ(song.framesPerSecond, 25.0);
  EXPECT_EQ(song.ticksPerFrame, 40);
  // With no tempo event in the file, the reader reports 500000 µs per quarter.
  EXPECT_EQ(song.firstTempo(), 500000u);
  ASSERT_EQ(song.notes.size(), 3u);
  EXPECT_EQ(song.notes[0].end, 20);  // the first off ends the earliest of two same notes
  EXPECT_EQ(song.notes[1].end, 25);  // never ended: runs to the end of the track
  EXPECT_EQ(song.notes[2].end, 25);
}

TEST(SmfReader, RefusesWhatItCannotReadWithAMessage) {
  const std::string good = smfbuild::File(0, 96, {Track().Note(0, 1, 60, 10)});
  // 0x3C is below 0x80, so Event writes it as it stands. The track therefore opens with a data
  // byte and no status before it.
  std::string dataWithoutStatus = smfbuild::File(0, 96, {Track().Event(0, {0x3C, 0x40})});
  std::string longVarLen = good;
  longVarLen.replace(22, 1, "\xFF\xFF\xFF\xFF\x7F");  // a delta of five bytes
  // The header takes 14 bytes and "MTrk" takes 4, so the track length sits at offset 18 and the
  // body starts at 22. Byte 22 is the one-byte delta of the first note-on. Replacing it adds 4
  // bytes, so the length grows by 4.
  longVarLen.replace(18, 4, Track::U32(good.size() - 22 + 4));
  struct Case { const char* name; std::string bytes; const char* says; };
  const Case cases[] = {
      {"empty", "", "not a Standard MIDI File"},
      {"text", "name:d=4,o=6,b=63:c", "not a Standard MIDI File"},
      {"format 2", smfbuild::File(2, 96, {Track()}), "format 2"},
      {"no track", good.substr(0, 14), "no track"},
      {"chunk cut short", good.substr(0, good.size() - 1), "runs past the end of the file"},
      {"header longer than the file", "MThd" + Track::U32(100) + good.substr(8, 6), "header"},
      {"division 0", smfbuild::File(0, 0, {Track()}), "division"},
      {"data byte first", dataWithoutStatus, "data byte"},
      {"delta of five bytes", longVarLen, "event time"},
      {"meta past the end", smfbuild::File(0, 96, {Track().Event(0, {0xFF, 0x01, 0x7F, 'a'})}),
       "meta event"},
      {"sysex past the end", smfbuild::File(0, 96, {Track().Event(0, {0xF0, 0x40, 0x01})}),
       "system exclusive"},
      {"system message", smfbuild::File(0, 96, {Track().Event(0, {0xF8})}), "no place"},
      {"note cut short", good.substr(0, 14) + "MTrk" + Track::U32(3) + std::string("\x00\x90\x3C", 3),
       "ends inside an event"},
  };
  Track million(true);
  // This writes one more note-on than kMaxSmfNotes. None of them is ended.
  for (std::size_t i = 0; i <= formats::kMaxSmfNotes; ++i) million.On(0, 1, 60);
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"too many notes", smfbuild::File(0, 96, {million}), "more than 1000000 notes"});
  for (const Case& c : all) {
    SmfSong song;
    std::string error;
    EXPECT_FALSE(ReadSmf(c.bytes, song, error)) << c.name;
    // Each error must contain the phrase given for its case.
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
