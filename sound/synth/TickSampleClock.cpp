#include "sound/synth/TickSampleClock.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

double Seconds(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

double Seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// ---- SampleClockLoop ------------------------------------------------------------------

void SampleClockLoop::restart(double now, std::uint64_t rendered, int frames) {
  m_running = true;
  m_frames = frames;
  m_t0 = now;
  m_f0 = rendered;
  m_t1 = now + frames * m_secondsPerFrame;
  m_f1 = rendered + std::uint64_t(frames);
}

void SampleClockLoop::PeriodStarted(Clock::time_point now, std::uint64_t rendered, int frames,
                                    double rate) {
  if (frames <= 0 || rate <= 0) return;
  // A rate measured for another nominal rate (the output was started anew at another)
  // is no start for this one.
  if (m_secondsPerFrame <= 0 || std::abs(m_secondsPerFrame * rate - 1) > 0.01)
    m_secondsPerFrame = 1 / rate;
  const double t = Seconds(now);
  if (!m_running || frames != m_frames || rendered != m_f1) {
    restart(t, rendered, frames);
    return;
  }
  const double periodSeconds = frames * m_secondsPerFrame;
  const double error = t - m_t1;
  // Far more than a thread's wake-up jitter: the output stood still, or ran a burst.
  if (std::abs(error) > 2 * periodSeconds + 0.02) {
    restart(t, rendered, frames);
    return;
  }
  const double omega = 2 * M_PI * kBandwidthHz * periodSeconds;
  const double b = std::sqrt(2.0) * omega;
  const double c = omega * omega;
  m_t0 = m_t1;
  m_f0 = m_f1;
  m_t1 += b * error + periodSeconds;
  m_f1 = rendered + std::uint64_t(frames);
  m_secondsPerFrame += c * error / frames;
}

void SampleClockLoop::Forget() {
  m_running = false;
  m_secondsPerFrame = 0;
}

bool SampleClockLoop::locked(Clock::time_point now) const {
  if (!m_running) return false;
  const double periodSeconds = m_t1 - m_t0;
  return std::abs(Seconds(now) - m_t0) <= 8 * periodSeconds + 0.05;
}

double SampleClockLoop::frameAt(Clock::time_point t) const {
  const double span = m_t1 - m_t0;
  if (!m_running || span <= 0) return double(m_f0);
  return double(m_f0) + (Seconds(t) - m_t0) / span * double(m_f1 - m_f0);
}

// ---- TickSampleClock ------------------------------------------------------------------

void TickSampleClock::anchor(const TickTime& tick, Clock::time_point now,
                             std::uint64_t rendered, std::chrono::nanoseconds lookahead,
                             double rate) {
  Run run;
  run.id = tick.run;
  run.first = tick;
  run.lookahead = lookahead;
  run.followsLoop = m_loop.locked(now);
  // With the output followed, the run stands on the sample clock itself, wherever in
  // its period and however late its first tick is handled. Without (an output that
  // nobody pulls in real time), it stands on what is rendered when its first tick comes.
  run.base = run.followsLoop ? m_loop.frameAt(tick.due + lookahead)
                             : double(rendered) + Seconds(lookahead) * rate;
  m_run = run;
  ++m_anchors;
}

std::optional<std::uint64_t> TickSampleClock::Place(const TickTime& tick, Clock::time_point now,
                                                    std::uint64_t rendered,
                                                    std::chrono::nanoseconds lookahead,
                                                    int periodFrames, double rate) {
  // A new run, or an output whose period grew past what the run's lookahead takes in.
  if (!m_run || m_run->id != tick.run || lookahead > m_run->lookahead)
    anchor(tick, now, rendered, lookahead, rate);
  Run& run = *m_run;

  double frame = run.base + double(run.shift) + Seconds(tick.due - run.first.due) * rate;
  if (run.followsLoop) {
    if (m_loop.locked(now)) {
      // Held to the sample clock in whole blocks: a clock that keeps time with the
      // steady one never moves the places, and so never the notes off their blocks.
      const double drift = frame - m_loop.frameAt(tick.due + run.lookahead);
      if (std::abs(drift) > kBlockFrames) {
        const std::int64_t blocks = std::llround(drift / kBlockFrames);
        run.shift -= blocks * kBlockFrames;
        frame -= double(blocks * kBlockFrames);
        ++run.corrections;
      }
    }
  } else if (frame > double(rendered) + 2 * Seconds(run.lookahead) * rate + periodFrames) {
    // Further ahead than the lookahead explains, even with the first tick handled as late
    // as it takes in: the run was anchored while the audio stood still. Anchored
    // afresh, it sounds the lookahead after this tick again.
    anchor(tick, now, rendered, run.lookahead, rate);
    frame = m_run->base;
  }
  const std::int64_t place = std::llround(frame);
  if (place < std::int64_t(rendered)) return std::nullopt;
  return std::uint64_t(place);
}

}  // namespace platform
