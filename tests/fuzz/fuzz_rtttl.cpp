// Fuzz target: the RTTTL reader, the fit to a notation and the writer. Text that reads
// is fitted, stored, written again, and the written text must read back with the same
// notes, moved by the writer's octaves and any note outside even so folded into 4 to 7.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzSupport.h"
#include "formats/MelodyLine.h"
#include "formats/Rtttl.h"
#include "notation/PhoneTypes.h"

namespace {

int FoldIntoRtttlOctaves(int note) {
  while (note < 60) note += 12;
  while (note > 107) note -= 12;
  return note;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  formats::RtttlSong song;
  formats::RtttlError error;
  if (!formats::ParseRtttl(text, song, error)) {
    FUZZ_CHECK(error.offset <= size && !error.message.empty());
    return 0;
  }
  for (const formats::RtttlNote& n : song.notes) {
    FUZZ_CHECK(n.length >= 2 && n.length <= 96);
    FUZZ_CHECK(n.note == -1 || (n.note >= 60 && n.note <= 108));
  }

  // The notation fitted to: none, or one of the phone types, chosen by the input's length.
  const int phoneType =
      static_cast<int>(size % std::size_t(notation::PhoneTypeCount() + 1)) - 1;
  const std::size_t before = song.notes.size();
  const formats::RtttlFitReport fit = formats::FitRtttlSong(song, phoneType, 0);
  FUZZ_CHECK(song.notes.size() <= before);
  FUZZ_CHECK(fit.outOfRange >= 0 && fit.outOfRange <= static_cast<int>(before));
  for (const formats::RtttlNote& n : song.notes) {
    FUZZ_CHECK(n.note == -1 || formats::NotationKeepsNote(phoneType, n.note));
  }

  const int ticksPerSixteenth = 1 + (size & 1);
  fuzz::Buffer b;
  const formats::RtttlReadReport read =
      formats::AppendRtttlSong(song, b.view(), ticksPerSixteenth, 100, 0);
  fuzz::CheckReadBuffer(b);
  FUZZ_CHECK(read.appended * 2 == b.count);
  // Every note is stored or counted, and the stored ticks never fall: none wrapped. A
  // note-off may share the tick of the note-on after it (CheckReadBuffer holds that).
  int notes = 0;
  for (const formats::RtttlNote& n : song.notes) notes += n.note >= 0;
  FUZZ_CHECK(read.appended + read.dropped + read.pastLastTick + read.tooClose == notes);
  for (int i = 1; i < b.count; ++i) FUZZ_CHECK(b.events[i].tick >= b.events[i - 1].tick);

  formats::RtttlWriteReport written;
  const std::string again = formats::WriteRtttl(b.events.data(), b.count, ticksPerSixteenth,
                                                formats::RtttlName(std::nullopt, song.name),
                                                song.beatsPerMinute, written);
  FUZZ_CHECK(written.notes == read.appended);
  formats::RtttlSong back;
  FUZZ_CHECK(formats::ParseRtttl(again, back, error));
  FUZZ_CHECK(back.beatsPerMinute == song.beatsPerMinute);
  int k = 0;
  for (const formats::RtttlNote& n : back.notes) {
    if (n.note < 0) continue;
    FUZZ_CHECK(k < b.count / 2);
    FUZZ_CHECK(n.note == FoldIntoRtttlOctaves(b.events[2 * k].note + 12 * written.octaveShift));
    ++k;
  }
  FUZZ_CHECK(k == b.count / 2);
  return 0;
}
