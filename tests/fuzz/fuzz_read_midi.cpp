// Fuzz target: the MIDI file reader and the melody import. Whatever the bytes, the
// reader stays inside them, and an import fills the buffer with rising ticks, every note
// ended, and notes that the chosen notation writes and reads back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzSupport.h"
#include "formats/MelodyLine.h"
#include "formats/SmfReader.h"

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

  // The last byte picks the settings, so that every notation and --fit get their turn.
  const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
  formats::MelodyImportSettings settings;
  settings.phoneType = (pick & 7) < 4 ? (pick & 7) : -1;
  settings.ticksPerSixteenth = 1 + ((pick >> 3) & 1);
  settings.fit = (pick >> 4) & 1;
  settings.transpose = (pick >> 5) - 3;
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
