// Fuzz target: the MIDI file reader, the ranking of its voices and the melody import.
// Whatever the bytes, the reader stays inside them, the candidates come best first with
// measures in range, and an import fills the buffer with rising ticks, every note
// ended, and notes that the chosen notation writes and reads back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "formats/MelodyLine.h"
#include "formats/SmfReader.h"
#include "formats/VoiceChoice.h"
#include "notation/PhoneTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  formats::SmfSong song;
  std::string error;
  if (!formats::ReadSmf(bytes, song, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(song.format == 0 || song.format == 1);
  for (const formats::SmfNote& n : song.notes) {
    FUZZ_CHECK(n.note <= 127 && n.velocity > 0 && n.velocity <= 127);
    FUZZ_CHECK(n.channel >= 1 && n.channel <= 16 && n.end >= n.start);
  }

  const std::vector<formats::VoiceCandidate> voices = formats::RankVoices(song);
  for (std::size_t i = 0; i < voices.size(); ++i) {
    const formats::VoiceCandidate& v = voices[i];
    if (i > 0) FUZZ_CHECK(voices[i - 1].score >= v.score);
    FUZZ_CHECK(v.notes > 0 && v.lowest <= v.highest && v.highest <= 127);
    FUZZ_CHECK(v.program >= -1 && v.program <= 127 && !v.drums);
    FUZZ_CHECK(v.overlapPercent >= 0 && v.overlapPercent <= 100);
    FUZZ_CHECK(v.soundingPercent >= 0 && v.soundingPercent <= 100);
  }

  // The last byte picks the settings, so that every notation and --fit get their turn;
  // the one before it the highest line of all voices.
  const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
  formats::MelodyImportSettings settings;
  settings.phoneType = (pick & 7) < notation::PhoneTypeCount() ? (pick & 7) : -1;
  settings.ticksPerSixteenth = 1 + ((pick >> 3) & 1);
  settings.fit = (pick >> 4) & 1;
  settings.transpose = (pick >> 5) - 3;
  settings.allVoices = size > 1 && (data[size - 2] & 1);
  fuzz::Buffer b;
  formats::MelodyImportReport report;
  if (!formats::ImportMelody(song, settings, b.view(), report, error)) return 0;
  fuzz::CheckReadBuffer(b);
  int notes = 0;
  for (int i = 0; i < b.count; ++i) {
    // Ticks never fall: nothing is stored past the 16-bit clock.
    if (i > 0) FUZZ_CHECK(b.events[i].tick >= b.events[i - 1].tick);
    if (b.events[i].velocity != 0) {
      ++notes;
      FUZZ_CHECK(formats::NotationKeepsNote(settings.phoneType, b.events[i].note));
    }
  }
  FUZZ_CHECK(notes == report.notes);
  return 0;
}
