// Fuzz target: every writer on buffers no recorder or reader would build: any
// status, velocity and tick, ticks out of order and wrapped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "notation/Notation.h"
#include "notation/PhoneTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Long lengths make long texts: a few dozen events exercise every path.
  constexpr std::size_t kMaxEvents = 64;
  fuzz::Buffer b;
  for (std::size_t i = 0; i + 5 <= size && std::size_t(b.count) < kMaxEvents; i += 5) {
    NoteEvent& e = b.events[std::size_t(b.count++)];
    e.status = data[i];
    e.note = data[i + 1];
    e.velocity = data[i + 2];
    e.tick = std::uint16_t(data[i + 3] | (data[i + 4] << 8));
  }
  const int unit = notation::FindShortestInterval(b.events.data(), b.count);
  FUZZ_CHECK(unit > 0);
  for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
    for (int ticksPerSixteenth = 1; ticksPerSixteenth <= 2; ++ticksPerSixteenth) {
      std::string text;
      FUZZ_CHECK(notation::RenderSongText(type, b.events.data(), b.count, text,
                                          ticksPerSixteenth));
      // Every note writes something; the text is never longer than the longest marks.
      FUZZ_CHECK(text.size() <= std::size_t(b.count) * 70000);
    }
  }
  return 0;
}
