#include "cli/EventLines.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "midi/Midi.h"

namespace convert {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A field as a message may show it: messages are UTF-8, the input may be any bytes.
std::string Shown(std::string_view field) {
  std::string shown;
  for (const char c : field.substr(0, 24)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (field.size() > 24) shown += "...";
  return shown;
}

}  // namespace

LineKind ParseEventLine(std::string_view line, EventLine& event, std::string& error) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty() && line.front() == '#') return LineKind::kSkip;

  // Split at blanks into at most five fields: a fifth means too many.
  std::array<std::string_view, 5> fields;
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    const std::size_t begin = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (n == fields.size()) {
      n = fields.size() + 1;
      break;
    }
    fields[n++] = line.substr(begin, i - begin);
  }
  if (n == 0) return LineKind::kSkip;
  if (n != 4) {
    error = "expected four numbers STATUS NOTE VELOCITY TICK, found " +
            (n > 4 ? std::string("more") : std::to_string(n));
    return LineKind::kError;
  }

  static constexpr const char* kNames[4] = {"STATUS", "NOTE", "VELOCITY", "TICK"};
  std::uint64_t values[4] = {};
  for (std::size_t f = 0; f < 4; ++f) {
    const std::uint64_t limit = f == 3 ? 0xFFFFFFFFull : 255u;
    std::uint64_t v = 0;
    for (const char c : fields[f]) {
      if (c < '0' || c > '9') {
        error = std::string(kNames[f]) + " is not a decimal number: \"" + Shown(fields[f]) +
                "\"";
        return LineKind::kError;
      }
      v = v * 10 + static_cast<unsigned>(c - '0');
      if (v > limit) {
        error = std::string(kNames[f]) + " " + Shown(fields[f]) + " is out of range 0-" +
                std::to_string(limit);
        return LineKind::kError;
      }
    }
    values[f] = v;
  }
  event.status = static_cast<std::uint8_t>(values[0]);
  event.note = static_cast<std::uint8_t>(values[1]);
  event.velocity = static_cast<std::uint8_t>(values[2]);
  event.tick = static_cast<std::uint32_t>(values[3]);
  return LineKind::kEvent;
}

bool ReadEventLines(const ReadChunk& read, const EventBuffer& buffer, std::string& error,
                    std::int64_t& dropped) {
  buffer.clear();
  dropped = 0;
  std::size_t lineNumber = 0;
  std::string line;         // the line read so far, without its LF
  bool inLine = false;      // some bytes of the current line have been read
  bool inComment = false;   // the current line starts with "#": its bytes are not kept
  bool pastLastTick = false;  // an event would have passed kLastTick: the rest is left out

  // Judges the complete line; false stops the reading.
  const auto endLine = [&]() {
    ++lineNumber;
    const bool comment = inComment;
    inLine = false;
    inComment = false;
    if (comment) return true;
    EventLine event;
    std::string why;
    switch (ParseEventLine(line, event, why)) {
      case LineKind::kSkip: return true;
      case LineKind::kError:
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
      case LineKind::kEvent: {
        if (pastLastTick) {
          ++dropped;
          return true;
        }
        // The tick the event is stored at: AppendEvent lifts one that is not above the
        // last. Past kLastTick it would wrap, so the performance ends before it, and a
        // note-on left without its note-off goes with it.
        const int before = buffer.size();
        const std::int64_t last = before > 0 ? buffer.events[before - 1].tick : -1;
        if (before < kEventCapacity && std::max<std::int64_t>(event.tick, last + 1) > kLastTick) {
          pastLastTick = true;
          ++dropped;
          const NoteEvent* end = before > 0 ? &buffer.events[before - 1] : nullptr;
          if (end && midi::Kind(end->status) == midi::kNoteOn && end->velocity > 0) {
            *buffer.count = before - 1;
            ++dropped;
          }
          return true;
        }
        AppendEvent(buffer, event.status, event.note, event.velocity, event.tick);
        if (buffer.size() == before) ++dropped;  // full: counted, not stored
        return true;
      }
    }
    return true;
  };

  std::string chunk(64 * 1024, '\0');
  for (;;) {
    const std::size_t got = read(chunk.data(), chunk.size());
    if (got == 0) break;
    std::size_t pos = 0;
    while (pos < got) {
      if (!inLine) {
        inLine = true;
        inComment = chunk[pos] == '#';
        line.clear();
      }
      const void* lf = std::memchr(chunk.data() + pos, '\n', got - pos);
      const std::size_t end = lf ? std::size_t(static_cast<const char*>(lf) - chunk.data()) : got;
      if (!inComment) {
        if (line.size() + (end - pos) > kMaxEventLineBytes) {
          error = "line " + std::to_string(lineNumber + 1) + ": longer than " +
                  std::to_string(kMaxEventLineBytes) + " bytes";
          return false;
        }
        line.append(chunk, pos, end - pos);
      }
      pos = end;
      if (lf) {
        ++pos;
        if (!endLine()) return false;
      }
    }
  }
  // A last line without its LF.
  if (inLine && !endLine()) return false;
  return true;
}

bool ReadEventLines(std::string_view text, const EventBuffer& buffer, std::string& error,
                    std::int64_t& dropped) {
  return ReadEventLines(
      [&text](char* chunk, std::size_t size) {
        const std::size_t n = text.copy(chunk, size);
        text.remove_prefix(n);
        return n;
      },
      buffer, error, dropped);
}

std::string WriteEventLines(const NoteEvent* events, int eventCount, int ticksPerSixteenth) {
  std::string text = "# ticks-per-sixteenth " + std::to_string(ticksPerSixteenth) + "\n";
  for (int i = 0; events && i < eventCount; ++i) {
    const NoteEvent& e = events[i];
    text += std::to_string(e.status) + ' ' + std::to_string(e.note) + ' ' +
            std::to_string(e.velocity) + ' ' + std::to_string(e.tick) + '\n';
  }
  return text;
}

}  // namespace convert
