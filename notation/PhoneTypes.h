#pragma once
// The phone types: one row each, holding everything the program decides by the phone
// type. Another notation is one more row. No Qt.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "notation/EventBuffer.h"
#include "notation/Notation.h"
#include "notation/NoteEvent.h"

namespace notation {

/// Writes the events, held at ticksPerSixteenth ticks per sixteenth, as melody text in
/// one notation.
using Writer = std::string (*)(const NoteEvent* events, int eventCount, int ticksPerSixteenth);
/// Reads melody text from start into the buffer; returns the notation's ticks per
/// sixteenth.
using Reader = int (*)(const std::string& text, std::size_t start, const EventBuffer& buffer,
                       const ReaderSettings& settings);

struct PhoneTypeInfo {
  /// The value m_nPhoneType holds. The types are numbered from 0 without a gap, and the
  /// settings menu and the edit dialog's list show them in the order of their numbers.
  int type;
  std::string_view typeLine;   // the melody file's type line, CP932 bytes
  std::string_view label;      // the display's type label, CP932 bytes
  /// What the phone-type command sets m_nTicksPerSixteenth to; none: left as it is.
  std::optional<int> ticksPerSixteenth;
  Writer render;
  Reader parse;
  std::string_view word;       // its name on kanora-convert's command line (ASCII)
  const char* listEntry;       // its entry in the edit dialog's type list (UTF-8)
  const char* menuCaption;     // its item in the settings menu's 携帯機種 (UTF-8)
  bool separatorAbove;         // a separator stands above the item (not above the first)
  unsigned command;            // the id of that item's command
};

/// Every phone type, in the order the melody file's type lines are looked for.
std::span<const PhoneTypeInfo> PhoneTypes();

/// How many phone types there are: the types are the numbers below it.
inline int PhoneTypeCount() { return static_cast<int>(PhoneTypes().size()); }

/// The row of a phone type; null for a value that names no notation.
const PhoneTypeInfo* FindPhoneType(int type);

}  // namespace notation
