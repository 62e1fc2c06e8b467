// midi_import: reading a format-1 MIDI file of 10 000 notes (a tempo track, a melody with
// chords, a bass line, drums) and importing its melody for the P206 notation with --fit.
// Prints the median time of one import over repeated runs.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/MelodyLine.h"
#include "notation/Notation.h"
#include "tests/formats/SmfBuilder.h"
#include "formats/SmfReader.h"

namespace {

std::string TenThousandNotes() {
  using smfbuild::Track;
  Track tempo;
  for (int i = 0; i < 50; ++i) tempo.Tempo(i == 0 ? 0 : 960, 400000 + 2000 * i);
  Track melody(true), bass(true), drums(true);
  for (int i = 0; i < 2000; ++i) {  // 6000 notes: a melody note over a two-note chord
    melody.On(0, 1, 72 + i % 12).On(0, 1, 64).On(0, 1, 67);
    melody.Off(48, 1, 72 + i % 12).Off(0, 1, 64).Off(0, 1, 67);
  }
  for (int i = 0; i < 1000; ++i) bass.Note(0, 2, 36 + i % 7, 96);
  for (int i = 0; i < 3000; ++i) drums.Note(0, 10, 42, 32);
  return smfbuild::File(1, 96, {tempo, melody, bass, drums});
}

}  // namespace

int main() {
  const std::string file = TenThousandNotes();
  std::array<NoteEvent, kEventCapacity> events{};
  int count = 0;
  formats::MelodyImportSettings settings;
  settings.phoneType = notation::kP206;
  settings.ticksPerSixteenth = 1;
  settings.fit = true;

  std::vector<double> ms;
  formats::MelodyImportReport report;
  for (int run = 0; run < 50; ++run) {
    const auto start = std::chrono::steady_clock::now();
    formats::SmfSong song;
    std::string error;
    if (!formats::ReadSmf(file, song, error) ||
        !formats::ImportMelody(song, settings, EventBuffer{events.data(), &count}, report,
                               error)) {
      std::fprintf(stderr, "midi_import: %s\n", error.c_str());
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                           start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("midi_import: %zu-byte format-1 file, 10000 notes: median %.3f ms, best %.3f ms "
              "per import (%d notes kept, %d overlaps, %d drums, %d beyond the buffer)\n",
              file.size(), ms[ms.size() / 2], ms.front(), report.notes, report.overlaps,
              report.drums, report.beyondBuffer);
  return 0;
}
