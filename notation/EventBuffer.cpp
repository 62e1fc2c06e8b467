#include "notation/EventBuffer.h"

void AppendEvent(const EventBuffer& buffer, std::uint8_t status, std::uint8_t note,
                 std::uint8_t velocity, std::uint32_t tick) {
  if (!buffer.events || !buffer.count) return;
  int& count = *buffer.count;
  if (count >= kEventCapacity || count < 0) return;
  if (count > 0) {
    // Compared as the stored 16-bit tick widened, as playback compares them.
    const std::uint32_t last = buffer.events[count - 1].tick;
    if (tick <= last) tick = last + 1;
  }
  NoteEvent& e = buffer.events[count];
  e.status = status;
  e.note = note;
  e.velocity = velocity;
  e.tick = static_cast<std::uint16_t>(tick);
  ++count;
}
