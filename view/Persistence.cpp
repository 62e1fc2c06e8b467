// Settings persistence and shut-down: the ten values of the settings store, read at
// construction, applied at the first update, written back when the window goes.
#include "view/Persistence.h"

#include <QString>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "view/CKanoraView.h"
#include "view/CommandIds.h"
#include "notation/PhoneTypes.h"
#include "platform/Prompts.h"

using namespace platform;

namespace {

constexpr const char* kSettingsKey = "Software\\Vestrel\\Kanora";
// Every value is read into a buffer of this size; a value that does not fit, with its
// terminating zero, fails its query.
constexpr DWORD kValueBufferSize = 256;
// The two settings of this platform hold paths and addresses, which may be longer.
constexpr DWORD kLongValueBufferSize = 4096;

enum StoredValue {
  kTempo, kVelocity, kKeyset, kTeltype, kKeyStart, kOct, kOtoId, kInstId, kDllPath, kDataPath
};
// The order in which the values are read and written.
constexpr std::array<const char*, 10> kValueNames = {
    "tempo", "velocity", "keyset", "teltype", "key_start",
    "oct",   "uOtoId",   "InstId", "DLLPATH", "DATAPATH"};

// The text of a value's data: up to its first zero byte, or all of it when it has none.
std::string DataText(const char* data, DWORD size) {
  const void* zero = std::memchr(data, '\0', size);
  return std::string(data, zero ? static_cast<const char*>(zero) - data : std::ptrdiff_t(size));
}

// atoi as the C library has it: leading blanks, an optional sign, digits up to the
// first non-digit, 0 when there are none; a number beyond int keeps its low 32 bits.
int Atoi(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

std::string Decimal(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

// Reads one of this platform's own settings; missing or unreadable leaves `target`.
void ReadLongValue(RegistryApi& registry, HKEY key, const char* name, std::string& target) {
  std::vector<char> buffer(kLongValueBufferSize);
  DWORD size = kLongValueBufferSize;
  if (registry.RegQueryValueExA(key, name, buffer.data(), &size) != ERROR_SUCCESS) return;
  std::string text = DataText(buffer.data(), size);
  if (!text.empty()) target = std::move(text);
}

}  // namespace

std::string LoadSoundFontSetting(RegistryApi* registry) {
  if (!registry) return {};
  HKEY key = 0;
  if (registry->RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, &key) != ERROR_SUCCESS)
    return {};
  std::string path;
  ReadLongValue(*registry, key, kSoundFontValue, path);
  registry->RegCloseKey(key);
  return path;
}

void ReportSoundFontProblem(const SystemMidiOut& midi) {
  const std::string problem = midi.soundFontProblem();
  if (!problem.empty())
    AfxMessageBox(QString::fromStdString(problem), MB_OK | MB_ICONHAND,
                  QString::fromStdString(midi.soundFontProblemDetails()));
}

int CKanoraView::LoadSettings() {
  // The built-in synth's SoundFont: as stored, else the synth's default, so that the
  // file written at exit names the one in use and a user can find and change it.
  m_strSoundFontPath = DefaultSoundFontPath();
  RegistryApi* registry = m_services.registry;
  if (!registry) return 0;
  HKEY key = 0;
  if (registry->RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, &key) != ERROR_SUCCESS)
    return 0;

  bool allRead = true;
  char buffer[kValueBufferSize];
  for (std::size_t i = 0; i < kValueNames.size() && allRead; ++i) {
    DWORD size = kValueBufferSize;
    if (registry->RegQueryValueExA(key, kValueNames[i], buffer, &size) != ERROR_SUCCESS) {
      // The values before this one keep what was read; this one and the rest keep
      // their defaults.
      allRead = false;
      break;
    }
    const std::string text = DataText(buffer, size);
    switch (i) {
      case kTempo: g_transport.tempo = Atoi(text); break;
      case kVelocity: m_nVelocity = static_cast<std::uint8_t>(Atoi(text)); break;
      case kKeyset: m_nKeyDisplay = Atoi(text); break;
      case kTeltype: m_nPhoneType = Atoi(text); break;
      case kKeyStart: m_nKeyStart = Atoi(text); break;
      case kOct: m_nOctave = Atoi(text); break;
      case kOtoId: g_transport.midiDeviceId = Atoi(text); break;
      case kInstId: g_transport.instrument = Atoi(text); break;
      case kDllPath: g_transport.dllFolder = text; break;
      case kDataPath: g_transport.dataFolder = text; break;
    }
  }

