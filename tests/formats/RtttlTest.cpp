// RTTTL read into the event buffer and written from it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "notation/EventBuffer.h"
#include "notation/Notation.h"
#include "notation/NoteEvent.h"
#include "notation/PhoneTypes.h"
#include "formats/MelodyLine.h"
#include "formats/Rtttl.h"

namespace {

using formats::RtttlNote;

struct Buffer {
  std::array<NoteEvent, kEventCapacity> events{};
  int count = 0;
  EventBuffer view() { return EventBuffer{events.data(), &count}; }
};

// Notes as "note/length" words, pauses as "p/length"; lengths in 64ths of a whole.
std::string Describe(const std::vector<RtttlNote>& notes) {
  std::string s;
  for (const RtttlNote& n : notes) {
    if (!s.empty()) s += ' ';
    s += (n.note < 0 ? std::string("p") : std::to_string(n.note)) + "/" + std::to_string(n.length);
  }
  return s;
}

// "on-off" tick pairs and the notes of a buffer.
std::string DescribeBuffer(const Buffer& b) {
  std::string s;
  for (int i = 0; i + 1 < b.count; i += 2) {
    if (!s.empty()) s += ' ';
    s += std::to_string(b.events[i].note) + "@" + std::to_string(b.events[i].tick) + "-" +
         std::to_string(b.events[i + 1].tick);
  }
  return s;
}

std::string Write(const Buffer& b, int ticksPerSixteenth, int bpm = 63) {
  formats::RtttlWriteReport report;
  return formats::WriteRtttl(b.events.data(), b.count, ticksPerSixteenth, "t", bpm, report);
}

struct ReadCase {
  const char* text;
  int bpm;
  const char* notes;
};

TEST(Rtttl, ReadsNotesWithTheirDefaults) {
  const ReadCase cases[] = {
      // Standard defaults d=4, o=6, b=63; c6 is note 84, a quarter 16 64ths.
      {"a::c,d", 63, "84/16 86/16"},
      {"a:d=4,o=6,b=63:c", 63, "84/16"},
      {"", 0, nullptr},
      // Each given default, in any order and case, with blanks around the parts.
      {"a: O=4 , b = 200,D=8 :\r\n e , 4f7", 200, "64/8 101/16"},
      // Every duration, and the dot before or after the octave.
      {"a:d=4,o=5,b=63:1c,2c,4c,8c,16c,32c", 63, "72/64 72/32 72/16 72/8 72/4 72/2"},
      {"a::1c.,32c.,8e.5,8e5.,c.", 63, "84/96 84/3 76/12 76/12 84/24"},
      // Sharps, "h" for b, octaves 4 to 7 from c4 = 60 to b7 = 107.
      {"a::c#4,d#5,f#,g#7,a#,h,b7,B4", 63, "61/16 75/16 90/16 104/16 94/16 95/16 107/16 71/16"},
      // Pauses take the duration and dot of a note.
      {"a:d=8:p,2p.,c,p", 63, "p/8 p/48 84/8 p/8"},
      // No notes at all.
      {"name:d=4,o=6,b=63:", 63, ""},
      {"name:: \n", 63, ""},
      // The loop count and the style of extended files, and the ';' many files end
      // with, were refused.
      {"a:d=8,l=15,s=N,o=4:c;", 63, "60/8"},
      {"a:L = 0 ,S=c, b=90 :c , p ; \r\n", 90, "84/16 p/16"},
      {"a:s=s:;", 63, ""},
  };
  for (const ReadCase& c : cases) {
    if (!c.notes) continue;
    SCOPED_TRACE(c.text);
    formats::RtttlSong song;
    formats::RtttlError error;
    ASSERT_TRUE(formats::ParseRtttl(c.text, song, error)) << error.offset << " " << error.message;
    EXPECT_EQ(song.beatsPerMinute, c.bpm);
    EXPECT_EQ(Describe(song.notes), c.notes);
  }
}

TEST(Rtttl, NamesTheByteWhereMalformedTextGoesWrong) {
  const struct {
    const char* text;
    std::size_t offset;
    const char* message;
  } cases[] = {
      {"no colon", 8, "the name ends without ':'"},
      {"a:d=4,o=6", 9, "',' or ':' must follow a setting"},
      {"a:d=4,", 6, "the settings end without ':'"},
      {"a:x=4:c", 2, "a setting must be d=, o= or b="},
      {"a:d4:c", 3, "'=' must follow d"},
      {"a:d=:c", 4, "a number must follow d="},
      {"a:d=3:c", 4, "d= must be 1, 2, 4, 8, 16 or 32"},
      {"a:o=8:c", 4, "o= must be 4, 5, 6 or 7"},
      {"a:o=3:c", 4, "o= must be 4, 5, 6 or 7"},
      {"a:b=0:c", 4, "b= must be 1 to 999"},
      {"a:b=1000:c", 4, "b= must be 1 to 999"},
      {"a:d=4 o=6:c", 6, "',' or ':' must follow a setting"},
      {"abc::c,64d", 7, "a duration must be 1, 2, 4, 8, 16 or 32"},
      {"abc::c,x", 7, "a note must be a to g, h or p"},
      {"abc::c,8", 8, "a note must be a to g, h or p"},
      {"abc::c,d8", 8, "an octave must be 4, 5, 6 or 7"},
      {"abc::c,d99999999999", 8, "an octave must be 4, 5, 6 or 7"},
      {"abc::p#", 6, "a pause cannot be sharp"},
      {"abc::p5", 6, "a pause has no octave"},
      {"abc::c d", 7, "',' must stand between notes"},
      {"abc::c..", 7, "',' must stand between notes"},
      {"abc::c,d,", 9, "a note must follow ','"},
      {"abc::c,,d", 7, "a note must be a to g, h or p"},
      {"a:s=x:c", 4, "s= must be n, c or s"},
      {"a:l=:c", 4, "a number must follow l="},
      {"a::c;d", 5, "nothing may follow the closing ';'"},
      {"a::c,;", 5, "a note must be a to g, h or p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    formats::RtttlSong song;
    formats::RtttlError error;
    EXPECT_FALSE(formats::ParseRtttl(c.text, song, error));
    EXPECT_EQ(error.offset, c.offset);
    EXPECT_EQ(error.message, c.message);
  }
}

// A note-on stands where the note starts and its note-off where it ends; with no pause
// before the next note, one tick before that note, or on its tick when the next note
// starts one tick after. A pause only moves the next note.
TEST(Rtttl, StoresNotesAsPairsOnTheTicksOfTheTimeBase) {
  const struct {
    const char* text;
    int ticksPerSixteenth;
    int transpose;
    const char* buffer;
  } cases[] = {
      {"a:o=4:c,d", 2, 0, "60@0-7 62@8-16"},
      {"a:o=4:c,p,8d,2p,e", 2, 0, "60@0-8 62@16-20 64@36-44"},
      {"a:o=4:p,c", 2, 0, "60@8-16"},
      // Notes of one tick keep their place (the fault: each pushed the next a tick
      // on); a note-off shares the tick of the note-on after it.
      {"a:o=4:8c,16d,16e,8f", 1, 0, "60@0-1 62@2-3 64@3-4 65@4-6"},
      {"a:o=4:16c,16d,16e,2f,c", 1, 0, "60@0-1 62@1-2 64@2-3 65@3-10 60@11-15"},
      {"a:o=4:32c,32d,16e.,32f,8g", 2, 0, "60@0-1 62@1-2 64@2-4 65@5-6 67@6-10"},
      {"a:o=4:c,d", 2, -12, "48@0-7 50@8-16"},
      {"a:o=4:1c.,c", 2, 0, "60@0-47 60@48-56"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    formats::RtttlSong song;
    formats::RtttlError error;
    ASSERT_TRUE(formats::ParseRtttl(c.text, song, error));
    Buffer b;
    b.count = 7;  // what was there before is replaced
    const auto report = formats::AppendRtttlSong(song, b.view(), c.ticksPerSixteenth, 90,
                                                 c.transpose);
    EXPECT_EQ(DescribeBuffer(b), c.buffer);
    EXPECT_EQ(report.appended * 2, b.count);
    EXPECT_TRUE(EveryNoteEnds(b.events.data(), b.count));
    for (int i = 0; i < b.count; ++i) {
      EXPECT_EQ(b.events[i].status, 0x90);
      EXPECT_EQ(b.events[i].velocity, i % 2 == 0 ? 90 : 0);
    }
  }
}

TEST(Rtttl, CountsNotesBeyondTheBufferAndPausesAfterTheLastNote) {
  std::string text = "a::";
  for (int i = 0; i < 1005; ++i) text += "c,p,";
  text += "d,p,p";
  formats::RtttlSong song;
  formats::RtttlError error;
  ASSERT_TRUE(formats::ParseRtttl(text, song, error));
  Buffer b;
  const auto report = formats::AppendRtttlSong(song, b.view(), 2, 100, 0);
  EXPECT_EQ(b.count, kEventCapacity);
  EXPECT_EQ(report.appended, 1000);
  EXPECT_EQ(report.dropped, 6);
  EXPECT_EQ(report.trailingPauses, 2);
}

TEST(Rtttl, StopsAtTheLastNoteWhoseTicksFitIn16Bits) {
  // A quarter c at tick 0, then `wholes` dotted whole pauses and the tail; the note
  // after the pauses starts at tick 65534, 65535 or 65530 of its resolution.
  const struct {
    int wholes;
    const char* tail;
    int ticksPerSixteenth;
    const char* buffer;
    int pastLastTick;
  } cases[] = {
      {2730, "2p,8p,c,d,e", 1, "72@0-4 72@65534-65535", 2},
      // No tick left for the note-off: the note goes too.
      {2730, "2p,8p,16p,c,d", 1, "72@0-4", 2},
      // A note that starts in time ends at the last tick.
      {2730, "4p,8p,1c,d", 1, "72@0-4 72@65530-65535", 1},
      {1365, "8p.,c,d", 2, "72@0-8 72@65534-65535", 1},
      // The same text at twice the resolution passes the end long before.
      {2730, "2p,8p,c,d,e", 2, "72@0-8", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buffer);
    std::string text = "t:d=4,o=5,b=63:c,";
    for (int i = 0; i < c.wholes; ++i) text += "1p.,";
    text += c.tail;
    formats::RtttlSong song;
    formats::RtttlError error;
    ASSERT_TRUE(formats::ParseRtttl(text, song, error)) << error.message;
    Buffer b;
    const auto report = formats::AppendRtttlSong(song, b.view(), c.ticksPerSixteenth, 100, 0);
    EXPECT_EQ(DescribeBuffer(b), c.buffer);
    EXPECT_EQ(report.appended * 2, b.count);
    EXPECT_EQ(report.pastLastTick, c.pastLastTick);
    EXPECT_EQ(report.dropped, 0);
  }
}

TEST(Rtttl, ALongRunOf32ndsEndsOnTime) {
  // 400 32nds and a quarter. The fault: each 32nd pushed the next one tick on, and the
  // tune ended 400 ticks late.
  std::string text = "a:d=32,o=5:";
  for (int i = 0; i < 400; ++i) text += "c,d,"[2 * (i % 2)] + std::string(",");
  text += "4e";
  formats::RtttlSong song;
  formats::RtttlError error;
  ASSERT_TRUE(formats::ParseRtttl(text, song, error)) << error.message;
  Buffer b;
  const auto report = formats::AppendRtttlSong(song, b.view(), 2, 100, 0);
  ASSERT_EQ(report.appended, 401);
  EXPECT_TRUE(EveryNoteEnds(b.events.data(), b.count));
  for (int i = 0; i < 400; ++i) ASSERT_EQ(b.events[2 * i].tick, i) << "note " << i;
  EXPECT_EQ(b.events[800].tick, 400);
  EXPECT_EQ(b.events[801].tick, 408);
  EXPECT_EQ(report.moved, 0);
}

TEST(Rtttl, OnACoarserGridEachNoteIsRoundedOnItsOwn) {
  struct Case {
    const char* text;
    const char* buffer;
    int tooClose, moved;
    double movedBy;
  };
  // Read for a notation of whole sixteenths (2 ticks). The fault: lengths rounded one
  // by one, so that the text drifted from the tune.
  const Case cases[] = {
      // A 32nd after a dotted sixteenth rounds onto the next note's tick and steps
      // back to the free tick before it; the last one, with nothing after it, moves on.
      {"a:d=16,o=5:c.,32d,e.,32f", "72@0-1 74@2-3 76@4-7 77@8-9", 0, 2, 0.5},
      // A run of 32nds has no free tick: the notes on sixteenths stay.
      {"a:d=32,o=5:c,d,e,f,4g", "72@0-1 76@2-3 79@4-12", 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    formats::RtttlSong song;
    formats::RtttlError error;
    ASSERT_TRUE(formats::ParseRtttl(c.text, song, error));
    Buffer b;
    const auto report = formats::AppendRtttlSong(song, b.view(), 2, 100, 0, 2);
    EXPECT_EQ(DescribeBuffer(b), c.buffer);
    EXPECT_EQ(report.tooClose, c.tooClose);
    EXPECT_EQ(report.moved, c.moved);
    EXPECT_DOUBLE_EQ(report.movedBy, c.movedBy);
    EXPECT_TRUE(EveryNoteEnds(b.events.data(), b.count));
  }
}

// Events as (note, tick) note-ons, each with its note-off one tick later.
Buffer Recorded(const std::vector<std::pair<int, int>>& notes) {
  Buffer b;
  for (const auto& [note, tick] : notes) {
    AppendEvent(b.view(), 0x90, static_cast<std::uint8_t>(note), 100, tick);
    AppendEvent(b.view(), 0x90, static_cast<std::uint8_t>(note), 0, tick + 1);
  }
  return b;
}

TEST(Rtttl, WritesTheNearestDurationAndTheShortestDefaults) {
  const struct {
    std::vector<std::pair<int, int>> notes;
    int ticksPerSixteenth;
    const char* text;
  } cases[] = {
      {{}, 2, "t:d=4,o=6,b=63:\n"},
      // A quarter is 8 ticks at 2 a sixteenth; the last note lasts 4 ticks.
      {{{84, 0}, {86, 8}, {88, 16}, {89, 20}}, 2, "t:d=4,o=6,b=63:c,d,8e,8f\n"},
      // Dotted lengths, down to the 32nd of one tick.
      {{{84, 0}, {84, 12}, {84, 18}, {84, 21}, {84, 24}}, 2,
       "t:d=16,o=6,b=63:4c.,8c.,c.,c.,8c\n"},
      // Rounding does not add up: three notes of 5 ticks come to 4, 6 and 4 ticks,
      // the text staying within a 32nd of the performance.
      {{{84, 0}, {84, 5}, {84, 10}, {84, 15}}, 2, "t:d=8,o=6,b=63:c,c.,c,c\n"},
      // Shorter with other defaults: eighths in octave 5.
      {{{72, 0}, {74, 4}, {76, 8}, {77, 12}}, 2, "t:d=8,o=5,b=63:c,d,e,f\n"},
      {{{60, 0}, {71, 4}, {83, 8}}, 1, "t:d=4,o=4,b=63:c,b,b5\n"},
      // Sharps at the end of the octave, a mix that keeps the standard defaults.
      {{{85, 0}, {106, 8}, {70, 16}}, 2, "t:d=4,o=6,b=63:c#,a#7,8a#4\n"},
      // Silence before the first note is a pause; a length beyond a dotted whole note
      // goes on in pauses.
      {{{84, 8}, {86, 16}, {88, 80}}, 2, "t:d=4,o=6,b=63:p,c,1d.,2p,8e\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Write(Recorded(c.notes), c.ticksPerSixteenth), c.text);
  }
}

// A melody outside octaves 4 to 7 moves into them whole, so its line keeps its shape;
// only notes that no move brings in with the rest are moved on their own.
TEST(Rtttl, WritesNotesOutsideItsOctavesWholeOctavesIn) {
  const struct {
    std::vector<std::pair<int, int>> notes;
    const char* text;
    int outside, octaveShift, movedByOctaves;
  } cases[] = {
      // Moved one at a time, b3 then c4 came out as b4 then c4: a leap down of a
      // major seventh where a semitone up was played.
      {{{55, 0}, {57, 4}, {59, 8}, {60, 12}, {62, 16}}, "t:d=8,o=4,b=63:g,a,b,c5,d5\n", 3, 1, 0},
      {{{96, 0}, {108, 4}, {110, 8}, {119, 12}}, "t:d=8,o=7,b=63:c6,c,d,b\n", 3, -1, 0},
      // Five octaves and a note beyond MIDI: up one keeps the most, the rest on its own.
      {{{48, 0}, {59, 8}, {60, 16}, {107, 24}, {108, 32}, {255, 40}},
       "t:d=4,o=7,b=63:c4,b4,c5,b,c,8d#\n", 4, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Buffer b = Recorded(c.notes);
    formats::RtttlWriteReport report;
    EXPECT_EQ(formats::WriteRtttl(b.events.data(), b.count, 2, "t", 63, report), c.text);
    EXPECT_EQ(report.notes, static_cast<int>(c.notes.size()));
    EXPECT_EQ(report.outside, c.outside);
    EXPECT_EQ(report.octaveShift, c.octaveShift);
    EXPECT_EQ(report.movedByOctaves, c.movedByOctaves);
  }
}

// The tune as heard: adjacent pauses as one silence, nothing after the last note.
std::string Tune(const std::vector<RtttlNote>& notes) {
  std::vector<RtttlNote> merged;
  for (const RtttlNote& n : notes) {
    if (n.note < 0 && !merged.empty() && merged.back().note < 0) merged.back().length += n.length;
    else merged.push_back(n);
  }
  while (!merged.empty() && merged.back().note < 0) merged.pop_back();
  return Describe(merged);
}

// Real tunes through the buffer at the resolution of each phone type and back: their
// notes, pauses and lengths come back where the ticks can hold them. At one tick a
// sixteenth a sixteenth note has no tick for a pause after it, so the lines with them
// go through at two ticks only.
TEST(Rtttl, RealTunesKeepTheirPausesThroughTheBuffer) {
  const struct {
    const char* text;
    int finest;  // the fewest ticks per sixteenth that hold every length
  } cases[] = {
      // Every pause merged into the note before it.
      {"Indiana:d=4,o=5,b=250:e,8p,8f,8g,8p,1c6,8p.,d,8p,8e,1f,p.,g,8p,8a,8b,8p,1f6,p,a,"
       "8p,8b,2c6,2d6,2e6",
       1},
      {"Smoke:d=4,o=5,b=112:c,d#,f.,c,d#,8f#,f,p,c,d#,f.,d#,c,2p,8p,c", 1},
      // Sixteenth pauses among low notes, and dotted notes in octave 7 between pauses.
      // A tune of nothing but sixteenths and pauses looks like a recording, whose
      // notes last to the next; one longer note tells the lengths.
      {"Duke3d:d=4,o=5,b=90:16f#4,16a4,16p,16b4,8p,16f#4,16b4,16p,16c#,8p,16f#4,16c#,16p,16d,"
       "16p,16f#4,16p,8c#,16b4,16a4",
       2},
      {"XFile:d=16,o=6,b=355:e.,p,e.,p,b.,p,d.7,p,d.7,p,b.", 2},
      // A pause of one tick stands where a note joined to the next ends: taken for
      // that tick, it lengthened the note.
      {"Tetris2:d=4,o=5,b=160:d6,32p,c.6,32p,8a,8c6,8a#,16a,16g,f,c", 2},
      // The style, blanks and the closing ';' were refused.
      {"Barbie Girl : o=5, d=8, b=125, s=c :g#, e, g#, c#6, 4a, 4p, f#, d#, f#, b, 4g#, f#,"
       " e, 4p, e, c#, 4f#, 4c#, 4p ;\r\n",
       1},
  };
  for (const auto& c : cases) {
    formats::RtttlSong song;
    formats::RtttlError error;
    ASSERT_TRUE(formats::ParseRtttl(c.text, song, error)) << c.text << ": " << error.message;
    for (const notation::PhoneTypeInfo& row : notation::PhoneTypes()) {
      const int ticksPerSixteenth = formats::ImportTicksPerSixteenth(row.type);
      if (ticksPerSixteenth < c.finest) continue;
      SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(ticksPerSixteenth));
      Buffer b;
      formats::AppendRtttlSong(song, b.view(), ticksPerSixteenth, 100, 0);
      formats::RtttlWriteReport report;
      const std::string written = formats::WriteRtttl(b.events.data(), b.count, ticksPerSixteenth,
                                                      "t", song.beatsPerMinute, report);
      formats::RtttlSong back;
      ASSERT_TRUE(formats::ParseRtttl(written, back, error)) << written;
      EXPECT_EQ(Tune(back.notes), Tune(song.notes)) << written;
    }
  }
}

// RTTTL through the text of a phone notation and back, as Import, Save, Open and Export
// take it at 2 ticks a sixteenth. Pauses once joined the note before them on the way
// into the text ("c,p,c" came back "4c,8c"); now each is a rest of the text. Do-Re-Mi
// reads its rests back, so the tune comes back whole but for its last note, which the
// text always holds for an eighth. P207 text holds the rests as rest keys, which its
// reader takes as the time of the note before, as it does for the rest keys its writer
// puts after a long note.
TEST(Rtttl, PausesSurviveAsRestsInPhoneNotation) {
  const struct {
    const char* text;
    const char* doremiBack;  // the RTTTL written from the Do-Re-Mi text read back
    const char* p207;        // the P207 text
  } cases[] = {
      {"t:d=8,o=5,b=120:c,p,c", "t:d=8,o=5,b=120:c,p,c\n", "11111*0*11111*"},
      {"t:d=8,o=5,b=120:c,p,d,e,4p,f", "t:d=8,o=5,b=120:c,p,d,e,4p,f\n",
       "11111*0*22222*333*044444*"},
      {"t:d=4,o=5,b=120:c,8p,d,2p,8e", "t:d=4,o=5,b=120:c,8p,d,2p,8e\n",
       "111110*222220****333*"},
      {"t:d=16,o=5,b=90:4c.,p,d,2p,8e", "t:d=16,o=5,b=90:4c.,p,d,2p,8e\n",
       "11111*0>0**22222**0****333*"},
      // Silence before the first note is held by the first note's tick.
      {"t:d=8,o=5,b=100:p,c,d", "t:d=8,o=5,b=100:p,c,d\n", "0*11111*22222*"},
      // Pauses in a row are one rest.
      {"t:d=8,o=5,b=120:c,p,p,c", "t:d=8,o=5,b=120:c,4p,c\n", "11111*011111*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    formats::RtttlSong song;
    formats::RtttlError error;
    ASSERT_TRUE(formats::ParseRtttl(c.text, song, error)) << error.message;
    Buffer b;
    formats::AppendRtttlSong(song, b.view(), 2, 100, 0, formats::NotationGridTicks(notation::kDoremi),
                             /*rests=*/true);
    EXPECT_TRUE(EveryNoteEnds(b.events.data(), b.count)) << DescribeBuffer(b);
    EXPECT_EQ(notation::RenderP207(b.events.data(), b.count), c.p207);
    Buffer back;
    notation::ParseDoremi(notation::RenderDoremi(b.events.data(), b.count), 0, back.view(), {});
    formats::RtttlWriteReport report;
    EXPECT_EQ(formats::WriteRtttl(back.events.data(), back.count, 2, "t", song.beatsPerMinute,
                                  report),
              c.doremiBack);
  }
}

// Read in from MIDI, a note ends where its note-off stands: what lies before the next
// note is a pause, except the tick a joined note ends on.
TEST(Rtttl, WritesTheSilenceAfterANoteOffAsPauses) {
  Buffer b;
  const int notes[][3] = {{72, 0, 6}, {74, 8, 16}, {76, 24, 31}, {77, 32, 35}};
  for (const auto& n : notes) {
    AppendEvent(b.view(), 0x90, static_cast<std::uint8_t>(n[0]), 100, n[1]);
    AppendEvent(b.view(), 0x90, static_cast<std::uint8_t>(n[0]), 0, n[2]);
  }
  EXPECT_EQ(Write(b, 2), "t:d=4,o=5,b=63:8c.,16p,d,p,e,16f.\n");
}

// The whole tune moves by the octaves that let the notation keep the most notes; what
// it still cannot keep is left out, as silence where later notes need their places.
TEST(Rtttl, FitsTheWholeTuneToWhatTheNotationKeeps) {
  const struct {
    const char* text;
    int phoneType;
    int transpose;
    int octaveShift;
    int outOfRange;
    const char* notes;
  } cases[] = {
      // Octave 7 came back from Do-Re-Mi text three octaves down, without a word.
      {"Fido2:d=8,o=7,b=500:f,f6,c,c6", notation::kDoremi, 0, -1, 0, "89/8 77/8 84/8 72/8"},
      {"Fido2:d=8,o=7,b=500:f,f6,c,c6", notation::kP206, 0, -2, 0, "77/8 65/8 72/8 60/8"},
      {"Intel:d=16,o=5,b=320:d,p,d,p,g,p,a,2p", notation::kTSeries, 0, -1, 0,
       "62/4 p/4 62/4 p/4 67/4 p/4 69/4 p/32"},
      // The octave setting pushed the notes out of the notation.
      {"a:o=6:c,b", notation::kDoremi, 12, -1, 0, "72/16 83/16"},
      // Too wide for P207: the low c is left out, its time kept for the notes after it.
      {"a:o=4:c,c7,b7,p", notation::kP207, 0, -2, 1, "p/16 72/16 83/16 p/16"},
      // A sharp T series cannot write, after the last note kept, goes with its time.
      {"a:o=5:c,d,e,f#,p", notation::kTSeries, 0, -1, 1, "60/16 62/16 64/16 p/16"},
      // Not a notation: every MIDI note stays.
      {"a:o=7:c,b", -1, 0, 0, 0, "96/16 107/16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " for " + std::to_string(c.phoneType));
    formats::RtttlSong song;
    formats::RtttlError error;
    ASSERT_TRUE(formats::ParseRtttl(c.text, song, error));
    const formats::RtttlFitReport report = formats::FitRtttlSong(song, c.phoneType, c.transpose);
    EXPECT_EQ(report.octaveShift, c.octaveShift);
    EXPECT_EQ(report.outOfRange, c.outOfRange);
    EXPECT_EQ(Describe(song.notes), c.notes);
    Buffer b;
    formats::AppendRtttlSong(song, b.view(), formats::ImportTicksPerSixteenth(c.phoneType), 100,
                             c.transpose);
    for (int i = 0; i < b.count; i += 2) {
      EXPECT_TRUE(formats::NotationKeepsNote(c.phoneType, b.events[i].note)) << int(b.events[i].note);
    }
  }
}

// Through the buffer and back the notes keep their pitches and durations and the text
// its name and tempo; the text may come back shorter with other defaults. At two ticks
// a sixteenth a 32nd has a single tick, too little for a note-on and its note-off: it
// takes the tick of the note after it (see above), so 32nds are left out here.
TEST(Rtttl, TextReadAndWrittenComesBackWithTheSameNotes) {
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {"Theme:d=4,o=5,b=160:c.6,e6,f#6,8a6,g.6,e6,c6,8a,8f#,8f#,8f#,2g",
       "Theme:d=4,o=6,b=160:c.,e,f#,8a,g.,e,c,8a5,8f#5,8f#5,8f#5,2g5\n"},
      {"t:d=4,o=6,b=63:1c,2d.,e,8f.,16g,16a#.,4b,c#7,d#5,e4,f#.7",
       "t:d=4,o=6,b=63:1c,2d.,e,8f.,16g,16a#.,b,c#7,d#5,e4,f#.7\n"},
      {"t:d=16,o=7,b=999:c,d,e,f,g,a,b,4c.,4c.6,1c,1c.,8c",
       "t:d=16,o=7,b=999:c,d,e,f,g,a,b,4c.,4c.6,1c,1c.,8c\n"},
      // A pause before the first note is kept; a note of a dotted whole and more.
      {"long name!:d=8,o=4,b=1:2p,p,c,d#,1d.", "long name!:d=8,o=4,b=1:2p,p,c,d#,1d.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    formats::RtttlSong song;
    formats::RtttlError error;
    ASSERT_TRUE(formats::ParseRtttl(c.text, song, error));
    Buffer b;
    formats::AppendRtttlSong(song, b.view(), 2, 100, 0);
    formats::RtttlWriteReport report;
    const std::string written =
        formats::WriteRtttl(b.events.data(), b.count, 2, formats::RtttlName(std::nullopt, song.name),
                            song.beatsPerMinute, report);
    EXPECT_EQ(written, c.written);
    formats::RtttlSong back;
    ASSERT_TRUE(formats::ParseRtttl(written, back, error));
    EXPECT_EQ(Describe(back.notes), Describe(song.notes));
  }
}

TEST(Rtttl, NameComesFromTheOptionTheTitleOrKanora) {
  EXPECT_EQ(formats::RtttlName(std::string("mine"), "Title"), "mine");
  EXPECT_EQ(formats::RtttlName(std::string(""), "Title"), "");
  EXPECT_EQ(formats::RtttlName(std::nullopt, "Title"), "Title");
  EXPECT_EQ(formats::RtttlName(std::nullopt, "A long title here"), "A long tit");
  EXPECT_EQ(formats::RtttlName(std::string("0123456789abc"), ""), "0123456789");
  EXPECT_EQ(formats::RtttlName(std::nullopt, "\x83\x68\x83\x8C"), "kanora");  // ドレ in CP932
  EXPECT_EQ(formats::RtttlName(std::nullopt, "a:b"), "kanora");
  EXPECT_EQ(formats::RtttlName(std::nullopt, "tab\there"), "kanora");
  EXPECT_EQ(formats::RtttlName(std::nullopt, ""), "kanora");
}

}  // namespace
