/*
 * Turns a parsed MIDI song into one melody line in the event buffer. ImportMelody picks a voice
 * with ChooseVoice, either every non-drum voice or the first candidate RankVoices gives.
 * HighestLine reduces that voice to one line, grouping chords with ChordReach. The line is
 * transposed and, if asked, moved by the octaves FitOctaves finds against NotesKept, and notes the
 * notation cannot keep are dropped. The rest are scaled by TickScale and passed to PlaceOnGrid on
 * the NotationGridTicks grid. NotationKeepsNote, ImportTicksPerSixteenth and NotationGridTicks
 * learn a notation's limits by rendering and parsing test events through its phone-type row.
 */
#include "formats/MelodyLine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "formats/NotePlacement.h"
#include "notation/Notation.h"
#include "notation/NoteEvent.h"
#include "notation/PhoneTypes.h"
#include "formats/VoiceChoice.h"
#include "midi/Midi.h"

namespace formats {
namespace {

// The tempo menu of the program, which lives with the view; the import only needs the
// numbers.
constexpr int kProgramTempos[] = {65, 75, 100, 120, 125, 150, 200};

constexpr int kDrumChannel = midi::kDrumChannelNumber;  // channels as the file numbers them

// Converts a tick of the file to a time of the target, exactly, in 1/denominator() of a
// target tick: a sixteenth note of the file becomes ticksPerSixteenth ticks whatever
// the tempo. With an SMPTE division the file counts real time, read at the file's
// first tempo, to a 65536th of a tick.
class TickScale {
 public:
  TickScale(const SmfSong& song, int ticksPerSixteenth) {
    // With SMPTE there is no exact ratio, so the conversion goes through perTick_ and its result
    // is a count of 65536ths of a target tick.
    if (song.smpte()) {
      // sixteenths per file tick = (1 / (fps * tpf)) s * (1e6 / us) quarters/s * 4
      perTick_ = 4.0e6 * ticksPerSixteenth /
                 (song.framesPerSecond * song.ticksPerFrame * song.firstTempo());
      denominator_ = kSmpteFraction;
    } else {
      // Exact path: with 480 ticks per quarter and 2 target ticks per sixteenth, numerator 8 and
      // denominator 480, so a file sixteenth of 120 ticks gives 960/480 = 2 target ticks.
      numerator_ = 4 * static_cast<std::int64_t>(ticksPerSixteenth);
      denominator_ = song.ticksPerQuarter;
    }
  }

  std::int64_t denominator() const { return denominator_; }

  std::int64_t operator()(std::int64_t fileTick) const {
    // A numerator of 0 (SMPTE, or a ticksPerSixteenth of 0 or less) takes the floating path.
    // Outside SMPTE, perTick_ is then 0 and every time becomes 0.
    if (numerator_ > 0) return fileTick * numerator_;
    const double t = std::floor(static_cast<double>(fileTick) * perTick_ * kSmpteFraction + 0.5);
    // Rounded to the nearest 65536th, and held to 1e17 so that the cast to int64 cannot overflow.
    return t > 1e17 ? static_cast<std::int64_t>(1e17) : static_cast<std::int64_t>(t);
  }

 private:
  static constexpr std::int64_t kSmpteFraction = 65536;
  std::int64_t numerator_ = 0;
  std::int64_t denominator_ = 1;
  double perTick_ = 0;
};

// How far after a chord's first onset another note still belongs to it, in file ticks:
// a 64th note or 30 ms, whichever is longer, at the tempo in force at the onset.
class ChordReach {
 public:
  explicit ChordReach(const SmfSong& song) : song_(song) {}

  double operator()(std::int64_t tick) const {
    if (song_.smpte()) {
      const double ticksPerSecond = song_.framesPerSecond * song_.ticksPerFrame;
      // firstTempo / 16e6 is the length of a 64th note in seconds, since the tempo is microseconds
      // per quarter.
      return std::max(kChordSeconds, song_.firstTempo() / 16.0e6) * ticksPerSecond;
    }
    // The tempos are in tick order: the last one at or before the tick is in force.
    const auto after = std::upper_bound(
        song_.tempos.begin(), song_.tempos.end(), tick,
        [](std::int64_t t, const SmfTempo& tempo) { return t < tempo.tick; });
    // A tick before the first tempo entry, or a song with no entries, uses firstTempo.
    const std::uint32_t us =
        after == song_.tempos.begin() ? song_.firstTempo() : std::prev(after)->microsecondsPerQuarter;
    // At 120 bpm (500000 us) 30 ms is 0.06 quarters, below 1/16 = 0.0625, so the reach is 0.0625 *
    // 480 = 30 ticks at 480 per quarter. The max with 1 keeps a zero tempo from dividing by zero.
    const double quarters = std::max(kChordSeconds * 1.0e6 / std::max<std::uint32_t>(us, 1),
                                     1.0 / 16.0);
    return quarters * song_.ticksPerQuarter;
  }

