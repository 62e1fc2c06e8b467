#include "sound/synth/BuiltinSynth.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sound/synth/MidiLibraryLog.h"
#include "platform/MidiOutApi.h"
#include "midi/Midi.h"

namespace platform {
namespace {

constexpr int kChannels = 16;

// What the user reads when the synth is not offered; the path matters most, since the
// usual cure is installing a SoundFont or choosing another file.
std::string checkReadable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return "SoundFont が見つかりません: " + path;
    return "SoundFont を開けません: " + path + " (" + std::strerror(errno) + ")";
  }
  if (!S_ISREG(st.st_mode)) return "SoundFont がファイルではありません: " + path;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "SoundFont を読み取れません: " + path + " (" + std::strerror(errno) + ")";
  std::fclose(f);
  return {};
}

}  // namespace

// Beside the synth, so that an offline render finds it without the real-time layer.
std::string DefaultSoundFontPath() { return "/usr/share/sounds/sf2/default-GM.sf2"; }

BuiltinSynth::BuiltinSynth(const std::string& soundFontPath) : m_path(soundFontPath) {
  InstallSynthLibraryLog();
  m_problem = soundFontPath.empty() ? "SoundFont が指定されていません。" : checkReadable(soundFontPath);
  if (!m_problem.empty()) return;

  m_settings = new_fluid_settings();
  if (!m_settings) {
    m_problem = "内蔵シンセサイザを作成できません (メモリ不足)";
    return;
  }
  fluid_settings_setnum(m_settings, "synth.sample-rate", kSampleRate);
  fluid_settings_setint(m_settings, "audio.period-size", kPeriodFrames);
  fluid_settings_setint(m_settings, "audio.periods", kPeriods);
  // Pinning the samples needs a memlock allowance desktop sessions rarely grant; the
  // attempt only produces a warning.
  fluid_settings_setint(m_settings, "synth.lock-memory", 0);
  fluid_settings_setint(m_settings, "synth.polyphony", 128);
  fluid_settings_setnum(m_settings, "synth.gain", 0.5);
  // Played dry, as the phones the melodies are written for play them, and so that a
  // reset leaves silence at once instead of a reverb tail of a second or more.
  fluid_settings_setint(m_settings, "synth.reverb.active", 0);
  fluid_settings_setint(m_settings, "synth.chorus.active", 0);

  MidiLibraryLogCapture log;
  fluid_synth_t* synth = new_fluid_synth(m_settings);
  if (synth) m_soundFontId = fluid_synth_sfload(synth, soundFontPath.c_str(), 1);
  if (!synth || m_soundFontId == FLUID_FAILED) {
    m_problem = "SoundFont として読み込めません: " + soundFontPath;
    m_problemDetails = log.text();
    if (synth) delete_fluid_synth(synth);
    delete_fluid_settings(m_settings);
    m_settings = nullptr;
    return;
  }
  m_synth = synth;
  m_scheduled.reserve(kScheduleCapacity);
}

BuiltinSynth::~BuiltinSynth() {
  if (m_synth) delete_fluid_synth(m_synth);
  if (m_settings) delete_fluid_settings(m_settings);
}

void BuiltinSynth::shortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  if (!m_synth || status < midi::kStatusBit) return;
  const int channel = midi::Channel(status);
  data1 &= midi::kDataMask;
  data2 &= midi::kDataMask;
  switch (midi::Kind(status)) {
    case midi::kNoteOff: fluid_synth_noteoff(m_synth, channel, data1); break;
    case midi::kNoteOn:
      // Velocity 0 is how the program ends its notes.
      if (data2 == 0)
        fluid_synth_noteoff(m_synth, channel, data1);
      else
        fluid_synth_noteon(m_synth, channel, data1, data2);
      break;
    case midi::kKeyPressure: fluid_synth_key_pressure(m_synth, channel, data1, data2); break;
    case midi::kControlChange: fluid_synth_cc(m_synth, channel, data1, data2); break;
    case midi::kProgramChange: fluid_synth_program_change(m_synth, channel, data1); break;
    case midi::kChannelPressure: fluid_synth_channel_pressure(m_synth, channel, data1); break;
    case midi::kPitchBend: fluid_synth_pitch_bend(m_synth, channel, data1 | data2 << 7); break;
    default: break;  // system messages mean nothing to this synth
  }
}

void BuiltinSynth::scheduleShortMessage(const TickTime& tick, std::uint8_t status,
                                        std::uint8_t data1, std::uint8_t data2) {
  if (!m_synth || status < midi::kStatusBit) return;
  std::lock_guard lock(m_scheduleMutex);
  // One reading of the clock: the tick is judged late and placed at the same instant.
  const auto now = m_now();
  // Its notes would all sound at once with those of the ticks after it; it ends the
  // notes it ends, and the tick that is due carries on.
  if (tick.missed(now - tick.due) && StartsNote(status, data2)) return;
  const std::optional<std::uint64_t> frame =
      m_tickClock.Place(tick, now, m_rendered, std::max(tick.lookahead, lookahead()),
                        periodFrames(), sampleRate());
  enqueue(frame.value_or(m_rendered), status, data1, data2);
}

