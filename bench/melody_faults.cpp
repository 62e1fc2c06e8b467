// melody_faults: what importing real MIDI files does to their melodies. For each file
// given, its melody is imported for MIDI (2 ticks a sixteenth) and for Do-Re-Mi text,
// and the program counts the faults a musician hears:
//   stuck   note-ons in the buffer not directly followed by their note-off;
//   chords  chords (onsets within a 64th or 30 ms) whose top note is not what the buffer
//           plays at the chord's onset (unless a higher note of the line sounds on over
//           it), or is played for one tick where the chord lasts four or more and no
//           note follows at once (-v lists them);
//   drift   the largest distance, in sixteenths, between where the Do-Re-Mi text puts a
//           note (its lengths added up) and where the file plays it.
// Uses only the import's long-standing interface, so that the same source can be built
// against an earlier version to compare.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/MelodyLine.h"
#include "formats/SmfReader.h"
#include "notation/Notation.h"

namespace {

bool verbose = false;  // -v: every wrong chord, and what is played around it

struct Faults {
  int notes = 0;
  int stuck = 0;
  int chords = 0;
  int chordFaults = 0;
  double drift = 0;  // sixteenths
};

double ReachTicks(const formats::SmfSong& song, std::int64_t tick) {
  std::uint32_t us = song.firstTempo();
  for (const formats::SmfTempo& t : song.tempos) {
    if (t.tick > tick) break;
    us = t.microsecondsPerQuarter;
  }
  return std::max(0.030e6 / us, 1.0 / 16) * song.ticksPerQuarter;
}

bool Import(const formats::SmfSong& song, int phoneType, std::array<NoteEvent, kEventCapacity>& events,
            int& count, formats::MelodyImportReport& report) {
  formats::MelodyImportSettings s;
  s.phoneType = phoneType;
  s.ticksPerSixteenth = 2;
  std::string error;
  count = 0;
  return formats::ImportMelody(song, s, EventBuffer{events.data(), &count}, report, error);
}

Faults Measure(const formats::SmfSong& song) {
  Faults f;
  std::array<NoteEvent, kEventCapacity> events{};
  int count = 0;
  formats::MelodyImportReport report;
  if (!Import(song, -1, events, count, report)) return f;
  const double perTick = song.ticksPerQuarter / 8.0;  // file ticks per buffer tick
  std::vector<std::pair<int, int>> played;             // note and on tick of each note
  std::vector<int> offs;
  for (int i = 0; i < count; ++i) {
    if (events[i].velocity == 0) continue;
    ++f.notes;
    const bool ended = i + 1 < count && events[i + 1].velocity == 0 &&
                       events[i + 1].note == events[i].note;
    if (!ended) ++f.stuck;
    played.push_back({events[i].note, events[i].tick});
    offs.push_back(ended ? events[i + 1].tick : events[i].tick);
  }

  // The chords of the voice read.
  std::vector<const formats::SmfNote*> voice;
  for (const formats::SmfNote& n : song.notes) {
    if (n.track == report.track && n.channel == report.channel) voice.push_back(&n);
  }
  std::stable_sort(voice.begin(), voice.end(),
                   [](auto* a, auto* b) { return a->start < b->start; });
  for (std::size_t i = 0; i < voice.size();) {
    const double reach = ReachTicks(song, voice[i]->start);
    std::size_t j = i;
    int top = -1;
    std::int64_t end = 0;
    while (j < voice.size() && voice[j]->start - voice[i]->start < reach) {
      top = std::max<int>(top, voice[j]->note);
      end = std::max(end, voice[j]->end);
      ++j;
    }
    if (j - i >= 2) {
      ++f.chords;
      const double onset = voice[i]->start / perTick;
      const double length = (end - voice[i]->start) / perTick;
      // Right: the top note starts with the chord and sounds on (or the next note of the
      // line follows within two ticks), or a higher note of the line goes on over it.
      bool good = false;
      for (std::size_t k = 0; k < played.size(); ++k) {
        const int on = played[k].second;
        if (std::abs(on - onset) <= 1.0 && played[k].first == top) {
          const bool followed = k + 1 < played.size() && played[k + 1].second <= on + 2;
          good = offs[k] - on > 1 || length < 4 || followed;
        } else if (on < onset - 1 && offs[k] > onset && played[k].first > top) {
          good = true;
        }
      }
      if (!good) {
        ++f.chordFaults;
        if (verbose) {
          std::printf("  chord at file tick %lld (tick %.1f, %.1f long):",
                      static_cast<long long>(voice[i]->start), onset, length);
          for (std::size_t k = i; k < j; ++k) {
            std::printf(" %d@%lld", voice[k]->note, static_cast<long long>(voice[k]->start));
          }
          std::printf("; played:");
          for (std::size_t k = 0; k < played.size(); ++k) {
            if (std::abs(played[k].second - onset) <= 4) {
              std::printf(" %d@%d-%d", played[k].first, played[k].second, offs[k]);
            }
          }
          std::printf("\n");
        }
      }
    }
    i = j;
  }

  // Drift of the Do-Re-Mi text: where its lengths put each note against where the
  // import placed it from the file (the import's own rounding is at most half a tick).
  if (!Import(song, notation::kDoremi, events, count, report)) return f;
  std::vector<int> onsets;
  for (int i = 0; i < count; ++i) {
    if (events[i].velocity != 0) onsets.push_back(events[i].tick);
  }
  long textAt = onsets.empty() ? 0 : onsets.front();
  for (std::size_t k = 0; k + 1 < onsets.size(); ++k) {
    textAt += 2 * ((onsets[k + 1] - onsets[k]) / 2);
    f.drift = std::max(f.drift, std::abs(onsets[k + 1] - textAt) / 2.0);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "-v") {
    verbose = true;
    ++first;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: melody_faults [-v] FILE.mid...\n");
    return 2;
  }
  int files = 0, withStuck = 0, withChordFaults = 0, drifting = 0;
  Faults total;
  for (int a = first; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    formats::SmfSong song;
    std::string error;
    if (!formats::ReadSmf(bytes, song, error) || song.smpte()) {
      std::printf("%-40s skipped: %s\n", argv[a], song.smpte() ? "SMPTE time" : error.c_str());
      continue;
    }
    const Faults f = Measure(song);
    ++files;
    withStuck += f.stuck > 0;
    withChordFaults += f.chordFaults > 0;
    drifting += f.drift >= 1;
    total.notes += f.notes;
    total.stuck += f.stuck;
    total.chords += f.chords;
    total.chordFaults += f.chordFaults;
    total.drift = std::max(total.drift, f.drift);
    std::printf("%-40s %5d notes, %4d stuck, %4d of %4d chords wrong, drift %5.1f sixteenths\n",
                argv[a], f.notes, f.stuck, f.chordFaults, f.chords, f.drift);
  }
  std::printf("melody_faults: %d files: %d with stuck notes (%d notes), %d with wrong chords "
              "(%d of %d chords), %d drifting a sixteenth or more (at most %.1f)\n",
              files, withStuck, total.stuck, withChordFaults, total.chordFaults, total.chords,
              drifting, total.drift);
  return 0;
}
