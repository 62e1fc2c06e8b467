#pragma once
// Measurements on rendered audio for the synth tests.
#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/synth/BuiltinSynth.h"

namespace audio {

/// Renders about this many seconds of the synth and returns the left channel. Whole
/// audio periods only, as the audio driver pulls them: FluidSynth computes 64 frames at
/// a time and would hand the rest of a part-used block out on the next call.
inline std::vector<float> RenderMono(platform::BuiltinSynth& synth, double seconds) {
  constexpr int kPeriod = platform::BuiltinSynth::kPeriodFrames;
  const int frames = (int(seconds * synth.sampleRate()) + kPeriod - 1) / kPeriod * kPeriod;
  std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
  for (int done = 0; done < frames; done += kPeriod)
    synth.render(stereo.data() + std::size_t(done) * 2, kPeriod);
  std::vector<float> mono(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) mono[std::size_t(i)] = stereo[std::size_t(i) * 2];
  return mono;
}

inline float Peak(const std::vector<float>& x) {
  float peak = 0;
  for (float v : x) peak = std::max(peak, std::abs(v));
  return peak;
}

inline double Rms(const std::vector<float>& x) {
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  return x.empty() ? 0 : std::sqrt(sum / double(x.size()));
}

/// Fundamental frequency by normalised autocorrelation: the shortest lag whose
/// correlation comes close to the best one (a longer lag that matches as well is a
/// multiple of the period, not the period), refined by a parabola through its
/// neighbours. Searches 50 Hz .. 2 kHz; 0 when nothing periodic is found.
inline double PitchHz(const std::vector<float>& x, double sampleRate) {
  const int minLag = int(sampleRate / 2000), maxLag = int(sampleRate / 50);
  const int n = int(x.size()) - maxLag - 1;
  if (n <= maxLag) return 0;
  std::vector<double> r(std::size_t(maxLag + 2), 0.0);
  double best = 0;
  for (int lag = minLag; lag <= maxLag + 1; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (int i = 0; i < n; ++i) {
      const double a = x[std::size_t(i)], b = x[std::size_t(i + lag)];
      xy += a * b;
      xx += a * a;
      yy += b * b;
    }
    r[std::size_t(lag)] = (xx > 0 && yy > 0) ? xy / std::sqrt(xx * yy) : 0;
    if (lag <= maxLag) best = std::max(best, r[std::size_t(lag)]);
  }
  if (best < 0.5) return 0;
  for (int lag = minLag + 1; lag <= maxLag; ++lag) {
    const double a = r[std::size_t(lag - 1)], b = r[std::size_t(lag)], c = r[std::size_t(lag + 1)];
    if (b >= a && b >= c && b >= 0.9 * best) {
      const double denom = a - 2 * b + c;
      const double shift = denom != 0 ? 0.5 * (a - c) / denom : 0;
      return sampleRate / (lag + shift);
    }
  }
  return 0;
}

}  // namespace audio