  // This platform's own settings are read whatever became of the ten, and their
  // absence stops nothing.
  ReadLongValue(*registry, key, kSoundFontValue, m_strSoundFontPath);
  ReadLongValue(*registry, key, kHomePageValue, m_strHomePageUrl);
  ReadLongValue(*registry, key, kDeviceNameValue, g_transport.midiDeviceName);
  m_bDeviceNameStored = !g_transport.midiDeviceName.empty();
  ReadLongValue(*registry, key, kMidiInputValue, m_strMidiInput);
  m_bMidiInputStored = !m_strMidiInput.empty();

  const bool closed = registry->RegCloseKey(key) == ERROR_SUCCESS;
  return allRead && closed ? 1 : 0;
}

int CKanoraView::WriteSetting(const char* valueName, const std::string& text) {
  return WriteSettings({{valueName, text}});
}

int CKanoraView::WriteSettings(const std::vector<NamedSetting>& values, const char* subKey) {
  RegistryApi* registry = m_services.registry;
  if (!registry) return 1;
  HKEY key = 0;
  if (registry->RegCreateKeyExA(HKEY_CURRENT_USER, subKey ? subKey : kSettingsKey, &key) !=
      ERROR_SUCCESS)
    return 1;
  // Every value is attempted, whatever became of the ones before; the store writes them
  // all when the key closes.
  bool failed = false;
  for (const NamedSetting& value : values)
    failed |= registry->RegSetValueExA(key, value.name, REG_SZ, value.text.c_str(),
                                       DWORD(value.text.size() + 1)) != ERROR_SUCCESS;
  failed |= registry->RegCloseKey(key) != ERROR_SUCCESS;
  return failed ? 1 : 0;
}

void CKanoraView::ApplyStoredSettings() {
  // A tempo that no item of the tempo menu sets becomes 120.
  const std::optional<unsigned> tempoItem = RadioItemOf(RadioGroup::Tempo, g_transport.tempo);
  if (!tempoItem) g_transport.tempo = 120;
  CheckTempoMenu(tempoItem.value_or(ID_TEMPO_120));

  if (m_nVelocity == 80) {
    CheckVolumeMenu(ID_VOLUME_80);
  } else if (m_nVelocity == 127) {
    CheckVolumeMenu(ID_VOLUME_127);
  } else {
    m_nVelocity = 100;
    CheckVolumeMenu(ID_VOLUME_100);
  }

  // Before the keypad table is first built: it must never see a layout or an octave
  // outside the menus' choices.
  if (m_nKeyStart < 0 || m_nKeyStart > 6) m_nKeyStart = 0;
  if (m_nOctave < 0 || m_nOctave > 2) m_nOctave = 1;

  // Any label mode the menu does not offer becomes ドレミ表示.
  if (m_nKeyDisplay == kPcKeyLabels)
    OnViewPc();
  else if (m_nKeyDisplay != kPhoneDigitLabels)
    OnViewDoremi();
  else
    OnViewTel();

  // A stored value that names no phone type becomes Do-Re-Mi.
  RunPhoneTypeCommand(notation::FindPhoneType(m_nPhoneType) ? m_nPhoneType : notation::kDoremi);

  OnKeyStart(m_nKeyStart >= 1 && m_nKeyStart <= 6 ? ID_KEY_DO + unsigned(m_nKeyStart)
                                                  : unsigned(ID_KEY_DO));

  OnOctave(m_nOctave == 0 ? ID_OCTAVE_MINUS1 : m_nOctave == 2 ? ID_OCTAVE_PLUS1 : ID_OCTAVE_0);
}

