// Writing a full event buffer (1000 notes, 2000 events) as melody text and reading
// that text back, in each notation; and splitting a melody file of the read limit.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "notation/EventBuffer.h"
#include "notation/Notation.h"
#include "notation/NoteEvent.h"
#include "notation/PhoneTypes.h"
#include "files/SongFile.h"
#include "midi/Midi.h"

namespace {

struct Buffer {
  std::array<NoteEvent, kEventCapacity> events{};
  int count = 0;
  EventBuffer view() { return EventBuffer{events.data(), &count}; }
};

// A recorded-like performance: notes of 48 to 83 with onsets 2 to 16 ticks apart,
// on even ticks, each with its note-off one tick later; fills the buffer exactly.
Buffer FullPerformance() {
  Buffer b;
  std::uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  std::uint32_t tick = 0;
  while (b.count < kEventCapacity) {
    const auto note = static_cast<std::uint8_t>(48 + next() % 36);
    AppendEvent(b.view(), midi::kNoteOn, note, 100, tick);
    AppendEvent(b.view(), midi::kNoteOn, note, 0, tick + 1);
    tick += 2 * (1 + next() % 8);
  }
  return b;
}

const Buffer& Performance() {
  static const Buffer b = FullPerformance();
  return b;
}

void BM_Render(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const Buffer& b = Performance();
  std::string text;
  for (auto _ : state) {
    notation::RenderSongText(type, b.events.data(), b.count, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetLabel(std::string(notation::FindPhoneType(type)->word) + ", " +
                 std::to_string(text.size()) + " bytes");
  state.SetItemsProcessed(state.iterations() * b.count);
}

void BM_Parse(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const Buffer& b = Performance();
  std::string text;
  notation::RenderSongText(type, b.events.data(), b.count, text);
  Buffer out;
  int ticksPerSixteenth = 0;
  for (auto _ : state) {
    notation::ParseSongText(type, text, out.view(), {}, ticksPerSixteenth);
    benchmark::DoNotOptimize(out.events.data());
  }
  state.SetLabel(std::string(notation::FindPhoneType(type)->word) + ", " +
                 std::to_string(text.size()) + " bytes -> " + std::to_string(out.count) +
                 " events");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_SplitSongFile(benchmark::State& state) {
  std::string text;
  notation::RenderSongText(notation::kP207, Performance().events.data(), Performance().count,
                           text);
  const std::string file = songfile::SongFileContent("title", notation::kP207, text);
  for (auto _ : state) {
    const songfile::SplitResult r =
        songfile::SplitSongFileContent(songfile::ContentFromFileBytes(file));
    benchmark::DoNotOptimize(r.songText.data());
  }
}

}  // namespace

// Every phone type, by its number.
BENCHMARK(BM_Render)->DenseRange(0, notation::PhoneTypeCount() - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse)->DenseRange(0, notation::PhoneTypeCount() - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitSongFile)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
