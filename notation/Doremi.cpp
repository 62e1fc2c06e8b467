// Do-Re-Mi text: katakana note names, an octave digit for high notes, "-" per 2 ticks.
#include <string>

#include "notation/Notation.h"
#include "notation/NotationInternal.h"

namespace notation {
namespace {

// Names of the pitch classes in CP932 bytes; the sharp is the single byte "#".
constexpr const char* kDoremiNames[12] = {
    "\x83\x68",          // ド
    "\x83\x68#",         // ド#
    "\x83\x8C",          // レ
    "\x83\x8C#",         // レ#
    "\x83\x7E",          // ミ
    "\x83\x74\x83\x40",  // ファ
    "\x83\x74\x83\x40#", // ファ#
    "\x83\x5C",          // ソ
    "\x83\x5C#",         // ソ#
    "\x83\x89",          // ラ
    "\x83\x89#",         // ラ#
    "\x83\x56",          // シ
};

constexpr int kDoremiTicksPerSixteenth = 2;

}  // namespace

void AppendDoremiNote(std::string& text, std::uint8_t note, unsigned length) {
  text += kDoremiNames[note % 12];
  const int octave = note / 12;
  if (octave > 5) text += std::to_string(octave - 4);
  text.append(length >> 1, '-');
}

void AppendDoremiRest(std::string& text, unsigned length) {
  // "/" alone would only cancel a note: a rest shorter than one mark is not written.
  if (length < 2) return;
  text += '/';
  text.append(length >> 1, '-');
}

std::string RenderDoremi(const NoteEvent* events, int eventCount) {
  return detail::WriteNotes(
      events, eventCount, false,
      [](std::string& text, std::uint8_t note, unsigned length) {
        AppendDoremiNote(text, note, length);
      },
      4, [](std::string& text, unsigned length) { AppendDoremiRest(text, length); });
}

int ParseDoremi(const std::string& text, std::size_t start, const EventBuffer& buffer,
                const ReaderSettings& settings) {
  buffer.clear();
  const std::uint8_t offset = detail::OctaveOffset(settings.octave);
  std::uint8_t v = 0;     // pending note value, 8-bit as the text's arithmetic is
  std::uint32_t c = 2;    // clock: the tick after the current mark's unit
  bool rest = false;      // "/" came after a stored note: its first mark starts a rest
  for (std::size_t i = start; i < text.size(); ++i) {
    // Every byte is judged alone: the second bytes of the katakana names carry the note.
    switch (static_cast<std::uint8_t>(text[i])) {
      case 0x23: ++v; break;  // "#"
      case 0x2D:              // "-"
        if (v > 16) {
          const bool longer = i + 1 < text.size() && text[i + 1] == '-';
          detail::AppendNote(buffer, static_cast<std::uint8_t>(v + offset), settings.velocity,
                             c - 2, longer ? c : c - 1);
          v = 0;
          rest = false;
        } else if (rest) {
          // Stored as a rest so that writing the text again keeps it; a "/" before the
          // first note only lets time pass, as the first note's tick already tells.
          detail::AppendRest(buffer, c - 2);
          rest = false;
        }
        c += 2;
        break;
      case 0x2F:  // "/" rest
        v = 0;
        rest = detail::EndsWithNote(buffer);
        break;
      case 0x32: v += 12; break; // "2"
      case 0x33: v += 24; break; // "3"
      case 0x68: v = 60; break;  // ド
      case 0x8C: v = 62; break;  // レ
      case 0x7E: v = 64; break;  // ミ
      case 0x74: v = 65; break;  // フ(ァ)
      case 0x5C: v = 67; break;  // ソ
      case 0x89: v = 69; break;  // ラ
      case 0x56: v = 71; break;  // シ
      default: break;
    }
  }
  return kDoremiTicksPerSixteenth;
}

}  // namespace notation
