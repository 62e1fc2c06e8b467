#include "formats/NotePlacement.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace formats {

std::int64_t NearestGridTick(std::int64_t time, std::int64_t denominator, int gridTicks) {
  const std::int64_t step = std::max<std::int64_t>(gridTicks, 1) * std::max<std::int64_t>(denominator, 1);
  const std::int64_t twice = 2 * time + step;
  // Floor division, so that a time before 0 rounds the same way as one after it.
  std::int64_t steps = twice / (2 * step);
  if (twice < 0 && twice % (2 * step) != 0) --steps;
  return steps * std::max(gridTicks, 1);
}

PlacementReport PlaceOnGrid(std::span<const TimedNote> notes, std::int64_t denominator,
                            int gridTicks, const EventBuffer& buffer, bool rests) {
  PlacementReport report;
  buffer.clear();
  const std::int64_t d = std::max<std::int64_t>(denominator, 1);
  const auto distance = [d](const TimedNote& n, std::int64_t tick) {
    const std::int64_t exact = n.start;
    return exact > tick * d ? exact - tick * d : tick * d - exact;
  };

  struct Placed {
    const TimedNote* note;
    std::int64_t on;
  };
  std::vector<Placed> placed;
  placed.reserve(notes.size());
  const std::int64_t g = std::max(gridTicks, 1);
  const std::int64_t step = g * d;  // one grid step in the notes' time
  for (const TimedNote& n : notes) {
    std::int64_t on = NearestGridTick(n.start, d, gridTicks);
    if (!placed.empty() && on <= placed.back().on) {
      // Two notes want one tick. One of them moves to the free grid tick beside it
      // where that lies less than a grid step from its time: the one before steps
      // back, else this one steps on. Otherwise the nearer one keeps the tick.
      Placed& before = placed.back();
      const std::int64_t t = before.on;
      const std::int64_t back = t - g;
      const bool roomBack = back >= 0 && (placed.size() < 2 || placed[placed.size() - 2].on < back);
      if (roomBack && distance(*before.note, back) < step && distance(n, t) < step) {
        before.on = back;
        on = t;
      } else if (distance(n, t + g) < step) {
        on = t + g;
      } else {
        ++report.tooClose;
        if (distance(n, t) < distance(*before.note, t)) before.note = &n;
        continue;
      }
    }
    placed.push_back({&n, on});
  }

  // The tick of a rest for silence from `from` up to a note-on at `nextOn`, after
  // `after`, the last tick already taken; -1 for none.
  const auto restTick = [&](std::int64_t from, std::int64_t until, std::int64_t after,
                            std::int64_t nextOn) -> std::int64_t {
    if (!rests || until - from < step) return -1;
    const std::int64_t tick = std::max<std::int64_t>(NearestGridTick(from, d, gridTicks), 0);
    return tick > after && tick < nextOn ? tick : -1;
  };
  if (!placed.empty()) {
    if (const std::int64_t r = restTick(0, placed[0].note->start, -1, placed[0].on); r >= 0) {
      PlaceRest(buffer, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(r + 1));
    }
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const TimedNote& n = *placed[i].note;
    const std::int64_t on = placed[i].on;
    const std::int64_t next = i + 1 < placed.size() ? placed[i + 1].on
                                                    : std::numeric_limits<std::int64_t>::max();
    // A rest needs the tick after the note-on for the note-off.
    const std::int64_t rest =
        i + 1 < placed.size() ? restTick(n.end, placed[i + 1].note->start, on + 1, next) : -1;
    const std::int64_t end = NearestGridTick(n.end, d, 1);
    const std::int64_t off = std::min<std::int64_t>(
        std::max(std::min(end, (rest >= 0 ? rest : next) - 1), on + 1), kLastTick);
    if (on < 0 || off <= on ||
        !PlaceNote(buffer, n.note, n.velocity, static_cast<std::uint32_t>(on),
                   static_cast<std::uint32_t>(off))) {
      report.beyond = static_cast<int>(placed.size() - i);
      break;
    }
    ++report.stored;
    if (rest >= 0 && rest < kLastTick) {
      PlaceRest(buffer, static_cast<std::uint32_t>(rest), static_cast<std::uint32_t>(rest + 1));
    }
    if (const std::int64_t move = distance(n, on); move > 0) {
      ++report.moved;
      report.largestMove = std::max(report.largestMove, move);
    }
  }
  return report;
}

}  // namespace formats
