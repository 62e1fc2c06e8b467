#pragma once
// The events of two melodies compared.
#include <cstddef>
#include <vector>

#include "notation/NoteEvent.h"

namespace testsupport {

/// True when both hold the same events, status, note, velocity and tick, in order.
inline bool SameEvents(const std::vector<NoteEvent>& a, const std::vector<NoteEvent>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].status != b[i].status || a[i].note != b[i].note ||
        a[i].velocity != b[i].velocity || a[i].tick != b[i].tick)
      return false;
  return true;
}

}  // namespace testsupport
