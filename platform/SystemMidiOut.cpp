// The real MIDI output: device 0 is the built-in FluidSynth synth, devices 1..n the
// RtMidi output ports, each call answering with the result codes of MidiOutApi.h.
#include <atomic>
#include <bitset>
#include <map>
#include <mutex>
#include <optional>

#include "sound/synth/BuiltinSynth.h"
#include "platform/devices/MidiDeviceList.h"
#include "platform/MidiOutApi.h"
#include "platform/RtMidiPorts.h"
#include "platform/SynthAudioOutput.h"
#include "midi/Midi.h"

namespace platform {
namespace {

constexpr const char* kBuiltinSynthName = "Built-in GM Synth (FluidSynth)";
constexpr int kChannels = midi::kChannelCount;

/// Bytes of a short message starting with this status; 0 when a short message cannot
/// carry it (system exclusive and the undefined system statuses).
int messageLength(std::uint8_t status) {
  switch (midi::Kind(status)) {
    case midi::kProgramChange:
    case midi::kChannelPressure: return 2;
    case midi::kSystemExclusive: break;
    default: return 3;
  }
  switch (status) {
    case midi::kTimeCodeQuarterFrame:
    case midi::kSongSelect: return 2;
    case midi::kSongPosition: return 3;
    case midi::kTuneRequest:
    case midi::kTimingClock:
    case midi::kStart:
    case midi::kContinue:
    case midi::kStop:
    case midi::kActiveSensing:
    case midi::kSystemReset: return 1;
    default: return 0;
  }
}

// The synth and its SoundFont are loaded once per process: a reset of the port must
// not reload six megabytes of samples. The last synth loaded stays cached.
struct SynthHost {
  explicit SynthHost(const std::string& path) : synth(path) {}
  std::mutex mutex;
  BuiltinSynth synth;
  std::unique_ptr<SynthAudioOutput> audio;
  HMIDIOUT openHandle = 0;  // the one handle the synth is open under, 0 when closed
};

std::shared_ptr<SynthHost> acquireSynth(const std::string& path, std::string& problem,
                                        std::string& details) {
  static std::mutex cacheMutex;
  // Never destroyed: the last synth stays with the process to its end. Freeing a
  // SoundFont's thousands of pieces one by one at exit took a quarter of a second for
  // the default one, and longer for bigger ones, after the window was gone. Its audio
  // output is closed before, with the last port (stopIdleAudio).
  static auto* cached = new std::shared_ptr<SynthHost>;
  std::lock_guard lock(cacheMutex);
  if (*cached && (*cached)->synth.soundFontPath() == path) return *cached;
  auto host = std::make_shared<SynthHost>(path);
  if (!host->synth.ok()) {
    problem = host->synth.problem() + "\n内蔵シンセサイザは使用できません。";
    details = host->synth.problemDetails();
    return nullptr;
  }
  *cached = host;
  return host;
}

// Handles are never reused within the process, so a handle kept after its close can
// never reach a port opened later.
std::atomic<HMIDIOUT> nextHandle{0x4B00};

class SystemMidiOutImpl final : public SystemMidiOut {
 public:
  explicit SystemMidiOutImpl(const SystemMidiOptions& options)
      : m_options(options), m_ports(options.clientName) {
    const std::string path =
        options.soundFontPath.empty() ? DefaultSoundFontPath() : options.soundFontPath;
    m_synth = acquireSynth(path, m_soundFontProblem, m_soundFontProblemDetails);
  }

  ~SystemMidiOutImpl() override {
    std::lock_guard lock(m_mutex);
    while (!m_open.empty()) closeLocked(m_open.begin());
    stopIdleAudio();
  }

  unsigned midiOutGetNumDevs() override {
    std::lock_guard lock(m_mutex);
    refreshLocked();
    if (m_devices.empty()) m_lastProblem = noDeviceProblem();
    return unsigned(m_devices.size());
  }

  MMRESULT midiOutGetDevCaps(unsigned deviceId, MIDIOUTCAPS& caps) override {
    std::lock_guard lock(m_mutex);
    if (!m_listed) refreshLocked();
    if (deviceId >= m_devices.size()) return MMSYSERR_BADDEVICEID;
    caps.szPname = m_devices[deviceId].name;
    return MMSYSERR_NOERROR;
  }

