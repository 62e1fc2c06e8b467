#pragma once
// Event lines: a performance as text, one event per line, "STATUS NOTE VELOCITY TICK"
// in decimal. The converter reads them with --from events and writes them with
// --to events.
#include <cstdint>
#include <string>
#include <string_view>

#include "EventBuffer.h"
#include "NoteEvent.h"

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

/// Reads every line of text and appends each event through AppendEvent, in order.
/// Returns false at the first line that is not an event, a blank or a comment, with
/// `error` naming its line number; the buffer then holds the events before it.
/// `dropped` counts the events AppendEvent had no room for.
bool ReadEventLines(std::string_view text, const EventBuffer& buffer, std::string& error,
                    int& dropped);

/// The --to events text: "# ticks-per-sixteenth N", then one line per event.
std::string WriteEventLines(const NoteEvent* events, int eventCount, int ticksPerSixteenth);

}  // namespace convert
