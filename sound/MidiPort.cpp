#include "sound/MidiPort.h"

#include <QString>
#include <cstdio>
#include <utility>

#include "platform/Prompts.h"

using namespace platform;

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

int MidiPort::OpenMidiOut() {
  m_sendFailureShown = false;
  m_openProblem.clear();
  const unsigned count = m_api.midiOutGetNumDevs();
  if (count == 0) {
    m_openProblem = m_api.lastProblemDetails();
    AfxMessageBox(QStringLiteral("MIDI出力デバイスがありません。"), MB_OK | MB_ICONHAND,
                  FromUtf8(m_openProblem));
    return -1;
  }
  // Never another device that now stands at the old index.
  if (!LocateDevice(count)) return OpenInsteadOfMissing(count);
  const MMRESULT result = m_api.midiOutOpen(&m_state.midiOut, m_state.midiDeviceId);
  if (result != MMSYSERR_NOERROR) {
    m_openProblem = m_api.lastProblemDetails();
    ShowOpenError(result);
    return -1;
  }
  m_state.midiOpen = 1;
  m_openDevice = m_state.midiDeviceId;
  if (m_state.midiDeviceId != MIDI_MAPPER) m_state.midiDeviceName = DeviceName(m_state.midiDeviceId);
  return 0;
}

int MidiPort::OpenInsteadOfMissing(unsigned count) {
  const std::string missing = VanishedDeviceProblem(count);
  const MMRESULT result = m_api.midiOutOpen(&m_state.midiOut, MIDI_MAPPER);
  if (result != MMSYSERR_NOERROR) {
    m_openProblem = missing;
    if (const std::string said = m_api.lastProblemDetails(); !said.empty())
      m_openProblem += "\n" + said;
    ShowOpenError(result);
    return -1;
  }
  m_state.midiOpen = 1;
  m_openDevice = MIDI_MAPPER;
  // midiDeviceId and its name stay: the device is looked for at every open, and the
  // choice is what is stored at exit, so that the next start finds it when it is back.
  if (m_missingDeviceShown) return 0;
  // Set before the box: its event loop may reset the port again.
  m_missingDeviceShown = true;
  // The mapper stands for the first device.
  AfxMessageBox(QStringLiteral("MIDI出力デバイス「%1」が見つかりません。代わりに「%2」を使います。")
                    .arg(FromUtf8(m_state.midiDeviceName), FromUtf8(DeviceName(0))),
                MB_OK | MB_ICONEXCLAMATION, FromUtf8(missing));
  return 0;
}

void MidiPort::ChooseDevice(int deviceId, std::string name) {
  m_state.midiDeviceId = deviceId;
  m_state.midiDeviceName = deviceId == MIDI_MAPPER ? std::string() : std::move(name);
  m_missingDeviceShown = false;
}

bool MidiPort::LocateDevice() {
  if (m_state.midiDeviceName.empty() || m_state.midiDeviceId == MIDI_MAPPER) return true;
  return LocateDevice(m_api.midiOutGetNumDevs());  // the count reads the list afresh
}

bool MidiPort::LocateDevice(unsigned count) {
  if (m_state.midiDeviceName.empty() || m_state.midiDeviceId == MIDI_MAPPER) return true;
  // Where it was is looked at first: the usual case, and the right one for two devices
  // of the same name.
  if (m_state.midiDeviceId >= 0 && unsigned(m_state.midiDeviceId) < count &&
      DeviceName(m_state.midiDeviceId) == m_state.midiDeviceName)
    return true;
  for (unsigned id = 0; id < count; ++id) {
    if (DeviceName(int(id)) == m_state.midiDeviceName) {
      m_state.midiDeviceId = int(id);
      return true;
    }
  }
  return false;
}

std::string MidiPort::DeviceName(int id) {
  MIDIOUTCAPS caps;
  if (id < 0 || m_api.midiOutGetDevCaps(unsigned(id), caps) != MMSYSERR_NOERROR) return {};
  return caps.szPname;
}

std::string MidiPort::VanishedDeviceProblem(unsigned count) {
  std::string text = "「" + m_state.midiDeviceName +
                     "」は MIDI 出力デバイスの一覧にありません。外されたか、そのポートを"
                     "持つプログラムが終了しました。今ある MIDI 出力デバイス:";
  for (unsigned id = 0; id < count; ++id) text += "\n  " + DeviceName(int(id));
  return text;
}

void MidiPort::ShowOpenError(MMRESULT code) {
  std::string text = m_api.midiOutGetErrorText(code);
  if (text.size() > 255) text.resize(255);
  AfxMessageBox(FromUtf8(text), MB_OK | MB_ICONHAND, FromUtf8(m_openProblem));
}