  MMRESULT midiOutOpen(HMIDIOUT* handle, int deviceId) override {
    if (!handle) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(m_mutex);
    m_lastProblem.clear();
    if (!m_listed) refreshLocked();
    if (deviceId == MIDI_MAPPER) {
      if (m_devices.empty()) {
        m_lastProblem = noDeviceProblem();
        return MMSYSERR_NODRIVER;
      }
      deviceId = 0;  // the built-in synth when offered, else the first port
    }
    if (deviceId < 0 || std::size_t(deviceId) >= m_devices.size()) {
      m_lastProblem = "デバイス " + std::to_string(deviceId) + " は一覧にありません (" +
                      std::to_string(m_devices.size()) + " 台)";
      return MMSYSERR_BADDEVICEID;
    }
    const Device& device = m_devices[std::size_t(deviceId)];
    return device.port ? openPort(*device.port, *handle) : openSynth(*handle);
  }

  MMRESULT midiOutShortMsg(HMIDIOUT handle, std::uint32_t message) override {
    return send(handle, message, nullptr);
  }

  // The built-in synth schedules it on its sample clock; an external port has no clock
  // of ours and sends it at once.
  MMRESULT midiOutShortMsgForTick(HMIDIOUT handle, std::uint32_t message,
                                  const TickTime& tick) override {
    return send(handle, message, &tick);
  }

  // The built-in synth's lookahead; an external port sends at once.
  std::chrono::nanoseconds tickLookahead(HMIDIOUT handle) const override {
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(handle);
    if (it == m_open.end() || it->second.port) return {};
    return m_synth->synth.lookahead();
  }

 private:
  MMRESULT send(HMIDIOUT handle, std::uint32_t message, const TickTime* tick) {
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(handle);
    if (it == m_open.end()) return MMSYSERR_INVALHANDLE;
    Open& open = it->second;

    std::uint8_t status = message & 0xFF;
    std::uint8_t data1 = message >> 8 & 0xFF;
    std::uint8_t data2 = message >> 16 & 0xFF;
    if (status < midi::kStatusBit) {
      // Running status: the bytes are data for the status sent last.
      if (open.runningStatus == 0) return MMSYSERR_NOERROR;
      data2 = data1;
      data1 = status;
      status = open.runningStatus;
    } else if (status < midi::kSystemExclusive) {
      open.runningStatus = status;
    } else if (status < midi::kTimingClock) {
      open.runningStatus = 0;  // system common messages cancel running status
    }
    const int length = messageLength(status);
    if (length == 0) return MMSYSERR_NOERROR;
    data1 &= midi::kDataMask;
    data2 &= 0x7F;

    if (!open.port) {
      if (tick)
        m_synth->synth.scheduleShortMessage(*tick, status, data1, data2);
      else
        m_synth->synth.shortMessage(status, data1, data2);
      return MMSYSERR_NOERROR;
    }
    // A port plays what it gets at once: a missed tick's notes would come in a burst
    // with those of the ticks after it.
    if (tick && tick->missed(std::chrono::steady_clock::now() - tick->due) &&
        StartsNote(status, data2))
      return MMSYSERR_NOERROR;
    const std::uint8_t bytes[3] = {status, data1, data2};
    if (!open.port->send(bytes, std::size_t(length))) {
      const std::string said = open.port->lastError();
      m_lastProblem = open.port->port().name + ": " +
                      (said.empty() ? std::string("MIDI データを受け付けません") : said);
      return MIDIERR_NOTREADY;
    }
    track(open, status, data1, data2);
    return MMSYSERR_NOERROR;
  }

 public:
  MMRESULT midiOutReset(HMIDIOUT handle) override {
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(handle);
    if (it == m_open.end()) return MMSYSERR_INVALHANDLE;
    resetLocked(it->second);
    return MMSYSERR_NOERROR;
  }

  MMRESULT midiOutClose(HMIDIOUT handle) override {
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(handle);
    if (it == m_open.end()) return MMSYSERR_INVALHANDLE;
    closeLocked(it);
    return MMSYSERR_NOERROR;
  }

