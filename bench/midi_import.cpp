// midi_import: reading a format-1 MIDI file of 10 000 notes (a tempo track, a melody with
// chords, a bass line, drums) and importing its melody for the P206 notation with --fit;
// then the choice of voice alone in a file of 20 tracks, and the candidate it puts first.
// Prints the median time of one import, and of one ranking, over repeated runs.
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
#include "formats/VoiceChoice.h"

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

// Twenty tracks as an arrangement has them: a tempo track, a named melody, and 18
// accompanying voices (chords, bass, busy figures, drums), 40 000 notes in all.
std::string TwentyTracks() {
  using smfbuild::Track;
  std::vector<Track> tracks(20);
  tracks[0].Tempo(0, 500000);
  tracks[1].Name(0, "Melody").Program(0, 1, 73);
  for (int i = 0; i < 1000; ++i) tracks[1].Note(0, 1, 72 + (i * 5) % 12, 96);
  for (int t = 2; t < 20; ++t) {
    const int channel = t == 19 ? 10 : 1 + t % 15 + (t % 15 >= 9 ? 1 : 0);
    Track& track = tracks[std::size_t(t)];
    track.Program(0, channel, 24 + t);
    if (t % 3 == 0) {  // chords
      for (int i = 0; i < 700; ++i) {
        track.On(0, channel, 55).On(0, channel, 59).On(0, channel, 62);
        track.Off(137, channel, 55).Off(0, channel, 59).Off(0, channel, 62);
      }
    } else {  // a figure of sixteenth notes, or a bass line, or drums
      for (int i = 0; i < 2100; ++i) track.Note(0, channel, (t % 3 == 1 ? 40 : 76) + i % 7, 24);
    }
  }
  return smfbuild::File(1, 96, tracks);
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

  // The choice of voice alone, in a file of 20 tracks.
  const std::string twenty = TwentyTracks();
  formats::SmfSong song;
  std::string error;
  if (!formats::ReadSmf(twenty, song, error)) {
    std::fprintf(stderr, "midi_import: %s\n", error.c_str());
    return 1;
  }
  std::vector<formats::VoiceCandidate> voices;
  ms.clear();
  for (int run = 0; run < 50; ++run) {
    const auto start = std::chrono::steady_clock::now();
    voices = formats::RankVoices(song);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                           start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  const formats::VoiceCandidate& best = voices.front();
  std::printf("midi_import: %d tracks, %zu notes: ranking %zu voices: median %.3f ms, best %.3f ms; "
              "first: track %d, channel %d \"%s\", %d notes, score %.1f\n",
              song.trackCount, song.notes.size(), voices.size(), ms[ms.size() / 2], ms.front(),
              best.track, best.channel, best.name.c_str(), best.notes, best.score);
  return 0;
}
