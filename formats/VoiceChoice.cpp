#include "formats/VoiceChoice.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include "files/Cp932.h"
#include "formats/MelodyLine.h"
#include "midi/Midi.h"

namespace formats {
namespace {

constexpr int kDrumChannel = midi::kDrumChannelNumber;  // channels as the file numbers them

// A word in a name: ASCII matched in any case; a Japanese word in its UTF-8 and its
// CP932 bytes, since files hold either.
struct Word {
  std::string_view ascii;  // lower case; empty for a Japanese word
  std::string_view utf8;
  std::string_view cp932;
};

constexpr Word kMelodyWords[] = {
    {"melod", {}, {}},  // melody, melodie, melodia
    {"vocal", {}, {}},
    {"voice", {}, {}},
    {"vox", {}, {}},
    {"solo", {}, {}},
    {"lead", {}, {}},
    {{}, "メロ", "\x83\x81\x83\x8D"},
    {{}, "ﾒﾛ", "\xD2\xDB"},
    {{}, "旋律", "\x90\xF9\x97\xA5"},  // 主旋律 too
    {{}, "歌", "\x89\xCC"},
    {{}, "ボーカル", "\x83\x7B\x81\x5B\x83\x4A\x83\x8B"},
    {{}, "ヴォーカル", "\x83\x94\x83\x48\x81\x5B\x83\x4A\x83\x8B"},
    {{}, "ﾎﾞｰｶﾙ", "\xCE\xDE\xB0\xB6\xD9"},
    {{}, "ソロ", "\x83\x5C\x83\x8D"},
    {{}, "ｿﾛ", "\xBF\xDB"},
    {{}, "リード", "\x83\x8A\x81\x5B\x83\x68"},
    {{}, "ﾘｰﾄﾞ", "\xD8\xB0\xC4\xDE"},
};

constexpr Word kAccompanimentWords[] = {
    {"bass", {}, {}},
    {"drum", {}, {}},
    {"perc", {}, {}},
    {"chord", {}, {}},
    {"accomp", {}, {}},
    {"backing", {}, {}},
    {"rhythm", {}, {}},
    {"harmony", {}, {}},
    {"strum", {}, {}},
    {"left", {}, {}},
    {{}, "伴奏", "\x94\xBA\x91\x74"},
    {{}, "ベース", "\x83\x78\x81\x5B\x83\x58"},
    {{}, "ﾍﾞｰｽ", "\xCD\xDE\xB0\xBD"},
    {{}, "ドラム", "\x83\x68\x83\x89\x83\x80"},
    {{}, "ﾄﾞﾗﾑ", "\xC4\xDE\xD7\xD1"},
    {{}, "コード", "\x83\x52\x81\x5B\x83\x68"},
    {{}, "ｺｰﾄﾞ", "\xBA\xB0\xC4\xDE"},
    {{}, "リズム", "\x83\x8A\x83\x59\x83\x80"},
    {{}, "左手", "\x8D\xB6\x8E\xE8"},
};

}  // namespace

bool NameIsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    std::uint32_t cp = 0, least = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i <= std::size_t(extra)) return false;  // cut short
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + std::size_t(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += std::size_t(extra) + 1;
  }
  return true;
}