namespace {

// The flags are looked at too: without the timer library a transport can be "running"
// with no clock, and its recording must still be rendered.
bool TransportRunning(const CKanoraView& view) {
  return view.TickTimerRunning() || g_transport.recording || g_transport.playing ||
         g_transport.metronome;
}

}  // namespace

bool CKanoraView::CanCloseFrame() {
  if (m_destroyed) return true;
  // A second close request while the first is still asking waits for its answer.
  if (m_askingToClose) return false;

  // A recording in progress is ended and rendered, which marks the melody changed.
  const bool wasRunning = TransportRunning(*this);
  if (wasRunning) StopTicks();
  if (!m_bModified) return true;
  // As the stop button does, an open port is reset: nothing played goes on sounding
  // while the question is up.
  if (wasRunning && g_transport.midiOpen) {
    CloseMidiOut();
    OpenMidiOut();
  }

  // Yes saves as Save does: to the current file after its own question, else under a
  // name. The window goes only once the melody is saved; the user said Yes to keep it.
  m_askingToClose = true;
  const bool save = AfxMessageBox(QStringLiteral("現在のデータをファイル保存しますか？"),
                                  MB_YESNO | MB_ICONINFORMATION) == IDYES;
  if (save) OnFileSave();
  m_askingToClose = false;
  return !save || !m_bModified;
}

void CKanoraView::OnDestroy() {
  // The frame may close more than once; the sequence runs for the first only.
  if (m_destroyed) return;
  m_destroyed = true;

  // A note from the MIDI input must not sound once the port is closed.
  if (m_services.midiIn) m_services.midiIn->setReceiver(nullptr);
  CloseMidiOut();

  // Closed without the question (CanCloseFrame), a running transport still ends here.
  if (TransportRunning(*this)) StopTicks();

  if (g_transport.timerLibrary) {
    FreeLibrary(g_transport.timerLibrary);
    g_transport.timerLibrary = nullptr;
    g_transport.timerCallback = nullptr;
  }
  m_melody.ReleaseEvents();

  // The device id stored is where the device in use is listed now: ports other
  // programs added or removed since it was opened have moved it.
  m_port->LocateDevice();

  // One opening of the key for all of them: the store is written once, not once per
  // value. The recent files go to their own group, and only when they changed; one
  // message covers both.
  std::vector<NamedSetting> values = {
      {kValueNames[kTempo], Decimal(g_transport.tempo)},
      {kValueNames[kVelocity], Decimal(m_nVelocity)},
      {kValueNames[kKeyset], Decimal(m_nKeyDisplay)},
      {kValueNames[kTeltype], Decimal(m_nPhoneType)},
      {kValueNames[kKeyStart], Decimal(m_nKeyStart)},
      {kValueNames[kOct], Decimal(m_nOctave)},
      {kValueNames[kOtoId], Decimal(g_transport.midiDeviceId)},
      {kValueNames[kInstId], Decimal(g_transport.instrument)},
      {kValueNames[kDllPath], g_transport.dllFolder},
      {kValueNames[kDataPath], g_transport.dataFolder},
      {kSoundFontValue, m_strSoundFontPath},
      {kHomePageValue, m_strHomePageUrl},
  };
  // The device's name goes beside its id; the mapper has none, and a name stored
  // before is emptied so that it cannot outlive the choice it belonged to.
  if (g_transport.midiDeviceId != platform::MIDI_MAPPER || m_bDeviceNameStored)
    values.push_back({kDeviceNameValue, g_transport.midiDeviceId == platform::MIDI_MAPPER
                                            ? std::string()
                                            : g_transport.midiDeviceName});
  // The MIDI input likewise: written once one was chosen, emptied for none.
  if (!m_strMidiInput.empty() || m_bMidiInputStored)
    values.push_back({kMidiInputValue, m_strMidiInput});
  const int failed = WriteSettings(values) | WriteRecentFileList();
  if (failed)
    AfxMessageBox(QStringLiteral("レジストリの書き込みに失敗しました。"), MB_OK | MB_ICONHAND);
}
