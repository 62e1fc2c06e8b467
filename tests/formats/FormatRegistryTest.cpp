// The format table as Import/Export and the converter see it: the dialog filters and
// suffixes, the tempo and title a MIDI file gives, and the MIDI file export writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/SmfReader.h"
#include "formats/SmfWriter.h"
#include "formats/registry/FormatRegistry.h"
#include "formats/registry/Titles.h"
#include "notation/EventBuffer.h"
#include "tests/formats/SmfBuilder.h"

namespace {

const std::string kSjisMelody = "\x83\x81\x83\x8D\x83\x66\x83\x42";  // メロディ in Shift_JIS
const std::string kUtf8Melody = "\xE3\x83\xA1\xE3\x83\xAD\xE3\x83\x87\xE3\x82\xA3";  // メロディ

// Each filter is a run of label and pattern pairs joined by '|' and closed by an empty pair, so it
// ends in "||". The import filter opens with one entry that covers every import suffix.
TEST(FormatRegistry, DialogFiltersAndSuffixesComeFromTheRows) {
  EXPECT_EQ(formats::ImportDialogFilter(),
            "MIDI/RTTTL(*.mid;*.midi;*.rtttl;*.txt)|*.mid;*.midi;*.rtttl;*.txt|"
            "MIDI(*.mid;*.midi)|*.mid;*.midi|RTTTL(*.rtttl;*.txt)|*.rtttl;*.txt||");
  EXPECT_EQ(formats::ExportDialogFilter(),
            "MIDI(*.mid)|*.mid|RTTTL(*.rtttl)|*.rtttl|WAV(*.wav)|*.wav|FLAC(*.flac)|*.flac|"
            "Ogg Vorbis(*.ogg)|*.ogg||");
  EXPECT_EQ(formats::ExportSuffixes(), ".mid .rtttl .wav .flac .ogg");

  // What a file is imported as: its first bytes win over its suffix; text otherwise.
  struct Case { const char* suffix; std::string start; const char* word; };
  // A start of "MThd" makes an "rtttl" file read as MIDI. "MID" with no bytes shows that suffixes
  // match in any case. "xyz" and the empty suffix fall back to RTTTL text.
  for (const Case& c : {Case{"rtttl", "MThd", "mid"}, Case{"MID", "", "mid"},
                        Case{"midi", "x", "mid"}, Case{"txt", "Tune:", "rtttl"},
                        Case{"xyz", "Tune:", "rtttl"}, Case{"", "", "rtttl"}}) {
    const formats::FormatInfo* row = formats::ImportFormatOf(c.suffix, c.start);
    ASSERT_NE(row, nullptr) << c.suffix;
    EXPECT_EQ(row->word, c.word) << c.suffix;
  }
  struct Out { const char* suffix; const char* word; };
  // Export lookup also ignores case and maps "txt" to rtttl. Unlike import, it has no fallback:
  // "xyz" gives nullptr.
  for (const Out& c : {Out{"MIDI", "mid"}, Out{"txt", "rtttl"}, Out{"Ogg", "ogg"}}) {
    ASSERT_NE(formats::ExportFormatOf(c.suffix), nullptr) << c.suffix;
    EXPECT_EQ(formats::ExportFormatOf(c.suffix)->word, c.word);
  }
  EXPECT_EQ(formats::ExportFormatOf("xyz"), nullptr);
}

TEST(FormatRegistry, TitlesFromNamesAreCp932WithinTheLimit) {
  struct Case { std::string name; std::string title; const char* fault; };
  // The UTF-8 case expects the Shift_JIS bytes, so TitleFromName converts what it can and drops
  // what CP932 cannot hold.
  const Case cases[] = {
      {kSjisMelody, kSjisMelody, "a Shift_JIS name, the usual case, came out empty"},
      {kUtf8Melody, kSjisMelody, "a UTF-8 name was kept as UTF-8 bytes in a CP932 title"},
      {"\xF0\x9F\x8E\xB5", "", "an emoji, which CP932 cannot hold, became garbage"},
      {"caf\xE9", "", "Latin-1, neither UTF-8 nor CP932, became a broken character"},
      {"Song\r\n2", "Song", "a line break would end the melody file's title line"},
      {"A\tB", "AB", "a tab was kept in the title line"},
      {std::string(120, 'a'), std::string(100, 'a'), "a long name passed the 100 bytes"},
      {std::string(99, 'a') + kSjisMelody, std::string(99, 'a'),
       "the cut split a double-byte character"},
  };
  for (const Case& c : cases) EXPECT_EQ(formats::TitleFromName(c.name), c.title) << c.fault;
}

// A MIDI file read through its row as the program's Import reads it.
formats::ImportedMelody ImportMidi(const std::string& bytes) {
  formats::ImportedMelody m;
  formats::ImportProblem problem;
  formats::ImportRequest request;
  request.phoneType = 0;  // Do-Re-Mi: 2 ticks per sixteenth
  // The "mid" row's read callback parses the bytes; on failure its message is printed, and m is
  // still returned with whatever read left in it.
  EXPECT_TRUE(formats::FindFormat("mid")->read(bytes, request, m, problem)) << problem.message;
  return m;
}

TEST(FormatRegistry, MidiImportKeepsTheTempoAndTheTrackName) {
  struct Case { std::uint32_t us; std::string name; double bpm; int tempo; std::string title; const char* fault; };
  const Case cases[] = {
      {1000000, kSjisMelody, 60, 60, kSjisMelody, "a slow piece played at 120"},
      {428571, kUtf8Melody, 60.0e6 / 428571, 140, kSjisMelody, "140 bpm read as 120"},
      // The program's own export at tempo 120 (62 ms ticks): 121 would play 61 ms ticks.
      {496000, "Ring", 60.0e6 / 496000, 120, "Ring", "its own files came back a tempo faster"},
  };
  for (const Case& c : cases) {
    const formats::ImportedMelody m = ImportMidi(smfbuild::NamedMelody(c.us, c.name));
    EXPECT_EQ(m.count, 6) << c.fault;
    // beatsPerMinute keeps the exact 60e6 / us value, about 120.97 for 496000, while tempo holds
    // the program's whole-number tempo.
    EXPECT_DOUBLE_EQ(m.beatsPerMinute, c.bpm) << c.fault;
    EXPECT_EQ(m.tempo, c.tempo) << c.fault;
    EXPECT_EQ(m.title, c.title) << c.fault;
  }
  // Without a name of its own, the melody track takes the song's, on the first track.
  smfbuild::Track first, melody;
  // In this format 1 file at 96 ticks a quarter, the first track holds only the name and tempo,
  // and the melody track is unnamed.
  first.Name(0, "Song").Tempo(0, 500000);
  melody.Note(0, 1, 60, 96);
  EXPECT_EQ(ImportMidi(smfbuild::File(1, 96, {first, melody})).title, "Song");
}

TEST(FormatRegistry, EveryProgramTempoComesBackFromItsOwnMidiFile) {
  // For both resolutions and each listed tempo, the forward conversion must succeed and
  // TempoOfQuarter must give back exactly the same tempo.
  for (int ticksPerSixteenth : {1, 2}) {
    for (int tempo : {65, 75, 100, 120, 125, 150, 200}) {
      std::uint32_t us = 0;
      ASSERT_TRUE(formats::MicrosecondsPerQuarter(ticksPerSixteenth, tempo, us));
      EXPECT_EQ(formats::TempoOfQuarter(ticksPerSixteenth, us), tempo) << ticksPerSixteenth;
    }
  }
}

// Note compares only pitch and start and end ticks, so the defaulted == lets EXPECT_EQ compare
// whole vectors.
struct Note {
  int note;
  std::int64_t start, end;
  bool operator==(const Note&) const = default;
};

// Parses into the caller's song, whose track names the caller checks afterwards, and flattens its
// notes in reader order. A read failure fails the expectation but still returns what song holds.
std::vector<Note> NotesOf(const std::string& midi, formats::SmfSong& song) {
  std::string error;
  EXPECT_TRUE(formats::ReadSmf(midi, song, error)) << error;
  std::vector<Note> notes;
  for (const auto& n : song.notes) notes.push_back({n.note, n.start, n.end});
  return notes;
}

TEST(SmfWriter, HoldsEachNoteForItsWrittenLengthAndNamesTheTrack) {
  struct Case {
    std::vector<NoteEvent> events;
    std::vector<Note> notes;
    const char* fault;
  };
  const Case cases[] = {
      {{{0x90, 60, 100, 0}, {0x90, 60, 0, 1}, {0x90, 62, 100, 4}, {0x90, 62, 0, 5}},
       {{60, 0, 4}, {62, 4, 8}},
       "recorded notes sounded for one tick each"},
      {{{0x90, 60, 100, 0}, {0x90, 60, 0, 1}, {0x90, 60, 100, 2}, {0x90, 60, 0, 3}},
       {{60, 0, 2}, {60, 2, 6}},
       "a repeated note's end cut the note after it"},
      {{{0x90, 67, 100, 0}, {0x90, 67, 0, 7}, {0x90, 72, 100, 8}, {0x90, 72, 0, 40}},
       {{67, 0, 8}, {72, 8, 40}},
       "a long last note was cut to 4 ticks"},
      {{{0x90, 64, 100, 10}}, {{64, 10, 14}}, "a note without a note-off never ended"},
  };
  for (const Case& c : cases) {
    formats::SmfReport report;
    // The call writes at 2 ticks a sixteenth and tempo 120, with the Shift_JIS name as the track
    // name. Traced: a note-off one tick after its note-on stretches the note to the next onset, so
    // 60 lasts 0..4. A final note of that kind gets 4 ticks, so 62 lasts 4..8, and a note with no
    // note-off gets 10..14.
    const std::string midi = formats::WriteStandardMidiFile(
        c.events.data(), int(c.events.size()), 2, 120, 0, report, kSjisMelody);
    formats::SmfSong song;
    EXPECT_EQ(NotesOf(midi, song), c.notes) << c.fault;
    ASSERT_EQ(song.trackNames.size(), 1u);
    EXPECT_EQ(song.trackNames[0], kSjisMelody) << c.fault;
    // The written track name passes through TitleFromName unchanged.
    EXPECT_EQ(formats::TitleFromName(song.trackNames[0]), kSjisMelody);
  }
}

TEST(SmfWriter, AMelodyWithItsOwnLengthsKeepsThemAndNoNoteOverlapsOrSoundsOn) {
  struct Case {
    std::vector<NoteEvent> events;
    std::vector<Note> notes;
    const char* fault;
  };
  const Case cases[] = {
      // Read from RTTTL or MIDI: a rest, then a note ended a tick before the next.
      {{{0x90, 60, 100, 0}, {0x90, 60, 0, 6}, {0x90, 62, 100, 8}, {0x90, 62, 0, 15},
        {0x90, 64, 100, 16}, {0x90, 64, 0, 24}},
       {{60, 0, 6}, {62, 8, 16}, {64, 16, 24}},
       "a rest was filled, or a note joined to the next was cut a tick short"},
      {{{0x90, 60, 100, 0}, {0x91, 62, 100, 2}, {0x91, 62, 0, 3}},
       {{60, 0, 5}, {62, 2, 3}},
       "a note on another channel ended the first, or the note never ended"},
      {{{0x90, 60, 100, 0}, {0x90, 62, 100, 1}, {0x90, 60, 0, 2}, {0x90, 62, 0, 3}},
       {{60, 0, 1}, {62, 1, 5}},
       "a note-off after the next note-on left two notes sounding together"},
      {{{0x90, 60, 100, 0}, {0x90, 64, 100, 0}, {0x90, 60, 0, 1}, {0x90, 64, 0, 1},
        {0x90, 67, 100, 4}, {0x90, 67, 0, 5}},
       {{60, 0, 4}, {64, 0, 4}, {67, 4, 8}},
       "notes on one tick ended before they began"},
  };
  for (const Case& c : cases) {
    formats::SmfReport report;
    const std::string midi = formats::WriteStandardMidiFile(
        c.events.data(), int(c.events.size()), 2, 120, 0, report);
    EXPECT_EQ(report.notReached, 0) << c.fault;
    formats::SmfSong song;
    std::vector<Note> notes = NotesOf(midi, song);
    // Sorting by start, then pitch, gives a fixed order for notes on one tick, which the chord
    // case expects as 60 before 64.
    std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
      return a.start != b.start ? a.start < b.start : a.note < b.note;
    });
    EXPECT_EQ(notes, c.notes) << c.fault;
  }
}

}  // namespace
