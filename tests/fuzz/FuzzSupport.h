#pragma once
// What the fuzz targets share: a check that stops the run loudly, and an event buffer.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "notation/EventBuffer.h"
#include "notation/NoteEvent.h"

#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);  \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

namespace fuzz {

struct Buffer {
  std::array<NoteEvent, kEventCapacity> events{};
  int count = 0;
  EventBuffer view() { return EventBuffer{events.data(), &count}; }
};

/// What every reader and importer promises, whatever the text: at most the buffer's
/// room, note-on and note-off pairs of status 0x90, never a note number above 127, and
/// every note ended where playback reaches it.
inline void CheckReadBuffer(const Buffer& b) {
  FUZZ_CHECK(b.count >= 0 && b.count <= kEventCapacity);
  FUZZ_CHECK(EveryNoteEnds(b.events.data(), b.count));
  FUZZ_CHECK(b.count % 2 == 0);
  for (int i = 0; i < b.count; ++i) {
    FUZZ_CHECK(b.events[i].status == 0x90);
    FUZZ_CHECK(b.events[i].note <= 127);
    if (i % 2 == 1) {
      FUZZ_CHECK(b.events[i].velocity == 0);
      FUZZ_CHECK(b.events[i].note == b.events[i - 1].note);
    }
  }
}

}  // namespace fuzz
