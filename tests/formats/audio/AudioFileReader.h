/*
 * Decodes audio bytes held in memory with libsndfile into interleaved float samples, with the
 * container format, rate, channel count and title. Decode serves libsndfile reads from the string
 * through a position-tracking Source in SF_VIRTUAL_IO callbacks. The tests then use DecodedAudio's
 * frame count, peak level and single-channel slices.
 */
#pragma once
// Audio file bytes read back with libsndfile, for the tests of audio export.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace audiotest {

struct DecodedAudio {
  bool ok = false;
  int format = 0;  // SF_FORMAT_* of the container and the encoding
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
  std::string title;           // the file's title as libsndfile reads it; empty for none
  long long frames() const {
    // With zero channels this returns 0 rather than dividing by zero.
    return channels ? static_cast<long long>(samples.size()) / channels : 0;
  }
  /// The loudest sample of all channels in dB below full scale; -inf for silence.
  double PeakDbfs() const {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::abs(s));
    // A peak of 1.0 gives 0 dB and 0.5 about -6.02 dB; a zero peak makes log10(0), hence -inf.
    return 20.0 * std::log10(double(peak));
  }
  /// One channel, for the pitch measurements.
  std::vector<float> Channel(int channel, double fromSeconds, double toSeconds) const {
    std::vector<float> x;
    // Seconds become frame indices clamped to [0, frames()): at 48000 Hz, 0.3 to 0.7 s is frames
    // 14400 to 33600, and a window past the end yields fewer samples or none.
    const long long from = std::max(0LL, static_cast<long long>(fromSeconds * sampleRate));
    const long long to = std::min(frames(), static_cast<long long>(toSeconds * sampleRate));
    for (long long i = from; i < to; ++i) x.push_back(samples[std::size_t(i * channels + channel)]);
    return x;
  }
};

inline DecodedAudio Decode(const std::string& bytes) {
  struct Source {
    const std::string* bytes;
    sf_count_t position;
  } source{&bytes, 0};
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* u) { return sf_count_t(static_cast<Source*>(u)->bytes->size()); };
  io.seek = [](sf_count_t offset, int whence, void* u) {
    Source& s = *static_cast<Source*>(u);
    // SEEK_END counts from the byte count, so the offset is added to the size.
    const sf_count_t base = whence == SEEK_SET ? 0
                            : whence == SEEK_CUR ? s.position
                                                 : sf_count_t(s.bytes->size());
    s.position = base + offset;
    return s.position;
  };
  io.read = [](void* to, sf_count_t count, void* u) {
    Source& s = *static_cast<Source*>(u);
    // Reads at or past the end return 0 bytes; otherwise at most the bytes left are copied.
    const sf_count_t n =
        std::clamp<sf_count_t>(sf_count_t(s.bytes->size()) - s.position, 0, count);
    if (n > 0) std::memcpy(to, s.bytes->data() + s.position, std::size_t(n));
    s.position += n;
    return n;
  };
  io.write = [](const void*, sf_count_t, void*) { return sf_count_t(0); };
  io.tell = [](void* u) { return static_cast<Source*>(u)->position; };

  DecodedAudio audio;
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &source);
  if (!file) return audio;
  audio.format = info.format;
  audio.sampleRate = info.samplerate;
  audio.channels = info.channels;
  // The title is copied here because the returned string is only read before sf_close.
  if (const char* title = sf_get_string(file, SF_STR_TITLE)) audio.title = title;
  // Sized for every frame the header claims, then cut to the frames actually read; ok holds only
  // when all of them arrived.
  audio.samples.resize(std::size_t(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(file, audio.samples.data(), info.frames);
  audio.samples.resize(std::size_t(got * info.channels));
  audio.ok = got == info.frames;
  sf_close(file);
  return audio;
}

}  // namespace audiotest