 private:
  static constexpr double kChordSeconds = 0.030;
  const SmfSong& song_;
};

// The voice to read: the one asked for, the highest line of every voice, or the best
// candidate of those the track or channel asked for lets through.
struct Voice {
  int track = 0;
  int channel = 0;
  bool allVoices = false;
  std::string name;
  // With allVoices every note off the drum channel belongs to the voice; otherwise track and
  // channel must both match.
  bool Holds(const SmfNote& n) const {
    return allVoices ? n.channel != kDrumChannel : n.track == track && n.channel == channel;
  }
};

bool ChooseVoice(const SmfSong& song, const MelodyImportSettings& s, Voice& chosen,
                 std::string& error) {
  // allVoices succeeds only when at least one non-drum note exists. Otherwise it falls through to
  // the error below, using the track and channel asked for.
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

}  // namespace

std::span<const int> ProgramTempos() { return kProgramTempos; }

int NearestProgramTempo(std::uint32_t microsecondsPerQuarter) {
  // 500000 us gives 60e6 / 500000 = 120 bpm. The strict < keeps the earlier, smaller tempo of two
  // equally near.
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
  // A parse of an empty text writes nothing, so one event of room is enough; only its return
  // value, the reader's resolution, is used.
  NoteEvent unused[1];
  int count = 0;
  return row->parse(std::string(), 0, EventBuffer{unused, &count}, notation::ReaderSettings{});
}

bool NotationKeepsNote(int phoneType, int note) {
  if (note < 0 || note > midi::kLastNote) return false;
  const notation::PhoneTypeInfo* row = notation::FindPhoneType(phoneType);
  if (!row) return true;
  // One note sounded at tick 0 and released at tick 1, rendered at one tick per sixteenth. An
  // unknown type has returned true above, which is how phoneType -1 keeps every note.
  const NoteEvent written[] = {{midi::kNoteOn, static_cast<std::uint8_t>(note), 100, 0},
                               {midi::kNoteOn, static_cast<std::uint8_t>(note), 0, 1}};
  const std::string text = row->render(written, 2, 1);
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
  // Exactly one sounding event must come back, and it must be the same note; with one event,
  // `same` describes that event.
  return notesRead == 1 && same;
}

std::array<bool, midi::kNoteCount> NotesKept(int phoneType) {
  std::array<bool, midi::kNoteCount> keeps{};
  for (int note = 0; note < midi::kNoteCount; ++note)
    keeps[note] = NotationKeepsNote(phoneType, note);
  return keeps;
}

int FitOctaves(std::span<const int> notes, const std::array<bool, midi::kNoteCount>& keeps) {
  const auto kept = [&](int shift) {
    int count = 0;
    for (int note : notes) {
      const int p = note + shift;
      if (p >= 0 && p <= 127 && keeps[p]) ++count;
    }
    return count;
  };
  int best = 0;
  int bestKept = kept(0);
  // Distances 1 to 10 are tried in turn, up before down. The strict > means a tie never replaces
  // the earlier, smaller move, and 0 stands unless some move keeps more.
  for (int distance = 1; distance <= 10; ++distance) {
    for (int octaves : {distance, -distance}) {
      const int count = kept(12 * octaves);
      if (count > bestKept) {
        best = octaves;
        bestKept = count;
      }
    }
  }
  return best;
}

std::vector<LineNote> HighestLine(const SmfSong& song, std::span<const SmfNote* const> notes,
                                  int& overlaps) {
  std::vector<const SmfNote*> sorted(notes.begin(), notes.end());
  // Onsets in order; at the same onset the highest note first. The stable sort keeps input order
  // for equal start and pitch.
  std::stable_sort(sorted.begin(), sorted.end(), [](const SmfNote* a, const SmfNote* b) {
    return a->start != b->start ? a->start < b->start : a->note > b->note;
  });
  const ChordReach reachAt(song);
  std::vector<LineNote> line;
  for (std::size_t i = 0; i < sorted.size();) {
    const SmfNote& first = *sorted[i];
    const double reach = reachAt(first.start);
    const SmfNote* top = &first;
    std::int64_t end = first.end;
    std::size_t j = i + 1;
    // Every note whose onset lies within the reach of the chord's first onset joins the chord. The
    // chord sounds its top note until the latest end among its notes.
    for (; j < sorted.size() && static_cast<double>(sorted[j]->start - first.start) < reach; ++j) {
      if (sorted[j]->note > top->note) top = sorted[j];
      end = std::max(end, sorted[j]->end);
    }
    overlaps += static_cast<int>(j - i - 1);
    i = j;
    // The end is never before the start, so a note with a broken end becomes zero-length, not
    // negative.
    const LineNote chord{top->note, top->velocity, first.start, std::max(end, first.start)};
    if (!line.empty() && chord.start < line.back().end) {
      LineNote& before = line.back();
      // A lower chord is dropped only if the note before sounds on for at least a reach past its
      // start. Otherwise the note before is cut at the chord's start.
      if (chord.note < before.note && static_cast<double>(before.end - chord.start) >= reach) {
        ++overlaps;  // under a note that goes on sounding
        continue;
      }
      before.end = chord.start;
    }
    line.push_back(chord);
  }
  return line;
}

int NotationGridTicks(int phoneType) {
  const notation::PhoneTypeInfo* row = notation::FindPhoneType(phoneType);
  if (!row) return 1;
  // Notes one grid, two grids and one grid apart (and a last one, which some notations
  // lose) must come back one and two times some distance apart.
  for (int grid = 1; grid < 8; ++grid) {
    const unsigned ticks[] = {0, 1, 3, 4, 5};
    NoteEvent written[10];
    for (int k = 0; k < 5; ++k) {
      // For grid 2 the onsets are ticks 0, 2, 6, 8, 10, each note one tick long, on pitches 60,
      // 62, ... 68.
      const auto tick = static_cast<std::uint16_t>(ticks[k] * grid);
      written[2 * k] = {midi::kNoteOn, static_cast<std::uint8_t>(60 + 2 * k), 100, tick};
      written[2 * k + 1] = {midi::kNoteOn, static_cast<std::uint8_t>(60 + 2 * k), 0,
                            static_cast<std::uint16_t>(tick + 1)};
    }
    std::array<NoteEvent, kEventCapacity> events{};
    int count = 0;
    row->parse(row->render(written, 10, ImportTicksPerSixteenth(phoneType)), 0, EventBuffer{events.data(), &count},
               notation::ReaderSettings{});
    std::vector<int> onsets;
    for (int i = 0; i < count; ++i) {
      if (events[i].velocity != 0) onsets.push_back(events[i].tick);
    }
    // The grid is accepted when the first three gaps read back in the ratio 1:2:1, whatever their
    // size. The fifth note is spare, for notations that lose the last one.
    if (onsets.size() >= 4 && onsets[1] > onsets[0] && onsets[2] - onsets[1] == 2 * (onsets[1] - onsets[0]) &&
        onsets[3] - onsets[2] == onsets[1] - onsets[0]) {
      return grid;
    }
  }
  return 1;
}

bool ImportMelody(const SmfSong& song, const MelodyImportSettings& settings,
                  const EventBuffer& buffer, MelodyImportReport& report, std::string& error) {
  // The report is reset before any step can fail; on failure it holds only the nearest tempo.
  report = MelodyImportReport{};
  report.nearestTempo = NearestProgramTempo(song.firstTempo());
  Voice voice{};
  if (!ChooseVoice(song, settings, voice, error)) return false;
  report.track = voice.track;
  report.channel = voice.channel;
  report.allVoices = voice.allVoices;
  report.name = voice.name;
  // Drums are counted only when no channel was asked for, and only in the track asked for if there
  // is one.
  if (settings.channel == 0) {
    for (const SmfNote& n : song.notes) {
      if (n.channel == kDrumChannel && (settings.track == 0 || n.track == settings.track)) {
        ++report.drums;
      }
    }
  }

  std::vector<const SmfNote*> voiceNotes;
  for (const SmfNote& n : song.notes) {
    if (voice.Holds(n)) voiceNotes.push_back(&n);
  }
  std::vector<LineNote> line = HighestLine(song, voiceNotes, report.overlaps);
  // Transposing comes first, so FitOctaves judges the transposed pitches; without fit, octaveShift
  // stays 0.
  for (LineNote& n : line) n.note += settings.transpose;
  const std::array<bool, midi::kNoteCount> keeps = NotesKept(settings.phoneType);
  if (settings.fit) {
    std::vector<int> pitches;
    for (const LineNote& n : line) pitches.push_back(n.note);
    report.octaveShift = FitOctaves(pitches, keeps);
  }
  const int shift = 12 * report.octaveShift;

  const TickScale scale(song, settings.ticksPerSixteenth);
  std::vector<TimedNote> timed;
  timed.reserve(line.size());
  for (const LineNote& n : line) {
    const int p = n.note + shift;
    // Pitches outside 0-127 after the shift, or ones the notation does not keep, are counted and
    // left out.
    if (p < 0 || p > 127 || !keeps[p]) {
      ++report.outOfRange;
      continue;
    }
    timed.push_back({static_cast<std::uint8_t>(p), n.velocity, scale(n.start), scale(n.end)});
  }
  const PlacementReport placed = PlaceOnGrid(timed, scale.denominator(),
                                             NotationGridTicks(settings.phoneType), buffer);
  report.notes = placed.stored;
  report.overlaps += placed.tooClose;
  report.beyondBuffer = placed.beyond;
  report.moved = placed.moved;
  // largestMove / denominator gives target ticks, and dividing by ticksPerSixteenth gives
  // sixteenths; the max with 1 keeps a zero setting from dividing by zero.
  report.movedBy = static_cast<double>(placed.largestMove) /
                   static_cast<double>(scale.denominator()) /
                   std::max(settings.ticksPerSixteenth, 1);
  return true;
}

}  // namespace formats
