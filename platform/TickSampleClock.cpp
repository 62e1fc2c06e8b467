#include "platform/TickSampleClock.h"

#include <cmath>

namespace platform {

std::optional<std::uint64_t> TickSampleClock::Place(const TickTime& tick,
                                                    std::chrono::nanoseconds lateness,
                                                    std::uint64_t rendered, int delayFrames,
                                                    double rate) {
  if (m_atOnce && *m_atOnce == tick) return std::nullopt;
  m_atOnce.reset();
  const std::uint64_t delay = delayFrames > 0 ? std::uint64_t(delayFrames) : 0;
  if (lateness > kMaxAbsorbedLateness) {
    m_anchor.reset();
    m_atOnce = tick;
    return std::nullopt;
  }
  if (!m_anchor || m_anchor->tick.run != tick.run) m_anchor = Anchor{tick, rendered + delay};

  const double sinceAnchor =
      std::chrono::duration<double>(tick.due - m_anchor->tick.due).count() * rate;
  const double frame = double(m_anchor->frame) + std::round(sinceAnchor);
  // Further ahead than an anchor that took in the most lateness allowed can put a tick:
  // the sample clock runs slower than the steady clock, or the anchor was made while
  // the audio stood still. Anchored afresh, the delay is one period again.
  const double furthest = double(rendered) + double(2 * delay) +
                          std::chrono::duration<double>(kMaxAbsorbedLateness).count() * rate;
  if (frame > furthest) {
    m_anchor = Anchor{tick, rendered + delay};
    return m_anchor->frame;
  }
  if (frame < double(rendered)) {
    // Its place is already rendered: it plays at once, and the run is anchored again on
    // it, so that the ticks after it take in as much lateness as this one had.
    m_anchor = Anchor{tick, rendered + delay};
    m_atOnce = tick;
    return std::nullopt;
  }
  return std::uint64_t(frame);
}

}  // namespace platform
