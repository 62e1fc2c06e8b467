#include "formats/Rtttl.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "formats/MelodyLine.h"
#include "formats/NotePlacement.h"
#include "notation/Notation.h"
#include "midi/Midi.h"

namespace formats {
namespace {

constexpr int kDefaultDuration = 4;
constexpr int kDefaultOctave = 6;
constexpr int kDefaultBeatsPerMinute = 63;
constexpr int kLowestOctave = 4;
constexpr int kHighestOctave = 7;
constexpr int kDurations[] = {1, 2, 4, 8, 16, 32};

bool IsDuration(long value) {
  return std::find(std::begin(kDurations), std::end(kDurations), value) != std::end(kDurations);
}

// Pitch class of a note letter, lower case; -1 for none. "h" is the German b.
int PitchClassOf(char letter) {
  switch (letter) {
    case 'c': return 0;
    case 'd': return 2;
    case 'e': return 4;
    case 'f': return 5;
    case 'g': return 7;
    case 'a': return 9;
    case 'b':
    case 'h': return 11;
    default: return -1;
  }
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks the text and remembers where a fault lies.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  std::size_t Pos() const { return pos_; }
  void Skip() { ++pos_; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
  }
  bool Accept(char c) {
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // Digits as a number; -1 when there are none. The value stops growing at 100000, far
  // beyond every valid one, so that a long run of digits cannot overflow it.
  long Number() {
    if (!IsDigit(Peek())) return -1;
    long value = 0;
    while (IsDigit(Peek())) {
      value = std::min(value * 10 + (text_[pos_] - '0'), 100000L);
      ++pos_;
    }
    return value;
  }
  bool Fail(std::size_t at, std::string message, RtttlError& error) const {
    error.offset = at;
    error.message = std::move(message);
    return false;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct Defaults {
  int duration = kDefaultDuration;
  int octave = kDefaultOctave;
  int beatsPerMinute = kDefaultBeatsPerMinute;
};

// The number after d=, o=, b= or l=, kept in the defaults where it is one.
bool SettingValue(Scanner& s, char key, std::size_t valueAt, Defaults& d, RtttlError& error) {
  const long value = s.Number();
  if (value < 0) return s.Fail(valueAt, std::string("a number must follow ") + key + "=", error);
  if (key == 'l') {
    // How often handsets play the tune; Kanora's playback loops until stopped.
  } else if (key == 'd') {
    if (!IsDuration(value)) return s.Fail(valueAt, "d= must be 1, 2, 4, 8, 16 or 32", error);
    d.duration = static_cast<int>(value);
  } else if (key == 'o') {
    if (value < kLowestOctave || value > kHighestOctave) {
      return s.Fail(valueAt, "o= must be 4, 5, 6 or 7", error);
    }
    d.octave = static_cast<int>(value);
  } else {
    if (value < 1 || value > 999) return s.Fail(valueAt, "b= must be 1 to 999", error);
    d.beatsPerMinute = static_cast<int>(value);
  }
  return true;
}

bool ParseSettings(Scanner& s, Defaults& d, RtttlError& error) {
  for (;;) {
    s.SkipBlanks();
    if (s.Accept(':')) return true;
    if (s.AtEnd()) return s.Fail(s.Pos(), "the settings end without ':'", error);
    const std::size_t keyAt = s.Pos();
    const char key = Lower(s.Peek());
    if (key != 'd' && key != 'o' && key != 'b' && key != 'l' && key != 's') {
      return s.Fail(keyAt, "a setting must be d=, o= or b=", error);
    }
    s.Skip();
    s.SkipBlanks();
    if (!s.Accept('=')) return s.Fail(s.Pos(), std::string("'=' must follow ") + key, error);
    s.SkipBlanks();
    const std::size_t valueAt = s.Pos();
    if (key == 's') {
      // The style handsets play the notes in (natural, continuous, staccato): Kanora
      // takes the lengths as written whatever the style.
      const char style = Lower(s.Peek());
      if (style != 'n' && style != 'c' && style != 's') {
        return s.Fail(valueAt, "s= must be n, c or s", error);
      }
      s.Skip();
    } else if (!SettingValue(s, key, valueAt, d, error)) {
      return false;
    }
    s.SkipBlanks();
    if (s.Accept(',')) continue;
    if (s.Accept(':')) return true;
    return s.Fail(s.Pos(), "',' or ':' must follow a setting", error);
  }
}

bool ParseNote(Scanner& s, const Defaults& d, RtttlNote& note, RtttlError& error) {
  const std::size_t durationAt = s.Pos();
  long duration = s.Number();
  if (duration < 0) {
    duration = d.duration;
  } else if (!IsDuration(duration)) {
    return s.Fail(durationAt, "a duration must be 1, 2, 4, 8, 16 or 32", error);
  }
  const char letter = Lower(s.Peek());
  const bool pause = letter == 'p';
  const int pitchClass = PitchClassOf(letter);
  if (!pause && pitchClass < 0) {
    return s.Fail(s.Pos(), "a note must be a to g, h or p", error);
  }
  s.Skip();
  int semitone = pitchClass;
  if (s.Peek() == '#') {
    if (pause) return s.Fail(s.Pos(), "a pause cannot be sharp", error);
    s.Skip();
    ++semitone;
  }
  bool dotted = s.Accept('.');
  int octave = d.octave;
  if (IsDigit(s.Peek())) {
    if (pause) return s.Fail(s.Pos(), "a pause has no octave", error);
    const std::size_t octaveAt = s.Pos();
    const long value = s.Number();
    if (value < kLowestOctave || value > kHighestOctave) {
      return s.Fail(octaveAt, "an octave must be 4, 5, 6 or 7", error);
    }
    octave = static_cast<int>(value);
  }
  if (!dotted) dotted = s.Accept('.');
  note.length = kRtttlWhole / static_cast<int>(duration);
  if (dotted) note.length += note.length / 2;
  note.note = pause ? -1 : 12 * (octave + 1) + semitone;
  return true;
}

// A ';' may close the notes, as many files have it; only blanks may follow it. True
// when it stands here, with a message in `error` when more follows.
bool EndsWithSemicolon(Scanner& s, RtttlError& error) {
  if (!s.Accept(';')) return false;
  s.SkipBlanks();
  if (!s.AtEnd()) s.Fail(s.Pos(), "nothing may follow the closing ';'", error);
  return true;
}

}  // namespace

bool ParseRtttl(std::string_view text, RtttlSong& song, RtttlError& error) {
  song = RtttlSong{};
  error = RtttlError{};
  const std::size_t colon = text.find(':');
  Scanner s(text);
  if (colon == std::string_view::npos) {
    return s.Fail(text.size(), "the name ends without ':'", error);
  }
  song.name = std::string(text.substr(0, colon));
  while (s.Pos() <= colon) s.Skip();

  Defaults d;
  if (!ParseSettings(s, d, error)) return false;
  song.beatsPerMinute = d.beatsPerMinute;

  s.SkipBlanks();
  if (s.AtEnd() || EndsWithSemicolon(s, error)) return error.message.empty();
  for (;;) {
    RtttlNote note;
    if (!ParseNote(s, d, note, error)) return false;
    song.notes.push_back(note);
    s.SkipBlanks();
    if (s.AtEnd() || EndsWithSemicolon(s, error)) return error.message.empty();
    if (!s.Accept(',')) return s.Fail(s.Pos(), "',' must stand between notes", error);
    s.SkipBlanks();
    if (s.AtEnd()) return s.Fail(s.Pos(), "a note must follow ','", error);
  }
}

RtttlFitReport FitRtttlSong(RtttlSong& song, int phoneType, int transpose) {
  RtttlFitReport report;
  std::vector<int> pitches;
  for (const RtttlNote& n : song.notes) {
    if (n.note >= 0) pitches.push_back(n.note + transpose);
  }
  const std::array<bool, midi::kNoteCount> keeps = NotesKept(phoneType);
  report.octaveShift = FitOctaves(pitches, keeps);
  const int shift = 12 * report.octaveShift;

  // A note left out keeps its time as a pause, so that the notes after it stay where
  // they are; after the last note kept there is nothing to keep in place.
  std::vector<bool> leftOut(song.notes.size(), false);
  std::size_t end = 0;
  for (std::size_t i = 0; i < song.notes.size(); ++i) {
    RtttlNote& n = song.notes[i];
    if (n.note < 0) continue;
    const int p = n.note + shift + transpose;
    if (p < 0 || p > 127 || !keeps[p]) {
      leftOut[i] = true;
      n.note = -1;
      ++report.outOfRange;
    } else {
      n.note += shift;
      end = i + 1;
    }
  }
  std::size_t kept = end;
  for (std::size_t i = end; i < song.notes.size(); ++i) {
    if (!leftOut[i]) song.notes[kept++] = song.notes[i];
  }
  song.notes.resize(kept);
  return report;
}

RtttlReadReport AppendRtttlSong(const RtttlSong& song, const EventBuffer& buffer,
                                int ticksPerSixteenth, std::uint8_t velocity, int transpose,
                                int gridTicks, bool rests) {
  RtttlReadReport report;
  const std::int64_t tps = std::max(ticksPerSixteenth, 1);
  // Times in quarters of a tick: a sixteenth is 4 64ths, so a 64th is tps / 4 ticks.
  constexpr std::int64_t kQuarters = 4;

  // Pauses after the last note have no note to carry them.
  std::size_t notesLeft = static_cast<std::size_t>(std::count_if(
      song.notes.begin(), song.notes.end(), [](const RtttlNote& n) { return n.note >= 0; }));
  std::vector<TimedNote> timed;
  std::int64_t position = 0;  // in 64ths
  for (const RtttlNote& note : song.notes) {
    const std::int64_t start = position;
    position += note.length;
    if (note.note < 0) {
      if (notesLeft == 0) ++report.trailingPauses;
      continue;
    }
    --notesLeft;
    const auto pitch = static_cast<std::uint8_t>((note.note + transpose) & 0xFF);
    timed.push_back({pitch, velocity, start * tps, position * tps});
  }
  const PlacementReport placed = PlaceOnGrid(timed, kQuarters, gridTicks, buffer, rests);
  report.appended = placed.stored;
  if (placed.beyond > 0) {
    // The buffer's room or its 16-bit clock ended the melody.
    const bool full = !buffer.events || buffer.size() + 2 > kEventCapacity;
    (full ? report.dropped : report.pastLastTick) = placed.beyond;
  }
  report.tooClose = placed.tooClose;
  report.moved = placed.moved;
  report.movedBy = static_cast<double>(placed.largestMove) / kQuarters / static_cast<double>(tps);
  return report;
}

namespace {

struct Duration {
  int value;    // 1 to 32
  bool dotted;
  int length;   // in 64ths
};

constexpr std::array<Duration, 12> kLengths = {{
    {32, false, 2}, {32, true, 3}, {16, false, 4}, {16, true, 6}, {8, false, 8},
    {8, true, 12}, {4, false, 16}, {4, true, 24}, {2, false, 32}, {2, true, 48},
    {1, false, 64}, {1, true, 96},
}};
constexpr Duration kLongest = kLengths.back();

// The duration nearest to `target` (in 64ths times `scale`); on a tie the plain one,
// then the shorter.
Duration Nearest(std::int64_t target, std::int64_t scale) {
  Duration best = kLengths.front();
  std::int64_t bestError = -1;
  for (const Duration& d : kLengths) {
    const std::int64_t err = std::llabs(d.length * scale - target);
    if (bestError < 0 || err < bestError || (err == bestError && best.dotted && !d.dotted)) {
      best = d;
      bestError = err;
    }
  }
  return best;
}

struct Piece {
  Duration duration;
  int note;  // -1 for a pause
};

// Pieces that fill `target` (64ths times `scale`). A note is one piece of the nearest
// duration, or a dotted whole note and pauses after it when it is longer than that.
// Pauses are the longest durations that fit, as long as more than half the shortest
// is left.
std::vector<Duration> Fill(std::int64_t target, std::int64_t scale, bool note) {
  std::vector<Duration> pieces;
  if (note) {
    if (target <= kLongest.length * scale) {
      pieces.push_back(Nearest(target, scale));
      return pieces;
    }
    pieces.push_back(kLongest);
    target -= kLongest.length * scale;
  }
  while (2 * target >= 3 * scale) {
    Duration fit = kLengths.front();
    for (const Duration& d : kLengths) {
      if (d.length * scale <= target) fit = d;
    }
    pieces.push_back(fit);
    target -= fit.length * scale;
  }
  return pieces;
}

// Whether `ticks` is exactly the length of a duration, dotted or not.
bool IsDurationLength(std::int64_t ticks, std::int64_t scale) {
  return std::any_of(kLengths.begin(), kLengths.end(),
                     [&](const Duration& d) { return d.length * scale == ticks * 4; });
}

int Digits(int value) { return value >= 10 ? 2 : 1; }

const char* const kLetters[12] = {"c", "c#", "d", "d#", "e", "f",
                                  "f#", "g", "g#", "a", "a#", "b"};

}  // namespace

std::string WriteRtttl(const NoteEvent* events, int eventCount, int ticksPerSixteenth,
                       std::string_view name, int beatsPerMinute, RtttlWriteReport& report) {
  report = RtttlWriteReport{};
  const std::int64_t scale = std::max(ticksPerSixteenth, 1);
  // Lengths are compared in 64ths times the ticks per sixteenth: a tick is 4 of them.
  const auto units = [](std::int64_t ticks) { return std::max<std::int64_t>(ticks, 0) * 4; };

  // Each sounding event is a note; its note-off is the first velocity-0 event of the
  // same note before the next note starts, if there is one.
  struct Sounding {
    int note;
    std::int64_t on;
    std::int64_t off;  // -1 when none
  };
  std::vector<Sounding> notes;
  // Where a rest starts between two notes, the one before ends.
  std::vector<std::int64_t> restsAt;
  for (int i = notation::NextNoteOrRest(events, eventCount, -1); i >= 0;
       i = notation::NextNoteOrRest(events, eventCount, i)) {
    if (events[i].velocity == 0) restsAt.push_back(events[i].tick);
  }
  for (int i = 0; events && i < eventCount; ++i) {
    const NoteEvent& e = events[i];
    if (e.velocity != 0) {
      notes.push_back({e.note, e.tick, -1});
    } else if (!notes.empty() && notes.back().off < 0 && e.note == notes.back().note) {
      notes.back().off = e.tick;
    }
  }

  // A recording, and a melody read from phone notation, end every note within its
  // first sixteenth: such a note-off only ends the press of a key, and each note lasts
  // until the next one starts. A note-off further on tells the note's length (RTTTL
  // and MIDI read in): every note then lasts to its own note-off, and the silence up
  // to the next note is written as pauses.
  const bool lengthsFromNoteOffs = std::any_of(notes.begin(), notes.end(), [&](const Sounding& n) {
    return n.off >= 0 && n.off - n.on > scale;
  });

  // The whole melody moves by octaves into octaves 4 to 7; only notes that no move
  // brings in with the rest are moved on their own.
  std::array<bool, midi::kNoteCount> inRange{};
  for (int p = 12 * (kLowestOctave + 1); p < 12 * (kHighestOctave + 2); ++p) inRange[p] = true;
  std::vector<int> pitches;
  for (const Sounding& n : notes) {
    pitches.push_back(n.note);
    if (n.note > midi::kLastNote || !inRange[n.note]) ++report.outside;
  }
  report.octaveShift = FitOctaves(pitches, inRange);

  std::vector<Piece> pieces;
  std::int64_t ahead = 0;  // how far the text has got past the performance
  const auto add = [&](std::int64_t length, int note) {
    const std::vector<Duration> fill = Fill(length - ahead, scale, note >= 0);
    std::int64_t written = 0;
    for (std::size_t k = 0; k < fill.size(); ++k) {
      pieces.push_back({fill[k], k == 0 ? note : -1});
      written += fill[k].length * scale;
    }
    ahead += written - length;
  };

  for (std::size_t k = 0; k < notes.size(); ++k) {
    const Sounding& n = notes[k];
    if (k == 0 && n.on > 0) add(units(n.on), -1);
    std::int64_t sounding = 0;
    std::int64_t silence = 0;
    if (k + 1 == notes.size()) {
      // The last note: to its note-off, but at least 4 ticks unless the note-offs
      // tell the lengths.
      const std::int64_t held = n.off >= 0 ? n.off - n.on : 4;
      sounding = lengthsFromNoteOffs ? std::max<std::int64_t>(held, 1)
                                     : std::max<std::int64_t>(held, 4);
    } else {
      const std::int64_t next = notes[k + 1].on;
      const auto rest = std::find_if(restsAt.begin(), restsAt.end(), [&](std::int64_t t) {
        return t > n.on && t < next;
      });
      // A note joined to the next has its note-off one tick before it, where a note
      // followed by a pause of one tick has it too: the tick is a pause only when the
      // note without it has a duration's length and with it has none.
      const std::int64_t gap = next - n.off;
      const bool pause = gap > 1 || (gap == 1 && IsDurationLength(n.off - n.on, scale) &&
                                     !IsDurationLength(next - n.on, scale));
      if (rest != restsAt.end()) {
        sounding = *rest - n.on;
        silence = next - *rest;
      } else if (lengthsFromNoteOffs && n.off >= 0 && pause) {
        sounding = n.off - n.on;
        silence = next - n.off;
      } else {
        sounding = next - n.on;
      }
    }
    int note = n.note + 12 * report.octaveShift;
    if (note < 12 * (kLowestOctave + 1) || note >= 12 * (kHighestOctave + 2)) {
      ++report.movedByOctaves;
      while (note < 12 * (kLowestOctave + 1)) note += 12;
      while (note >= 12 * (kHighestOctave + 2)) note -= 12;
    }
    add(units(sounding), note);
    if (silence > 0) add(units(silence), -1);
    ++report.notes;
  }

  // The defaults that make the text shortest; the standard ones unless others win.
  const auto cost = [&](int duration, int octave) {
    std::int64_t total = Digits(duration);
    for (const Piece& p : pieces) {
      if (p.duration.value != duration) total += Digits(p.duration.value);
      if (p.note >= 0 && p.note / 12 - 1 != octave) total += 1;
    }
    return total;
  };
  int bestDuration = kDefaultDuration, bestOctave = kDefaultOctave;
  std::int64_t bestCost = cost(bestDuration, bestOctave);
  for (int duration : kDurations) {
    for (int octave = kLowestOctave; octave <= kHighestOctave; ++octave) {
      const std::int64_t c = cost(duration, octave);
      if (c < bestCost) {
        bestCost = c;
        bestDuration = duration;
        bestOctave = octave;
      }
    }
  }

  std::string text(name);
  text += ":d=" + std::to_string(bestDuration) + ",o=" + std::to_string(bestOctave) +
          ",b=" + std::to_string(beatsPerMinute) + ":";
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    if (k > 0) text += ',';
    if (p.duration.value != bestDuration) text += std::to_string(p.duration.value);
    text += p.note < 0 ? "p" : kLetters[p.note % 12];
    if (p.duration.dotted) text += '.';
    if (p.note >= 0 && p.note / 12 - 1 != bestOctave) text += std::to_string(p.note / 12 - 1);
  }
  text += '\n';
  return text;
}

bool IsRtttlName(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && c <= 0x7E && c != ':'; });
}

std::string RtttlName(const std::optional<std::string>& name, const std::string& title) {
  std::string chosen;
  if (name) chosen = *name;
  else if (!title.empty() && IsRtttlName(title)) chosen = title;
  else chosen = kRtttlDefaultName;
  if (chosen.size() > kRtttlNameLimit) chosen.resize(kRtttlNameLimit);
  return chosen;
}

}  // namespace formats
