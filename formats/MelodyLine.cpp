#include "formats/MelodyLine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "notation/Notation.h"
#include "notation/NoteEvent.h"
#include "notation/PhoneTypes.h"
#include "formats/VoiceChoice.h"

namespace formats {
namespace {

// The tempo menu of the program, which lives with the view; the import only needs the
// numbers.
constexpr int kProgramTempos[] = {65, 75, 100, 120, 125, 150, 200};

constexpr int kDrumChannel = 10;
// Ticks are stored in 16 bits; a note must start where playback can reach it.
constexpr std::int64_t kLastTick = 65535;

struct LineNote {
  int note;  // may leave 0-127 once transposed
  std::uint8_t velocity;
  std::int64_t start;
  std::int64_t end;
};

// Converts a tick of the file to a tick of the target, rounded to the nearest: a
// sixteenth note of the file becomes ticksPerSixteenth ticks whatever the tempo. With
// an SMPTE division the file counts real time, read at the file's first tempo.
class TickScale {
 public:
  TickScale(const SmfSong& song, int ticksPerSixteenth) {
    if (song.smpte()) {
      // sixteenths per file tick = (1 / (fps * tpf)) s * (1e6 / us) quarters/s * 4
      perTick_ = 4.0e6 * ticksPerSixteenth /
                 (song.framesPerSecond * song.ticksPerFrame * song.firstTempo());
    } else {
      numerator_ = 4 * static_cast<std::int64_t>(ticksPerSixteenth);
      denominator_ = song.ticksPerQuarter;
    }
  }

  std::int64_t operator()(std::int64_t fileTick) const {
    if (denominator_ > 0) {
      // Nearest, halves up; every tick here is not negative.
      return (2 * fileTick * numerator_ + denominator_) / (2 * denominator_);
    }
    const double t = std::floor(static_cast<double>(fileTick) * perTick_ + 0.5);
    return t > 1e15 ? static_cast<std::int64_t>(1e15) : static_cast<std::int64_t>(t);
  }