namespace {

bool AsciiAt(std::string_view s, std::size_t at, std::string_view lower) {
  if (at + lower.size() > s.size()) return false;
  for (std::size_t k = 0; k < lower.size(); ++k) {
    char c = s[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[k]) return false;
  }
  return true;
}

template <std::size_t N>
bool NameHasWord(std::string_view name, const Word (&words)[N]) {
  // A name in UTF-8 (ASCII included) is searched anywhere; one in CP932 only at the
  // start of a character, where a double-byte character's second byte cannot pass
  // for a letter or for the first half of another character.
  const bool utf8 = NameIsUtf8(name);
  for (std::size_t i = 0; i < name.size();) {
    for (const Word& w : words) {
      if (!w.ascii.empty() ? AsciiAt(name, i, w.ascii)
                           : name.substr(i).starts_with(utf8 ? w.utf8 : w.cp932)) {
        return true;
      }
    }
    const auto b = static_cast<unsigned char>(name[i]);
    i += !utf8 && cp932::IsLeadByte(b) ? 2 : 1;
  }
  return false;
}

// Programs a tune's lead line is usually played on: harmonica, violin, the voices,
// trumpet, the saxophones and woodwinds, the pipes, the synth leads, the bowed and
// blown folk instruments.
bool LeadProgram(int p) {
  return p == 22 || p == 40 || (p >= 52 && p <= 54) || p == 56 || p == 59 ||
         (p >= 64 && p <= 66) || p == 68 || p == 69 || (p >= 71 && p <= 86) || p == 109 ||
         p == 110 || p == 111;
}

// Programs that mostly accompany: strummed and muted guitars, ensemble and plucked
// strings, pads and effects, percussion.
bool AccompanimentProgram(int p) {
  return (p >= 24 && p <= 28) || (p >= 44 && p <= 51) || p == 55 || (p >= 88 && p <= 103) ||
         p >= 112;
}

bool BassProgram(int p) { return (p >= 32 && p <= 39) || p == 43 || p == 58; }

struct VoiceKey {
  int track;
  int channel;
  bool operator<(const VoiceKey& o) const {
    return std::pair(track, channel) < std::pair(o.track, o.channel);
  }
};

// What a voice's notes show; songLength is the time from the first note of the song's
// voices to the end of the last.
void Measure(std::vector<const SmfNote*>& notes, std::int64_t songLength, VoiceCandidate& c) {
  std::stable_sort(notes.begin(), notes.end(),
                   [](const SmfNote* a, const SmfNote* b) { return a->start < b->start; });
  c.notes = static_cast<int>(notes.size());
  c.lowest = 127;
  c.highest = 0;
  double sum = 0;
  for (const SmfNote* n : notes) {
    c.lowest = std::min<int>(c.lowest, n->note);
    c.highest = std::max<int>(c.highest, n->note);
    sum += n->note;
  }
  c.meanPitch = notes.empty() ? 0 : sum / static_cast<double>(notes.size());

  // Two notes sound together when they overlap for more than half of the shorter one:
  // a chord or a held accompaniment does, a melody played legato does not. The notes
  // still sounding are few in any real voice; past a handful the voice is chords.
  constexpr std::size_t kMostSounding = 32;
  std::vector<bool> together(notes.size(), false);
  std::vector<std::size_t> sounding;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const SmfNote& a = *notes[i];
    std::erase_if(sounding, [&](std::size_t j) { return notes[j]->end <= a.start; });
    for (std::size_t j : sounding) {
      const SmfNote& b = *notes[j];
      const std::int64_t overlap = std::min(a.end, b.end) - a.start;
      const std::int64_t shorter = std::min(a.end - a.start, b.end - b.start);
      if (overlap > 0 && 2 * overlap > shorter) together[i] = together[j] = true;
    }
    if (sounding.size() < kMostSounding) sounding.push_back(i);
    else together[i] = true;
  }
  const auto count = std::count(together.begin(), together.end(), true);
  c.overlapPercent = notes.empty() ? 0 : static_cast<int>(100 * count / c.notes);

  std::int64_t soundingTime = 0, until = 0;
  for (const SmfNote* n : notes) {
    const std::int64_t from = std::max(n->start, until);
    if (n->end > from) soundingTime += n->end - from;
    until = std::max(until, n->end);
  }
  c.soundingPercent = static_cast<int>(
      std::min<std::int64_t>(100, 100 * soundingTime / std::max<std::int64_t>(1, songLength)));
}

// The program in force when the voice begins: the last change on its channel at or
// before its first note, in its own track where that has one; else the first change
// of its own track and channel after it.
int StartingProgram(const SmfSong& song, int track, int channel, std::int64_t firstNote) {
  int own = -1, any = -1, later = -1;
  std::int64_t ownTick = -1, anyTick = -1;
  for (const SmfProgram& p : song.programs) {
    if (p.channel != channel) continue;
    if (p.tick <= firstNote) {
      if (p.track == track && p.tick >= ownTick) own = p.program, ownTick = p.tick;
      if (p.tick >= anyTick) any = p.program, anyTick = p.tick;
    } else if (p.track == track && later < 0) {
      later = p.program;
    }
  }
  return own >= 0 ? own : any >= 0 ? any : later;
}