void BuiltinSynth::enqueue(std::uint64_t frame, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2) {
  if (!m_scheduled.empty()) frame = std::max(frame, m_scheduled.back().frame);
  if (m_scheduled.size() >= kScheduleCapacity) {
    // Only when nothing renders for a long while; what was sent first still goes first.
    const Scheduled first = m_scheduled.front();
    m_scheduled.erase(m_scheduled.begin());
    shortMessage(first.status, first.data1, first.data2);
  }
  m_scheduled.push_back(Scheduled{frame, status, data1, data2});
}

void BuiltinSynth::silence() {
  if (!m_synth) return;
  {
    std::lock_guard lock(m_scheduleMutex);
    m_scheduled.clear();
    m_tickClock.Reset();
  }
  // Programs and other controllers stay: the instrument the user chose is still the
  // one heard after a reset, as on a hardware synth.
  fluid_synth_all_sounds_off(m_synth, -1);
  for (int ch = 0; ch < kChannels; ++ch) fluid_synth_cc(m_synth, ch, 64, 0);  // sustain
}

template <typename Write>
void BuiltinSynth::renderScheduled(int frames, Write write) {
  // Held for the whole render, so that a reset cannot come between a message taken
  // from the schedule and its playing.
  std::lock_guard lock(m_scheduleMutex);
  int done = 0;
  while (done < frames) {
    std::size_t due = 0;
    while (due < m_scheduled.size() && m_scheduled[due].frame <= m_rendered) {
      const Scheduled& s = m_scheduled[due++];
      shortMessage(s.status, s.data1, s.data2);
    }
    m_scheduled.erase(m_scheduled.begin(), m_scheduled.begin() + std::ptrdiff_t(due));
    int piece = frames - done;
    if (!m_scheduled.empty())
      piece = int(std::min<std::uint64_t>(std::uint64_t(piece), m_scheduled.front().frame - m_rendered));
    write(done, piece);
    done += piece;
    m_rendered += std::uint64_t(piece);
  }
}

void BuiltinSynth::render(float* interleaved, int frames) {
  if (!m_synth || frames <= 0) return;
  renderScheduled(frames, [&](int offset, int count) {
    fluid_synth_write_float(m_synth, count, interleaved, 2 * offset, 2, interleaved,
                            2 * offset + 1, 2);
  });
}

void BuiltinSynth::renderPeriod(float* left, float* right, int frames) {
  if (!m_synth || frames <= 0) return;
  {
    std::lock_guard lock(m_scheduleMutex);
    // What is scheduled keeps its place. A longer period asks for a longer lookahead,
    // which the next tick's run takes.
    if (frames != periodFrames()) setPeriodFrames(frames);
    m_tickClock.loop().PeriodStarted(m_now(), m_rendered, frames, sampleRate());
  }
  renderScheduled(frames, [&](int offset, int count) {
    fluid_synth_write_float(m_synth, count, left, offset, 1, right, offset, 1);
  });
}

std::chrono::nanoseconds BuiltinSynth::lookahead() const {
  const auto period = std::chrono::nanoseconds(
      std::int64_t(std::ceil(periodFrames() * 1e9 / sampleRate())));
  return period + kUiLateness;
}

void BuiltinSynth::setOutputRate(double rate) {
  std::lock_guard lock(m_scheduleMutex);
  m_outputRate.store(rate > 0 ? rate : 0, std::memory_order_relaxed);
  m_tickClock.loop().Forget();
}

std::uint64_t BuiltinSynth::framesRendered() const {
  std::lock_guard lock(m_scheduleMutex);
  return m_rendered;
}

void BuiltinSynth::setClock(std::function<Clock::time_point()> now) {
  std::lock_guard lock(m_scheduleMutex);
  m_now = std::move(now);
}

int BuiltinSynth::program(int channel) const {
  if (!m_synth) return -1;
  int sfont = -1, bank = 0, preset = -1;
  if (fluid_synth_get_program(m_synth, channel, &sfont, &bank, &preset) != FLUID_OK) return -1;
  return preset;
}

int BuiltinSynth::activeVoices() const {
  return m_synth ? fluid_synth_get_active_voice_count(m_synth) : 0;
}

double BuiltinSynth::sampleRate() const {
  const double output = m_outputRate.load(std::memory_order_relaxed);
  return output > 0 ? output : renderRate();
}

double BuiltinSynth::renderRate() const {
  double rate = kSampleRate;
  if (m_settings) fluid_settings_getnum(m_settings, "synth.sample-rate", &rate);
  return rate;
}

}  // namespace platform
