// Fuzz target: the event-line reader of kanora-convert. Lines that read are written
// again and must read back to the same buffer; the buffer also goes into a MIDI file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/EventLines.h"
#include "tests/fuzz/FuzzSupport.h"
#include "formats/SmfWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::Buffer b;
  std::string error;
  std::int64_t dropped = 0;
  const bool read = convert::ReadEventLines(text, b.view(), error, dropped);

  // Handed out a few bytes at a time, as a pipe may give it, the input reads the same.
  const std::size_t piece = 1 + (size > 0 ? data[0] % 7 : 0);
  std::size_t taken = 0;
  fuzz::Buffer pieces;
  std::string piecesError;
  std::int64_t piecesDropped = 0;
  const bool piecesRead = convert::ReadEventLines(
      [&](char* chunk, std::size_t room) {
        const std::size_t n = std::min({room, piece, text.size() - taken});
        text.copy(chunk, n, taken);
        taken += n;
        return n;
      },
      pieces.view(), piecesError, piecesDropped);
  FUZZ_CHECK(piecesRead == read && piecesError == error && piecesDropped == dropped);
  FUZZ_CHECK(pieces.count == b.count);
  for (int i = 0; i < b.count; ++i) {
    FUZZ_CHECK(pieces.events[i].note == b.events[i].note);
    FUZZ_CHECK(pieces.events[i].tick == b.events[i].tick);
  }

  if (!read) {
    FUZZ_CHECK(error.rfind("line ", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(b.count <= kEventCapacity && dropped >= 0);

  const int ticksPerSixteenth = 1 + (size & 1);
  const std::string lines = convert::WriteEventLines(b.events.data(), b.count, ticksPerSixteenth);
  fuzz::Buffer back;
  FUZZ_CHECK(convert::ReadEventLines(lines, back.view(), error, dropped));
  FUZZ_CHECK(back.count == b.count && dropped == 0);
  // Reading stops before a tick would wrap: the stored ticks rise, and read back
  // unchanged.
  for (int i = 1; i < b.count; ++i) FUZZ_CHECK(b.events[i].tick > b.events[i - 1].tick);
  for (int i = 0; i < b.count; ++i) {
    FUZZ_CHECK(back.events[i].status == b.events[i].status);
    FUZZ_CHECK(back.events[i].note == b.events[i].note);
    FUZZ_CHECK(back.events[i].velocity == b.events[i].velocity);
    FUZZ_CHECK(back.events[i].tick == b.events[i].tick);
  }

  formats::SmfReport report;
  const std::string midi = formats::WriteStandardMidiFile(b.events.data(), b.count,
                                                          ticksPerSixteenth, 120, 0, report);
  FUZZ_CHECK(midi.compare(0, 4, "MThd") == 0);
  FUZZ_CHECK(report.written + report.notMidi + report.notReached == b.count);
  return 0;
}
