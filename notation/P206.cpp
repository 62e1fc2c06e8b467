// P206 key sequences: keys pressed on the handset, "0" steps of a relative unit.
#include <string>

#include "notation/Notation.h"
#include "notation/NotationInternal.h"

namespace notation {
namespace {

constexpr int kP206TicksPerSixteenth = 1;

// Naturals whose octave repeat takes the key string twice (ド, レ, ファ, ソ, ラ).
bool DoublesOctaveRepeat(int pitchClass) {
  return pitchClass == 0 || pitchClass == 2 || pitchClass == 5 || pitchClass == 7 ||
         pitchClass == 9;
}

std::uint32_t NotBelowZero(std::int64_t tick) {
  return tick < 0 ? 0u : static_cast<std::uint32_t>(tick);
}

}  // namespace

void AppendP206Note(std::string& text, std::uint8_t note, unsigned length, unsigned unit) {
  const int pc = note % 12;
  const std::string key = PhoneKeyTable(pc);
  text += key;
  const int octave = note / 12;
  for (int i = 5; i < octave; ++i) {
    text += key;
    if (DoublesOctaveRepeat(pc)) text += key;
  }
  // A unit of 0 never comes from FindShortestInterval; it writes no rest steps.
  const unsigned n = unit ? length / unit : 0;
  if (n > 1) text.append(n - 1, '0');
}

std::string RenderP206(const NoteEvent* events, int eventCount) {
  const unsigned unit = static_cast<unsigned>(FindShortestInterval(events, eventCount));
  return detail::WriteNotes(events, eventCount, true,
                            [unit](std::string& text, std::uint8_t note, unsigned length) {
                              AppendP206Note(text, note, length, unit);
                            });
}

int ParseP206(const std::string& text, std::size_t start, const EventBuffer& buffer,
              const ReaderSettings& settings) {
  buffer.clear();
  const std::uint8_t offset = detail::OctaveOffset(settings.octave);
  // A run of ">" at the start of a text moves the clock below 0. Such a tick is stored
  // as 0 (and lifted by AppendEvent) rather than wrapped to a tick near 65535, which
  // would leave the note waiting most of two hours before playback reaches it.
  std::int64_t a = 0;   // on tick of the pending note; its off tick is a + 1
  int p = -1;           // previous byte; -1 matches none
  std::uint8_t v = 0;   // pending note value
  unsigned r = 0;       // extra presses of the current run
  // The next key completes the pending note, and so does the end of the text: a note
  // there is as complete as one followed by a key, so the last note is not lost.
  const auto completePending = [&] {
    if (r == 1) v += 1;
    else if (r == 2) v += 12;
    else if (r == 3) v += 13;
    if (v > 48) {
      detail::AppendNote(buffer, static_cast<std::uint8_t>(v + offset), settings.velocity,
                         NotBelowZero(a), NotBelowZero(a + 1));
    }
  };
  for (std::size_t i = start; i < text.size(); ++i) {
    const std::uint8_t x = static_cast<std::uint8_t>(text[i]);
    if (x < 0x30 || x > 0x3E) {  // not a key: ends a run
      p = x;
      continue;
    }
    if (x == p) {
      if (x == '0') {
        a += 2;
      } else {
        // Four or more extra presses all mean the plain key: stop counting there.
        if (r < 4) r += (x == '3' || x == '7') ? 2 : 1;
      }
    } else {
      completePending();
      a += 2;
      r = 0;
    }
    v = KeyToNote(x);
    if (x == '>') a -= 2;
    p = x;
  }
  completePending();  // a pending rest key or ">" holds no note and records nothing
  return kP206TicksPerSixteenth;
}

}  // namespace notation
