// Tables and rules shared by the notations, and the dispatch on the phone type.
#include "notation/Notation.h"
#include "notation/NotationInternal.h"
#include "notation/PhoneTypes.h"

namespace notation {

std::uint8_t KeyToNote(std::uint8_t byte) {
  switch (byte) {
    case '1': return 60;
    case '2': return 62;
    case '3': return 64;
    case '4': return 65;
    case '5': return 67;
    case '6': return 69;
    case '7': return 71;
    case '8': return 72;
    default: return 0;
  }
}

const char* PhoneKeyTable(int pitchClass) {
  // A sharp is its natural's key pressed twice; ミ and シ have none of their own.
  static constexpr const char* kKeys[12] = {"1",  "11", "2", "22", "3",  "4",
                                            "44", "5",  "55", "6", "66", "7"};
  if (pitchClass < 0 || pitchClass > 11) return "";
  return kKeys[pitchClass];
}

bool NeedsSeparator(std::uint8_t note, std::uint8_t nextNote) {
  const int p = note % 12;
  const int q = nextNote % 12;
  if (p == 4 || p == 11) return q == p;
  return q == p - 1 || q == p || q == p + 1;
}

int FindShortestInterval(const NoteEvent* events, int eventCount) {
  int shortest = 9999;
  const int count = detail::UsableCount(events, eventCount);
  // Measured between the same notes the writer loop measures: each note to the next.
  for (int i = detail::NextNoteIndex(events, count, -1); i >= 0;) {
    const int next = detail::NextNoteIndex(events, count, i);
    if (next < 0) break;
    const int d = static_cast<int>(events[next].tick) - static_cast<int>(events[i].tick);
    // A wrapped (negative) or zero distance would make the unit useless or a divisor of 0.
    if (d > 0 && d < shortest) shortest = d;
    i = next;
  }
  return shortest;
}

int NextNoteOrRest(const NoteEvent* events, int eventCount, int i) {
  const int count = detail::UsableCount(events, eventCount);
  // A note 0 ends at its first note-off, which is no rest; after a rest only a note
  // counts, so the partner of its first event and rests run together are passed over.
  bool zeroSounding = i >= 0 && i < count && events[i].velocity != 0 && events[i].note == kRestNote;
  const bool afterRest = i >= 0 && i < count && events[i].velocity == 0;
  for (int j = i + 1; j < count; ++j) {
    const NoteEvent& e = events[j];
    if (e.velocity != 0) return j;
    if (e.note != kRestNote) continue;
    if (zeroSounding) {
      zeroSounding = false;
      continue;
    }
    if (afterRest) continue;
    // A rest with no note after it ends nothing that a notation keeps.
    return detail::NextNoteIndex(events, count, j) >= 0 ? j : -1;
  }
  return -1;
}

bool RenderSongText(int phoneType, const NoteEvent* events, int eventCount,
                    std::string& songText, int ticksPerSixteenth) {
  const PhoneTypeInfo* row = FindPhoneType(phoneType);
  if (!row) return false;
  songText = row->render(events, eventCount, ticksPerSixteenth);
  return true;
}

bool ParseSongText(int phoneType, const std::string& text, const EventBuffer& buffer,
                   const ReaderSettings& settings, int& ticksPerSixteenth) {
  const PhoneTypeInfo* row = FindPhoneType(phoneType);
  if (!row) return false;
  ticksPerSixteenth = row->parse(text, 0, buffer, settings);
  return true;
}

}  // namespace notation