 private:
  std::int64_t numerator_ = 0;
  std::int64_t denominator_ = 0;
  double perTick_ = 0;
};

// The voice to read: the one asked for, the highest line of every voice, or the best
// candidate of those the track or channel asked for lets through.
struct Voice {
  int track = 0;
  int channel = 0;
  bool allVoices = false;
  std::string name;
  bool Holds(const SmfNote& n) const {
    return allVoices ? n.channel != kDrumChannel : n.track == track && n.channel == channel;
  }
};

bool ChooseVoice(const SmfSong& song, const MelodyImportSettings& s, Voice& chosen,
                 std::string& error) {
  if (s.allVoices) {
    chosen.allVoices = true;
    if (std::any_of(song.notes.begin(), song.notes.end(),
                    [&](const SmfNote& n) { return chosen.Holds(n); })) {
      return true;
    }
  } else {
    const std::vector<VoiceCandidate> ranked = RankVoices(song, {s.track, s.channel});
    if (!ranked.empty()) {
      chosen = {ranked.front().track, ranked.front().channel, ranked.front().allVoices,
                ranked.front().name};
      return true;
    }
  }
  std::string what = "the MIDI file holds no notes";
  if (s.track != 0) what += " in track " + std::to_string(s.track);
  if (s.channel != 0) what += " on channel " + std::to_string(s.channel);
  else what += " outside the drum channel 10";
  error = what;
  return false;
}

// Chords and overlaps to one line: of notes starting together the highest is kept, a
// note that starts while another sounds ends that one if it is as high or higher and
// is left out otherwise.
std::vector<LineNote> HighestLine(const SmfSong& song, const Voice& voice, int transpose,
                                  int& overlaps) {
  std::vector<const SmfNote*> notes;
  for (const SmfNote& n : song.notes) {
    if (voice.Holds(n)) notes.push_back(&n);
  }
  std::stable_sort(notes.begin(), notes.end(), [](const SmfNote* a, const SmfNote* b) {
    return a->start != b->start ? a->start < b->start : a->note > b->note;
  });
  std::vector<LineNote> line;
  for (const SmfNote* n : notes) {
    if (!line.empty() && n->start < line.back().end) {
      if (n->start == line.back().start || n->note + transpose < line.back().note) {
        ++overlaps;
        continue;
      }
      line.back().end = n->start;
    }
    line.push_back({n->note + transpose, n->velocity, n->start, std::max(n->end, n->start)});
  }
  return line;
}

int CountKept(const std::vector<LineNote>& line, const std::array<bool, 128>& keeps, int shift) {
  int kept = 0;
  for (const LineNote& n : line) {
    const int p = n.note + shift;
    if (p >= 0 && p <= 127 && keeps[p]) ++kept;
  }
  return kept;
}

// The octave shift --fit applies: the most notes kept, then the smallest move.
int FitOctaves(const std::vector<LineNote>& line, const std::array<bool, 128>& keeps) {
  int best = 0;
  int bestKept = CountKept(line, keeps, 0);
  for (int distance = 1; distance <= 10; ++distance) {
    for (int octaves : {distance, -distance}) {
      const int kept = CountKept(line, keeps, 12 * octaves);
      if (kept > bestKept) {
        best = octaves;
        bestKept = kept;
      }
    }
  }
  return best;
}

}  // namespace

std::span<const int> ProgramTempos() { return kProgramTempos; }

int NearestProgramTempo(std::uint32_t microsecondsPerQuarter) {
  const double bpm = 60.0e6 / std::max<std::uint32_t>(microsecondsPerQuarter, 1);
  int nearest = kProgramTempos[0];
  for (int tempo : kProgramTempos) {
    if (std::abs(tempo - bpm) < std::abs(nearest - bpm)) nearest = tempo;
  }
  return nearest;
}

int ImportTicksPerSixteenth(int phoneType) {
  const notation::PhoneTypeInfo* row = notation::FindPhoneType(phoneType);
  if (!row) return 2;
  if (row->ticksPerSixteenth) return *row->ticksPerSixteenth;
  NoteEvent unused[1];
  int count = 0;
  return row->parse(std::string(), 0, EventBuffer{unused, &count}, notation::ReaderSettings{});
}

bool NotationKeepsNote(int phoneType, int note) {
  if (note < 0 || note > 127) return false;
  const notation::PhoneTypeInfo* row = notation::FindPhoneType(phoneType);
  if (!row) return true;
  const NoteEvent written[] = {{0x90, static_cast<std::uint8_t>(note), 100, 0},
                               {0x90, static_cast<std::uint8_t>(note), 0, 1}};
  const std::string text = row->render(written, 2);
  std::array<NoteEvent, kEventCapacity> events{};
  int count = 0;
  row->parse(text, 0, EventBuffer{events.data(), &count}, notation::ReaderSettings{});
  int notesRead = 0;
  bool same = false;
  for (int i = 0; i < count; ++i) {
    if (events[i].velocity == 0) continue;
    ++notesRead;
    same = events[i].note == note;
  }
  return notesRead == 1 && same;
}

bool ImportMelody(const SmfSong& song, const MelodyImportSettings& settings,
                  const EventBuffer& buffer, MelodyImportReport& report, std::string& error) {
  report = MelodyImportReport{};
  report.nearestTempo = NearestProgramTempo(song.firstTempo());
  Voice voice{};
  if (!ChooseVoice(song, settings, voice, error)) return false;
  report.track = voice.track;
  report.channel = voice.channel;
  report.allVoices = voice.allVoices;
  report.name = voice.name;
  if (settings.channel == 0) {
    for (const SmfNote& n : song.notes) {
      if (n.channel == kDrumChannel && (settings.track == 0 || n.track == settings.track)) {
        ++report.drums;
      }
    }
  }

  std::vector<LineNote> line = HighestLine(song, voice, settings.transpose, report.overlaps);
  std::array<bool, 128> keeps{};
  for (int note = 0; note < 128; ++note) keeps[note] = NotationKeepsNote(settings.phoneType, note);
  if (settings.fit) report.octaveShift = FitOctaves(line, keeps);
  const int shift = 12 * report.octaveShift;

  // Timed in the target's ticks; a note that lands on or before the one before it
  // cannot be told apart from it.
  struct Placed {
    std::uint8_t note, velocity;
    std::int64_t on, off;
  };
  std::vector<Placed> placed;
  const TickScale scale(song, settings.ticksPerSixteenth);
  for (const LineNote& n : line) {
    const int p = n.note + shift;
    if (p < 0 || p > 127 || !keeps[p]) {
      ++report.outOfRange;
      continue;
    }
    const std::int64_t on = scale(n.start);
    if (!placed.empty() && on <= placed.back().on) {
      ++report.overlaps;
      continue;
    }
    placed.push_back({static_cast<std::uint8_t>(p), n.velocity, on, scale(n.end)});
  }

  buffer.clear();
  const int room = buffer.events && buffer.count ? kEventCapacity : 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& n = placed[i];
    // The note-off goes at the note's end, but before the next note; a note with no
    // tick between it and the next has no room for one, and the next note follows it.
    const std::int64_t next =
        i + 1 < placed.size() ? placed[i + 1].on : std::numeric_limits<std::int64_t>::max();
    std::int64_t off = std::min({n.off, next - 1, kLastTick});
    if (off <= n.on) off = n.on + 1 < next && n.on < kLastTick ? n.on + 1 : -1;
    const int needed = off >= 0 ? 2 : 1;
    if (n.on > kLastTick || buffer.size() + needed > room) {
      report.beyondBuffer = static_cast<int>(placed.size() - i);
      break;
    }
    AppendEvent(buffer, 0x90, n.note, n.velocity, static_cast<std::uint32_t>(n.on));
    if (off >= 0) AppendEvent(buffer, 0x90, n.note, 0, static_cast<std::uint32_t>(off));
    ++report.notes;
  }
  return true;
}

}  // namespace formats
