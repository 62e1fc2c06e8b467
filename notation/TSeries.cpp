// T series key sequences: one digit per step of an eighth note, "0" for each further
// step.
#include <string>

#include "notation/Notation.h"
#include "notation/NotationInternal.h"
#include "midi/Midi.h"

namespace notation {
namespace {

constexpr int kTSeriesTicksPerSixteenth = 1;

// A sharp is written as the natural below it; octaves are not written.
constexpr char kTSeriesDigits[12] = {'1', '1', '2', '2', '3', '4',
                                     '4', '5', '5', '6', '6', '7'};

}  // namespace

void AppendTSeriesNote(std::string& text, std::uint8_t note, unsigned length, unsigned step) {
  text += note == 72 ? '8' : kTSeriesDigits[note % 12];
  const unsigned n = step ? length / step : 0;
  if (n > 1) text.append(n - 1, '0');
}

std::string RenderTSeries(const NoteEvent* events, int eventCount, int ticksPerSixteenth) {
  // A step is what the handset counts, an eighth note, in the buffer's own ticks: a
  // melody recorded or read at 2 ticks per sixteenth is written with the same lengths as
  // at 1. The last note lasts two steps, so that the text ends in "0" and the reader,
  // which records a step only when the next digit arrives, keeps it.
  const unsigned step = 2u * static_cast<unsigned>(ticksPerSixteenth > 1 ? ticksPerSixteenth : 1);
  return detail::WriteNotes(
      events, eventCount, false,
      [step](std::string& text, std::uint8_t note, unsigned length) {
        AppendTSeriesNote(text, note, length, step);
      },
      2 * step);
}

std::string RenderTSeries(const NoteEvent* events, int eventCount) {
  return RenderTSeries(events, eventCount, 1);
}

int ParseTSeries(const std::string& text, std::size_t start, const EventBuffer& buffer,
                 const ReaderSettings& settings) {
  buffer.clear();
  std::uint8_t c = 0;   // value of the current step
  std::uint8_t l = 0;   // value of the step before it
  std::uint32_t k = 0;  // steps appended so far
  for (std::size_t i = start; i < text.size(); ++i) {
    const std::uint8_t x = static_cast<std::uint8_t>(text[i]);
    if (x < '0' || x > '8') continue;
    // A step is recorded when the next digit arrives; the digit at the very start of
    // the text has no step before it.
    if (i != 0) {
      std::uint8_t velocity = 0;  // a repeated value is a silent step
      if (c != l) {
        velocity = c > 16 ? settings.velocity : 0;  // 0 is a rest
        l = c;
      }
      // c is at most 72: every step, silent or not, takes its two events.
      AppendEvent(buffer, midi::kNoteOn, c, velocity, 2 * k);
      AppendEvent(buffer, midi::kNoteOn, c, 0, 2 * k + 1);
      ++k;
    }
    c = KeyToNote(x);
  }
  return kTSeriesTicksPerSixteenth;
}

}  // namespace notation