void Score(std::vector<VoiceCandidate>& voices) {
  // The bass is the lowest voice, when it lies low enough to be one.
  const VoiceCandidate* lowest = nullptr;
  int busiest = 0;
  int tonal = 0;
  for (const VoiceCandidate& v : voices) {
    if (v.drums || v.allVoices) continue;
    ++tonal;
    busiest = std::max(busiest, v.notes);
    if (!lowest || v.meanPitch < lowest->meanPitch) lowest = &v;
  }
  for (VoiceCandidate& v : voices) {
    if (v.drums) continue;
    v.chords = !v.allVoices && v.overlapPercent > 50;
    v.bass = !v.allVoices &&
             ((tonal > 1 && &v == lowest && v.meanPitch < 60) || v.meanPitch < 48 ||
              (BassProgram(v.program) && v.meanPitch < 60));
  }
  // Above the bass, the highest voice is most likely the tune: a line of its own, or
  // the top of the chords of a piano's right hand.
  double top = 0;
  bool any = false;
  for (const VoiceCandidate& v : voices) {
    if (v.drums || v.bass || v.allVoices) continue;
    top = any ? std::max(top, v.meanPitch) : v.meanPitch;
    any = true;
  }

  for (VoiceCandidate& v : voices) {
    if (v.drums) {
      v.score = -100;
      continue;
    }
    double s = 0;
    v.named = NameSaysMelody(v.name);
    if (v.named) s += 30;
    else if (NameSaysAccompaniment(v.name)) s -= 20;
    if (LeadProgram(v.program)) s += 8;
    else if (AccompanimentProgram(v.program)) s -= 8;
    else if (BassProgram(v.program) && v.bass) s -= 15;
    // Mostly one note at a time; the highest line of all is one by the way it is made.
    if (!v.allVoices) s += 25.0 * (100 - v.overlapPercent) / 100.0;
    if (v.chords) s -= 10;
    if (v.bass) s -= 25;
    // A range a voice can sing, where a tune lies.
    const int span = v.highest - v.lowest;
    if (span <= 24) s += 8;
    else if (span <= 31) s += 4;
    if (v.meanPitch >= 55 && v.meanPitch <= 88) s += 4;
    if (!v.bass && !v.allVoices && any) s += std::max(0.0, 12.0 - (top - v.meanPitch));
    // A tune goes on through most of the song; a fill, an intro or an effect does not.
    s += 15.0 * v.soundingPercent / 100.0;
    if (v.soundingPercent < 20) s -= 10;
    if (busiest >= 32 && v.notes * 100 < busiest * 15) s -= 10;
    // Offered for a melody that passes from voice to voice; a voice of its own that
    // carries the tune is the better reading.
    if (v.allVoices) s -= 20;
    v.score = s;
  }
}

}  // namespace

bool NameSaysMelody(const std::string& name) { return NameHasWord(name, kMelodyWords); }

bool NameSaysAccompaniment(const std::string& name) {
  return NameHasWord(name, kAccompanimentWords);
}

std::vector<VoiceCandidate> RankVoices(const SmfSong& song, const VoiceFilter& filter) {
  std::map<VoiceKey, std::vector<const SmfNote*>> byVoice;
  std::vector<const SmfNote*> tonal;
  for (const SmfNote& n : song.notes) {
    if (filter.track != 0 && n.track != filter.track) continue;
    if (filter.channel != 0 ? n.channel != filter.channel : n.channel == kDrumChannel) continue;
    byVoice[{n.track, n.channel}].push_back(&n);
    if (n.channel != kDrumChannel) tonal.push_back(&n);
  }

  // The song's length is that of its tonal voices; with only the drums asked for,
  // what they play.
  std::int64_t first = -1, last = 0;
  for (const auto& [key, notes] : byVoice) {
    for (const SmfNote* n : notes) {
      if (!tonal.empty() && n->channel == kDrumChannel) continue;
      first = first < 0 ? n->start : std::min(first, n->start);
      last = std::max(last, n->end);
    }
  }
  const std::int64_t songLength = last - first;

  std::vector<VoiceCandidate> voices;
  for (auto& [key, notes] : byVoice) {
    VoiceCandidate c;
    c.track = key.track;
    c.channel = key.channel;
    c.drums = key.channel == kDrumChannel;
    const std::size_t t = std::size_t(key.track - 1);
    if (t < song.trackNames.size()) c.name = song.trackNames[t];
    if (c.name.empty() && t < song.instrumentNames.size()) c.name = song.instrumentNames[t];
    Measure(notes, songLength, c);
    c.program = StartingProgram(song, key.track, key.channel, notes.front()->start);
    // An instrument name that says melody counts as much as the track's.
    if (t < song.instrumentNames.size() && NameSaysMelody(song.instrumentNames[t]) &&
        !NameSaysMelody(c.name)) {
      c.name = song.instrumentNames[t];
    }
    voices.push_back(std::move(c));
  }
  if (filter.track == 0 && filter.channel == 0 && byVoice.size() > 1) {
    // Measured as the import reads it: the same chords taken as one note.
    int chordNotes = 0;
    std::vector<SmfNote> line;
    for (const LineNote& n : HighestLine(song, tonal, chordNotes))
      line.push_back({0, 0, std::uint8_t(n.note), n.velocity, n.start, n.end});
    std::vector<const SmfNote*> linePointers;
    for (const SmfNote& n : line) linePointers.push_back(&n);
    VoiceCandidate all;
    all.allVoices = true;
    Measure(linePointers, songLength, all);
    voices.push_back(std::move(all));
  }

  Score(voices);
  std::stable_sort(voices.begin(), voices.end(), [](const VoiceCandidate& a, const VoiceCandidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.notes > b.notes;
  });
  return voices;
}

}  // namespace formats
