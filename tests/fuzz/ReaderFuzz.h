#pragma once
// One reader against arbitrary text: the first two bytes choose the settings and the
// start position, the rest is the text. What was read is written again in every
// notation, so the writers also meet whatever buffers the readers can build.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "notation/Notation.h"
#include "notation/PhoneTypes.h"

namespace fuzz {

using Reader = int (*)(const std::string&, std::size_t, const EventBuffer&,
                       const notation::ReaderSettings&);

inline int FuzzReader(Reader read, int ticksPerSixteenth, const std::uint8_t* data,
                      std::size_t size) {
  if (size < 2) return 0;
  notation::ReaderSettings settings;
  settings.octave = data[0] % 3;
  settings.velocity = data[1] & 0x7F;
  const std::size_t start = (data[0] >> 4) & 3;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  Buffer b;
  FUZZ_CHECK(read(text, start, b.view(), settings) == ticksPerSixteenth);
  CheckReadBuffer(b);
  for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
    std::string written;
    FUZZ_CHECK(notation::RenderSongText(type, b.events.data(), b.count, written,
                                        ticksPerSixteenth));
  }
  FUZZ_CHECK(notation::FindShortestInterval(b.events.data(), b.count) > 0);
  return 0;
}

}  // namespace fuzz