  std::string midiOutGetErrorText(MMRESULT code) override {
    switch (code) {
      case MMSYSERR_NOERROR: return "指定したコマンドは実行されました。";
      case MMSYSERR_ERROR: return "原因不明の外部エラーです。";
      case MMSYSERR_BADDEVICEID: return "システムの範囲外のデバイス ID が使われました。";
      case 3: return "ドライバが有効になっていません。";
      case MMSYSERR_ALLOCATED:
        return "指定されたデバイスは既に使われています。解放されるまで待ってから、もう一度実行してください。";
      case MMSYSERR_INVALHANDLE: return "指定されたデバイスハンドルが無効です。";
      case MMSYSERR_NODRIVER:
        return "使用できるドライバがありません。サウンド出力または MIDI ポートを開けませんでした。";
      case MMSYSERR_NOMEM:
        return "このタスクに必要なメモリが不足しています。ほかのアプリケーションを終了してから、もう一度実行してください。";
      case MMSYSERR_INVALPARAM: return "無効なパラメータが渡されました。";
      case MIDIERR_STILLPLAYING: return "バッファがまだキューに残っています。";
      case MIDIERR_NOTREADY: return "ハードウェアは、ほかのデータ処理を行っています。";
      default: return "不明なエラー番号です (" + std::to_string(code) + ")。";
    }
  }

  std::string soundFontProblem() const override { return m_soundFontProblem; }
  std::string soundFontProblemDetails() const override { return m_soundFontProblemDetails; }

  std::string lastProblemDetails() const override {
    std::lock_guard lock(m_mutex);
    return m_lastProblem;
  }

  std::string audioOutputName() const override {
    if (!m_synth) return {};
    std::lock_guard lock(m_synth->mutex);
    return m_synth->audio ? m_synth->audio->driverName() : std::string();
  }

  AudioOutputTiming audioOutputTiming() const override {
    if (!m_synth) return {};
    std::lock_guard lock(m_synth->mutex);
    if (!m_synth->audio) return {};
    return {m_synth->synth.sampleRate(), m_synth->synth.periodFrames()};
  }

  BuiltinSynth* builtinSynth() override { return m_synth ? &m_synth->synth : nullptr; }

 private:
  struct Device {
    std::string name;                        // szPname
    std::optional<RtMidiPorts::Port> port;   // none: the built-in synth
  };
  struct Open {
    std::unique_ptr<RtMidiPorts::Connection> port;  // null: the built-in synth
    std::uint8_t runningStatus = 0;
    // What a reset of an external port has to end: the notes sounding now and the
    // channels used since the open.
    std::bitset<kChannels * midi::kNoteCount> sounding;
    std::uint16_t channelsUsed = 0;
  };

  void refreshLocked() {
    m_devices.clear();
    if (m_synth) m_devices.push_back({kBuiltinSynthName, std::nullopt});
    std::vector<RtMidiPorts::Port> ports = m_ports.list();
    std::vector<std::string> portNames;
    for (const RtMidiPorts::Port& p : ports) portNames.push_back(p.name);
    // szPname holds 31 bytes: names are shortened so that the list still tells every
    // port apart, and a port opened before can be found again by its name.
    const std::vector<std::string> shown = ShortDeviceNames(portNames);
    for (std::size_t i = 0; i < ports.size(); ++i)
      m_devices.push_back({shown[i], std::move(ports[i])});
    m_listed = true;
  }

  // Why the list just read is empty: every source of devices and what became of it.
  std::string noDeviceProblem() const {
    std::string text = "MIDI 出力デバイスがありません:";
    if (!m_soundFontProblem.empty()) {
      text += "\n" + m_soundFontProblem;
      if (!m_soundFontProblemDetails.empty()) text += "\n" + m_soundFontProblemDetails;
    }
    if (!m_ports.listProblems().empty()) text += "\n" + m_ports.listProblems();
    return text;
  }

  HMIDIOUT newHandle() { return nextHandle.fetch_add(1); }

  MMRESULT openSynth(HMIDIOUT& handle) {
    std::lock_guard lock(m_synth->mutex);
    if (m_synth->openHandle != 0) {
      m_lastProblem = std::string(kBuiltinSynthName) + " は開かれたままです";
      return MMSYSERR_ALLOCATED;
    }
    // After its JACK server went away the output plays nothing: start another one, so
    // that a reset brings the sound back once a server runs again.
    if (m_synth->audio && m_synth->audio->lost()) m_synth->audio.reset();
    if (!m_synth->audio && !m_options.audioDrivers.empty()) {
      std::string problem;
      m_synth->audio = SynthAudioOutput::Start(m_synth->synth, m_options.audioDrivers,
                                               m_options.clientName, problem);
      if (!m_synth->audio) {
        m_lastProblem = "内蔵シンセサイザの音声出力を開けません:\n" + problem;
        return MMSYSERR_NODRIVER;
      }
    }
    handle = newHandle();
    m_synth->openHandle = handle;
    m_open.emplace(handle, Open{});
    return MMSYSERR_NOERROR;
  }

