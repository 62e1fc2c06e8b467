// P207 key sequences: keys with "*" duration marks, rests as "0" keys, ">" between.
#include <string>

#include "notation/Notation.h"
#include "notation/NotationInternal.h"

namespace notation {
namespace {

constexpr int kP207TicksPerSixteenth = 2;

bool DoublesOctaveRepeat(int pitchClass) {
  return pitchClass == 0 || pitchClass == 2 || pitchClass == 5 || pitchClass == 7 ||
         pitchClass == 9;
}

// Ticks a key lasts when read, by the number of "*" after it.
std::uint32_t DurationOfMarks(unsigned marks) {
  switch (marks) {
    case 1: return 4;
    case 2: return 2;
    case 3: return 14;
    case 4: return 16;
    default: return 8;
  }
}

}  // namespace

void AppendP207Note(std::string& text, std::uint8_t note, unsigned length) {
  const int pc = note % 12;
  const std::string key = PhoneKeyTable(pc);
  text += key;
  const int octave = note / 12;
  const int repeats = octave == 5 ? 0 : (octave < 5 ? 1 : 2);
  for (int i = 0; i < repeats; ++i) {
    text += key;
    if (DoublesOctaveRepeat(pc)) text += key;
  }

  // The key carries the smallest binary part of the length in sixteenths; every larger
  // part follows as a rest key. w: 0 nothing after the key yet, 1 the key has its
  // duration, 2 a rest key has been written.
  const unsigned s = (length >> 1) & 0xFFu;
  int w = 0;
  if (s >= 16) {
    text += "****0****";
    for (unsigned i = 1; i < s / 16; ++i) text += ">0****>0****";
    w = 1;
  }
  if (s & 1u) {
    if (w != 0) {
      text += ">0";
      w = 2;
    } else {
      w = 1;
    }
    text += "**";
  }
  if (s & 2u) {
    if (w != 0) {
      if (w == 2) text += '>';
      text += '0';
      w = 2;
    } else {
      w = 1;
    }
    text += '*';
  }
  if (s & 4u) {
    if (w != 0) {
      if (w == 2) text += '>';
      text += '0';
      w = 2;
    } else {
      w = 1;
    }
  }
  if (s & 8u) {
    if (w != 0) {
      if (w == 2) text += '>';
      text += '0';
    }
    text += "****";
  }
}

void AppendP207Rest(std::string& text, unsigned length) {
  // Each binary part of the length in sixteenths is one rest key with its marks, the
  // shortest first as after a note; halves repeat for what lies beyond 15 sixteenths.
  // The rest is written whole: its time keeps the notes after it in place.
  const unsigned s = length >> 1;
  bool first = true;
  // ">" keeps a rest key from running into the one before it, the note's own quarter
  // rest key included ("10" then "0**" would read as one rest key).
  const auto restKey = [&](const char* marks) {
    if (!first || (!text.empty() && text.back() == '0')) text += '>';
    text += '0';
    text += marks;
    first = false;
  };
  if (s & 1u) restKey("**");
  if (s & 2u) restKey("*");
  if (s & 4u) restKey("");
  if (s & 8u) restKey("****");
  for (unsigned i = 0; i < s / 16; ++i) restKey("****");
}

std::string RenderP207(const NoteEvent* events, int eventCount) {
  return detail::WriteNotes(
      events, eventCount, true,
      [](std::string& text, std::uint8_t note, unsigned length) {
        AppendP207Note(text, note, length);
      },
      4, [](std::string& text, unsigned length) { AppendP207Rest(text, length); });
}

int ParseP207(const std::string& text, std::size_t start, const EventBuffer& buffer,
              const ReaderSettings& settings) {
  buffer.clear();
  const std::uint8_t offset = detail::OctaveOffset(settings.octave);
  std::uint32_t t = 0;  // clock: on tick of the pending key
  int p = -1;           // previous byte; -1 matches none
  std::uint8_t v = 0;   // pending note value
  bool rest = true;     // the pending key is the rest key (or there is none yet)
  unsigned r = 0;       // extra presses of the current run
  unsigned m = 0;       // "*" marks since the pending key
  // The next key completes the pending note with the marks gathered since its own key,
  // and so does the end of the text, so that the last note of a text is not lost.
  // Returns the ticks the pending key lasts.
  const auto completePending = [&]() -> std::uint32_t {
    switch (r) {
      case 1: v += 1; break;
      case 2: v -= 12; break;
      case 3: v -= 11; break;
      case 4: v += 12; break;
      case 5: v += 13; break;
      default: break;
    }
    const std::uint32_t g = DurationOfMarks(m);
    // A run of rest keys is a rest however many presses it holds: its value can come
    // round to any number in 8-bit arithmetic, and must never be taken for a note.
    if (!rest) {
      detail::AppendNote(buffer, static_cast<std::uint8_t>(v + offset), settings.velocity, t,
                         g == 2 ? t + 1 : t + 2);
    }
    return g;
  };
  for (std::size_t i = start; i < text.size(); ++i) {
    const std::uint8_t x = static_cast<std::uint8_t>(text[i]);
    if (x == '*') {
      if (m < 5) ++m;  // five marks and more all read alike
      p = x;
      continue;
    }
    if (x < '0' || x > '7') {  // not a key: ends a run
      p = x;
      continue;
    }
    if (x == p) {
      if (r < 6) r += (x == '3' || x == '7') ? 2 : 1;  // six and more: the plain key
    } else {
      t += completePending();
      r = 0;
      m = 0;
    }
    v = KeyToNote(x);
    rest = x == '0';
    p = x;
  }
  completePending();  // a pending rest key records nothing
  return kP207TicksPerSixteenth;
}

}  // namespace notation