std::string MidiPort::SendFailureDetails(MMRESULT result) const {
  // A port that did not open refuses every message: why it did not is what helps. The
  // backend itself has nothing to add about a handle it does not know.
  if (result == MMSYSERR_INVALHANDLE)
    return m_state.midiOpen == 0 && !m_openProblem.empty()
               ? "MIDI 出力ポートは開いていません:\n" + m_openProblem
               : std::string();
  return m_api.lastProblemDetails();
}

MMRESULT MidiPort::SendShortMessage(std::uint8_t status, std::uint8_t data1,
                                    std::uint8_t data2) {
  const std::uint32_t message = PackShortMessage(status, data1, data2);
  const MMRESULT result = m_tick ? m_api.midiOutShortMsgForTick(m_state.midiOut, message, *m_tick)
                                 : m_api.midiOutShortMsg(m_state.midiOut, message);
  if (result != MMSYSERR_INVALHANDLE && result != MIDIERR_NOTREADY) return result;
  if (m_sendFailureShown) return result;
  // Set before the box: its event loop goes on handling ticks, which send again.
  m_sendFailureShown = true;
  if (result == MMSYSERR_INVALHANDLE)
    AfxMessageBox(QStringLiteral("指定されたデバイスハンドルが無効です。"), MB_OK | MB_ICONHAND,
                  FromUtf8(SendFailureDetails(result)));
  else if (result == MIDIERR_NOTREADY)
    AfxMessageBox(QStringLiteral("ハードウェアは、ほかのデータ処理を行っています。"),
                  MB_OK | MB_ICONHAND, FromUtf8(SendFailureDetails(result)));
  return result;
}

void MidiPort::CloseMidiOut() {
  if (m_state.midiOpen == 0) return;
  if (m_api.midiOutReset(m_state.midiOut) == MMSYSERR_INVALHANDLE)
    MessageBoxA(QStringLiteral("midiOutReset:(MIDIOutDirectClose())指定されたデバイスハンドルが無効."),
                QStringLiteral("Error"), MB_OK);
  const MMRESULT closed = m_api.midiOutClose(m_state.midiOut);
  if (closed == MMSYSERR_INVALHANDLE)
    MessageBoxA(QStringLiteral("midiOutClose:指定されたデバイスハンドルが無効."),
                QStringLiteral("Error"), MB_OK);
  else if (closed == MIDIERR_STILLPLAYING)
    MessageBoxA(QStringLiteral("midiOutClose:バッファがまだキューに残っている."),
                QStringLiteral("Error"), MB_OK);
  m_state.midiOpen = 0;
}

std::string AudioDriverDisplayName(const std::string& driver) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"jack", "JACK"}, {"pulseaudio", "PulseAudio"}, {"pipewire", "PipeWire"},
      {"alsa", "ALSA"}, {"oss", "OSS"},               {"sdl2", "SDL2"},
  };
  for (const auto& [name, shown] : kNames)
    if (driver == name) return shown;
  return driver;
}

std::string SoundOutputLine(const SoundOutput& output) {
  if (!output.output.empty()) {
    const platform::AudioOutputTiming& t = output.timing;
    if (t.sampleRate <= 0) return output.output;
    char figures[96];
    if (t.periodFrames > 0)
      std::snprintf(figures, sizeof figures, " %.0f Hz, %d フレーム/周期 (%.1f ms)", t.sampleRate,
                    t.periodFrames, t.periodFrames * 1000.0 / t.sampleRate);
    else
      std::snprintf(figures, sizeof figures, " %.0f Hz", t.sampleRate);
    return output.output + figures;
  }
  std::string line = "なし";
  if (output.reason.empty()) return line;
  line += " (";
  // The reason's lines, their indents dropped, one after the other.
  std::size_t start = 0;
  bool first = true;
  while (start <= output.reason.size()) {
    std::size_t end = output.reason.find('\n', start);
    if (end == std::string::npos) end = output.reason.size();
    std::string part = output.reason.substr(start, end - start);
    part.erase(0, part.find_first_not_of(' '));
    if (!part.empty()) {
      if (!first) line += " / ";
      line += part;
      first = false;
    }
    start = end + 1;
  }
  return line + ")";
}

SoundOutput MidiPort::DescribeSoundOutput() {
  SoundOutput described;
  if (const std::string driver = m_api.audioOutputName(); !driver.empty()) {
    described.output = AudioDriverDisplayName(driver);
    described.timing = m_api.audioOutputTiming();
    return described;
  }
  if (m_state.midiOpen != 0) {
    // The mapper stands for the first device.
    const std::string device = DeviceName(m_openDevice == MIDI_MAPPER ? 0 : m_openDevice);
    described.reason = "MIDI 出力デバイス「" + device + "」で鳴らしています";
  } else {
    described.reason = m_openProblem.empty() ? std::string("MIDI 出力ポートが開いていません")
                                             : m_openProblem;
  }
  return described;
}
