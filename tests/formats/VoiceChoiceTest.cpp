// Which voice of a MIDI file is its melody: songs whose densest voice is not the tune.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formats/SmfReader.h"
#include "formats/VoiceChoice.h"
#include "tests/formats/SmfBuilder.h"

namespace {

using formats::RankVoices;
using formats::VoiceCandidate;
using smfbuild::Track;

std::vector<VoiceCandidate> Rank(const std::string& file, const formats::VoiceFilter& filter = {}) {
  formats::SmfSong song;
  std::string error;
  EXPECT_TRUE(formats::ReadSmf(file, song, error)) << error;
  return RankVoices(song, filter);
}

// A tune of eighth notes that rises and falls over a ninth.
Track& Tune(Track& t, int channel, int base, int bars = 8) {
  static constexpr int kSteps[] = {0, 2, 4, 5, 7, 9, 7, 4, 2, 4, 5, 7, 12, 11, 9, 7};
  for (int bar = 0; bar < bars; ++bar) {
    for (int i = 0; i < 8; ++i) t.Note(0, channel, base + kSteps[(bar * 8 + i) % 16], 48);
  }
  return t;
}

// Three-note chords struck on every beat.
Track& Chords(Track& t, int channel, int root, int bars = 8) {
  for (int beat = 0; beat < bars * 4; ++beat) {
    const int r = root + (beat / 4 % 2 ? 5 : 0);
    t.On(0, channel, r).On(0, channel, r + 4).On(0, channel, r + 7);
    t.Off(96, channel, r).Off(0, channel, r + 4).Off(0, channel, r + 7);
  }
  return t;
}

// The left hand of a rag: a bass note, then a chord, on every beat.
Track& OomPah(Track& t, int channel, int bars = 8) {
  for (int beat = 0; beat < bars * 2; ++beat) {
    t.Note(0, channel, 36 + (beat % 2 ? 7 : 0), 96);
    t.On(0, channel, 52).On(0, channel, 55).On(0, channel, 60).On(0, channel, 64);
    t.Off(96, channel, 52).Off(0, channel, 55).Off(0, channel, 60).Off(0, channel, 64);
  }
  return t;
}

// An accompaniment of sixteenth-note broken chords, one note at a time, lying above a
// tune: busier and higher than the tune, told apart only by the names.
Track& HighFiguration(Track& t, int channel, int bars = 8) {
  for (int i = 0; i < bars * 16; ++i) t.Note(0, channel, 79 + (i % 4) * 3, 24);
  return t;
}

// Both hands of a rag in one track: the right hand's eighth notes on channel 1 over
// the left hand's bass notes and chords on channel 2.
Track RagInOneTrack(int bars = 8) {
  static constexpr int kSteps[] = {0, 2, 4, 5, 7, 9, 7, 4};
  Track t;
  for (int beat = 0; beat < bars * 4; ++beat) {
    const std::vector<int> left =
        beat % 2 ? std::vector<int>{52, 55, 60, 64} : std::vector<int>{36 + beat / 2 % 2 * 7};
    for (int n : left) t.On(0, 2, n);
    const int a = 72 + kSteps[beat * 2 % 8], b = 72 + kSteps[(beat * 2 + 1) % 8];
    t.On(0, 1, a).Off(48, 1, a).On(0, 1, b).Off(48, 1, b);
    for (int n : left) t.Off(0, 2, n);
  }
  return t;
}

struct Song {
  const char* fault;  // what a choice by the number of notes gets wrong here
  std::string file;
  int track, channel;
};

std::vector<Song> Songs() {
  std::vector<Song> songs;
  {
    // Fiddle tune over strummed guitar chords and a bass: the guitar has the most notes.
    Track tempo;
    tempo.Name(0, "Off to California").Tempo(0, 500000);
    Track tune, guitar, bass;
    Tune(tune.Program(0, 1, 110), 1, 62);
    Chords(guitar.Name(0, "Guitar").Program(0, 2, 25), 2, 50);
    bass.Program(0, 3, 33);
    for (int i = 0; i < 16; ++i) bass.Note(0, 3, 38 + i % 2 * 7, 192);
    songs.push_back({"the guitar chords of a folk tune", smfbuild::File(1, 96, {tempo, tune, guitar, bass}), 2, 1});
  }
  {
    // A rag: right hand and left hand on tracks of their own.
    Track tempo, right, left;
    tempo.Tempo(0, 600000);
    Tune(right.Name(0, "Piano"), 1, 72);
    OomPah(left.Name(0, "Piano"), 1);
    songs.push_back({"the left hand of a piano rag on its own track", smfbuild::File(1, 96, {tempo, right, left}), 2, 1});
  }
  {
    // The same rag in one track, each hand on a channel of its own.
    songs.push_back({"the left hand of a piano rag on its own channel", smfbuild::File(0, 96, {RagInOneTrack()}), 1, 1});
  }
  {
    // "Melody" below a busier figuration that lies higher.
    Track tempo, melody, figuration;
    melody.Name(0, "Melody");
    Tune(melody, 1, 60);
    HighFiguration(figuration.Name(0, "Piano"), 2);
    songs.push_back({"the accompaniment over a track named Melody", smfbuild::File(1, 96, {tempo, melody, figuration}), 2, 1});
  }
  {
    // The same with the name in Shift_JIS, as Japanese files write it: 主旋律.
    Track tempo, figuration, melody;
    HighFiguration(figuration.Name(0, "\x83\x73\x83\x41\x83\x6D"), 1);  // ピアノ
    melody.Name(0, "\x8E\xE5\x90\xF9\x97\xA5");
    Tune(melody, 2, 60);
    songs.push_back({"a Shift_JIS track name not read", smfbuild::File(1, 96, {tempo, figuration, melody}), 3, 2});
  }
  {
    // Drums on channel 10, denser than anything, and a tune.
    Track tune, drums;
    Tune(tune, 1, 67);
    for (int i = 0; i < 8 * 16; ++i) drums.Note(0, 10, 42 + i % 3, 24);
    songs.push_back({"the drums", smfbuild::File(1, 96, {tune, drums}), 1, 1});
  }
  return songs;
}

TEST(VoiceChoice, TheTuneWinsOverDenserGuitarLeftHandAccompanimentAndDrums) {
  for (const Song& s : Songs()) {
    const std::vector<VoiceCandidate> voices = Rank(s.file);
    ASSERT_FALSE(voices.empty()) << s.fault;
    EXPECT_EQ(voices.front().track, s.track) << s.fault;
    EXPECT_EQ(voices.front().channel, s.channel) << s.fault;
    EXPECT_FALSE(voices.front().allVoices) << s.fault;
    // The busiest voice, drums included, was the wrong one: the fixture shows the fault
    // it names.
    for (const VoiceCandidate& v : voices)
      EXPECT_FALSE(v.drums) << s.fault << ": drums are no candidate unless asked for";
    formats::SmfSong song;
    std::string error;
    ASSERT_TRUE(formats::ReadSmf(s.file, song, error));
    std::map<std::pair<int, int>, int> notes;
    for (const formats::SmfNote& n : song.notes) ++notes[{n.track, n.channel}];
    int busiest = 0;
    for (const auto& [voice, count] : notes) busiest = std::max(busiest, count);
    EXPECT_LT(notes[std::pair(s.track, s.channel)], busiest) << s.fault;
    for (std::size_t i = 1; i < voices.size(); ++i)
      EXPECT_GE(voices[i - 1].score, voices[i].score) << s.fault << ": best first";
  }
}

TEST(VoiceChoice, MeasuresEachVoiceAndTellsBassChordsAndTheHighestLine) {
  const std::vector<VoiceCandidate> voices = Rank(Songs()[0].file);
  ASSERT_EQ(voices.size(), 4u);  // tune, guitar, bass and the highest line of all
  const auto find = [&](int track) {
    for (const VoiceCandidate& v : voices)
      if (v.track == track) return v;
    return VoiceCandidate{};
  };
  const VoiceCandidate tune = find(2), guitar = find(3), bass = find(4), all = find(0);
  EXPECT_EQ(tune.program, 110);
  EXPECT_EQ(tune.notes, 64);
  EXPECT_EQ(tune.lowest, 62);
  EXPECT_EQ(tune.highest, 74);
  EXPECT_EQ(tune.overlapPercent, 0);
  EXPECT_FALSE(tune.bass || tune.chords);
  EXPECT_EQ(guitar.name, "Guitar");
  EXPECT_EQ(guitar.program, 25);
  EXPECT_EQ(guitar.overlapPercent, 100);
  EXPECT_TRUE(guitar.chords);
  EXPECT_EQ(bass.program, 33);
  EXPECT_TRUE(bass.bass);
  EXPECT_TRUE(all.allVoices);
  EXPECT_EQ(all.channel, 0);
  EXPECT_EQ(all.highest, 74);

  // A file of one voice has that voice alone: nothing to choose.
  Track one;
  Tune(one, 1, 60, 1);
  EXPECT_EQ(Rank(smfbuild::File(0, 96, {one})).size(), 1u);
}

TEST(VoiceChoice, ATrackOrChannelAskedForNarrowsTheCandidates) {
  const std::string folk = Songs()[0].file;
  const std::vector<VoiceCandidate> guitar = Rank(folk, {3, 0});
  ASSERT_EQ(guitar.size(), 1u);
  EXPECT_EQ(guitar.front().channel, 2);
  const std::string drums = Songs()[5].file;
  const std::vector<VoiceCandidate> asked = Rank(drums, {0, 10});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked.front().drums);
  EXPECT_TRUE(Rank(folk, {1, 0}).empty());  // the tempo track plays nothing
}

