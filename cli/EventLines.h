#pragma once
// Event lines: a performance as text, one event per line, "STATUS NOTE VELOCITY TICK"
// in decimal. The converter reads them with --from events and writes them with
// --to events.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "notation/EventBuffer.h"
#include "notation/NoteEvent.h"

namespace convert {

struct EventLine {
  std::uint8_t status = 0;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;
  std::uint32_t tick = 0;
};

enum class LineKind { kEvent, kSkip, kError };

/// Reads one line (without its LF; a CR before the LF is allowed). Blank lines and
/// lines that start with "#" are kSkip. Otherwise the line must hold four decimal
/// numbers separated by blanks (spaces or tabs): STATUS, NOTE and VELOCITY in 0-255,
/// TICK in 0-4294967295. On kError, `error` says what is wrong.
LineKind ParseEventLine(std::string_view line, EventLine& event, std::string& error);

/// The input, handed out a piece at a time: fills `chunk` with up to `size` bytes and
/// returns how many it filled; 0 ends the input.
using ReadChunk = std::function<std::size_t(char* chunk, std::size_t size)>;

/// Longest line kept for reading, line end excluded. Four numbers never need more; a
/// longer line is an error, so that input without line ends cannot fill the memory.
/// Comment lines are passed over without being kept, whatever their length.
inline constexpr std::size_t kMaxEventLineBytes = 65536;

/// Reads the input line by line and appends each event through AppendEvent, in order.
/// Stops reading at the first line that is not an event, a blank or a comment, and
/// returns false with `error` naming its line number; the buffer then holds the events
/// before it. Once the buffer is full, or an event would be stored past kLastTick
/// (where the 16-bit tick would wrap), the events that follow are still read, and
/// checked, but only counted in `dropped`; a note-on just before such an event is
/// taken back and counted too, as its note cannot end. Memory use does not grow with
/// the input.
bool ReadEventLines(const ReadChunk& read, const EventBuffer& buffer, std::string& error,
                    std::int64_t& dropped);

/// The same for input that is already in memory.
bool ReadEventLines(std::string_view text, const EventBuffer& buffer, std::string& error,
                    std::int64_t& dropped);

/// The --to events text: "# ticks-per-sixteenth N", then one line per event.
std::string WriteEventLines(const NoteEvent* events, int eventCount, int ticksPerSixteenth);

}  // namespace convert
