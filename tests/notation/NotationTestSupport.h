#pragma once
// A small event buffer for the notation tests, and a spelling of melody text in the
// test sources' own UTF-8 that is turned into the CP932 bytes the notation works on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "notation/EventBuffer.h"
#include "notation/Notation.h"
#include "notation/NoteEvent.h"
#include "tests/support/Sjis.h"

inline bool operator==(const NoteEvent& a, const NoteEvent& b) {
  return a.status == b.status && a.note == b.note && a.velocity == b.velocity &&
         a.tick == b.tick;
}

inline void PrintTo(const NoteEvent& e, std::ostream* os) {
  *os << "{0x" << std::hex << int(e.status) << std::dec << " note " << int(e.note) << " vel "
      << int(e.velocity) << " @" << e.tick << "}";
}

namespace notation_test {

inline constexpr std::uint8_t kVelocity = 100;

/// A note as a test writes it: number, on tick, off tick, on velocity.
struct Note {
  int note;
  unsigned on;
  unsigned off;
  int velocity = kVelocity;
};

/// The events a list of notes stands for: note-on then its note-off, status 0x90.
inline std::vector<NoteEvent> Pairs(const std::vector<Note>& notes) {
  std::vector<NoteEvent> events;
  for (const Note& n : notes) {
    events.push_back({0x90, std::uint8_t(n.note), std::uint8_t(n.velocity),
                      std::uint16_t(n.on)});
    events.push_back({0x90, std::uint8_t(n.note), 0, std::uint16_t(n.off)});
  }
  return events;
}

/// Storage and count as the view holds them.
class Buffer {
 public:
  Buffer() { storage_.fill(NoteEvent{}); }
  EventBuffer view() { return EventBuffer{storage_.data(), &count_}; }
  int count() const { return count_; }
  const NoteEvent* data() const { return storage_.data(); }
  std::vector<NoteEvent> events() const {
    return std::vector<NoteEvent>(storage_.begin(), storage_.begin() + count_);
  }
  /// A recorded performance: each (note, tick) pressed gives note-on at tick and
  /// note-off one tick later, appended as the recorder appends them.
  void Record(const std::vector<std::pair<int, unsigned>>& presses) {
    for (const auto& [note, tick] : presses) {
      AppendEvent(view(), 0x90, std::uint8_t(note), kVelocity, tick);
      AppendEvent(view(), 0x90, std::uint8_t(note), 0, tick + 1);
    }
  }
  /// Events stored as given, bypassing AppendEvent (for buffers it would never build).
  void Set(const std::vector<NoteEvent>& events) {
    std::copy(events.begin(), events.end(), storage_.begin());
    count_ = int(events.size());
  }

 private:
  std::array<NoteEvent, kEventCapacity> storage_{};
  int count_ = 0;
};

using testsupport::Sjis;

}  // namespace notation_test