TEST(VoiceChoice, NamesSayMelodyOrAccompanimentInAnyCaseAndEitherEncoding) {
  struct Case { std::string name; bool melody, accompaniment; };
  const Case cases[] = {
      {"Melody", true, false},          {"MELODIE", true, false},
      {"Lead Vocal", true, false},      {"Solo Trumpet", true, false},
      {"メロディ", true, false},        {"\x83\x81\x83\x8D\x83\x66\x83\x42", true, false},  // メロディ
      {"主旋律", true, false},          {"\x8E\xE5\x90\xF9\x97\xA5", true, false},
      {"\xD2\xDB", true, false},        {"歌", true, false},
      {"Bass", false, true},            {"Guitar Chords", false, true},
      {"\x94\xBA\x91\x74", false, true},  // 伴奏
      {"Piano", false, false},          {"", false, false},
      // ネ then "ead": the second byte of ネ is "l", which must not start "lead".
      {"\x83\x6C" "ead", false, false},
      // ソ ends in the byte of "\": a name in Shift_JIS is read a character at a time.
      {"\x83\x5C\x83\x8D", true, false},  // ソロ
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formats::NameSaysMelody(c.name), c.melody) << c.name;
    EXPECT_EQ(formats::NameSaysAccompaniment(c.name), c.accompaniment) << c.name;
  }
}

}  // namespace