  MMRESULT openPort(const RtMidiPorts::Port& port, HMIDIOUT& handle) {
    for (const auto& [h, open] : m_open)
      if (open.port && open.port->port() == port) {
        m_lastProblem = port.name + " は開かれたままです";
        return MMSYSERR_ALLOCATED;
      }
    std::string problem;
    std::unique_ptr<RtMidiPorts::Connection> connection = m_ports.open(port, problem);
    if (!connection) {
      m_lastProblem = port.name + ": " + problem;
      return MMSYSERR_NODRIVER;
    }
    // The sound device is released while the synth is not the device in use.
    stopIdleAudio();
    Open open;
    open.port = std::move(connection);
    handle = newHandle();
    m_open.emplace(handle, std::move(open));
    return MMSYSERR_NOERROR;
  }

  void stopIdleAudio() {
    if (!m_synth) return;
    std::lock_guard lock(m_synth->mutex);
    if (m_synth->openHandle == 0) m_synth->audio.reset();
  }

  static void track(Open& open, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    if (status >= midi::kSystemExclusive) return;
    const int channel = midi::Channel(status);
    open.channelsUsed |= std::uint16_t(1u << channel);
    const int kind = midi::Kind(status);
    if (kind == midi::kNoteOn && data2 > 0)
      open.sounding.set(std::size_t(channel * midi::kNoteCount + data1));
    else if (kind == midi::kNoteOff || kind == midi::kNoteOn)
      open.sounding.reset(std::size_t(channel * midi::kNoteCount + data1));
  }

  void resetLocked(Open& open) {
    open.runningStatus = 0;
    if (!open.port) {
      m_synth->synth.silence();
      return;
    }
    // The program ends its notes with velocity-0 note-ons; the reset does the same for
    // every note still on, then asks the device to end whatever else it holds.
    for (std::size_t i = 0; i < open.sounding.size(); ++i) {
      if (!open.sounding.test(i)) continue;
      const std::uint8_t off[3] = {midi::Status(midi::kNoteOn, int(i / midi::kNoteCount)),
                                  std::uint8_t(i % midi::kNoteCount), 0};
      open.port->send(off, 3);
    }
    open.sounding.reset();
    for (int ch = 0; ch < kChannels; ++ch) {
      if (!(open.channelsUsed & (1u << ch))) continue;
      const std::uint8_t status = midi::Status(midi::kControlChange, ch);
      const std::uint8_t sustainOff[3] = {status, midi::kSustainPedal, 0};
      const std::uint8_t allSoundOff[3] = {status, midi::kAllSoundOff, 0};
      const std::uint8_t allNotesOff[3] = {status, midi::kAllNotesOff, 0};
      open.port->send(sustainOff, 3);
      open.port->send(allSoundOff, 3);
      open.port->send(allNotesOff, 3);
    }
  }

  void closeLocked(std::map<HMIDIOUT, Open>::iterator it) {
    if (!it->second.port) {
      // The audio output stays up: the next open is usually the same synth (a reset).
      m_synth->synth.silence();
      std::lock_guard lock(m_synth->mutex);
      m_synth->openHandle = 0;
    }
    m_open.erase(it);
  }

  const SystemMidiOptions m_options;
  mutable std::mutex m_mutex;
  std::shared_ptr<SynthHost> m_synth;  // null: the built-in synth is not offered
  std::string m_soundFontProblem;
  std::string m_soundFontProblemDetails;
  std::string m_lastProblem;  // lastProblemDetails
  RtMidiPorts m_ports;
  std::vector<Device> m_devices;
  bool m_listed = false;
  std::map<HMIDIOUT, Open> m_open;  // declared after m_ports: connections close first
};

}  // namespace

std::unique_ptr<SystemMidiOut> CreateSystemMidiOut(const SystemMidiOptions& options) {
  return std::make_unique<SystemMidiOutImpl>(options);
}

}  // namespace platform
