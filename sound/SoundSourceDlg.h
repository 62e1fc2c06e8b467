#pragma once
// The 楽器設定 dialog: the MIDI output device that sounds the program and the General
// MIDI instrument of the melody channel, both chosen by list index, and the MIDI input a
// keyboard plays the program from, chosen by name.
#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "platform/MidiOutApi.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

/// The instrument names, indexed by General MIDI program number.
extern const std::array<const char*, 128> kInstrumentNames;

/// @brief The sound source and instrument dialog. Set m_nDevice (0 "MIDI_MAPPER",
/// k >= 1 device k - 1) and m_nInstrument before DoModal; after IDOK they hold the
/// selections, -1 for a list left without one.
class CSoundSourceDlg : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 144 };
  enum ControlId : int { IDC_SOUND_SOURCE = 1004, IDC_INSTRUMENT = 1005, IDC_MIDI_INPUT = 1006 };

  /// midi lists the devices; parent owns the dialog (the main window).
  explicit CSoundSourceDlg(platform::MidiOutApi& midi, QWidget* parent = nullptr);

  int m_nInstrument = -1;
  int m_nDevice = -1;
  /// What the program sounds through, shown read-only below the buttons (UTF-8): the
  /// line, and what its tooltip tells beyond it.
  std::string m_strSoundOutput;
  std::string m_strSoundOutputDetails;
  /// The MIDI input sources to offer after "なし", by name (UTF-8), and the one chosen:
  /// empty for なし. A chosen name that is not offered shows なし. After IDOK it holds
  /// the choice; a list left without a selection keeps it as it was.
  std::vector<std::string> m_midiInputNames;
  std::string m_strMidiInput;
  /// The program's own input port, shown read-only for patchbays; empty: none.
  std::string m_strMidiInputPort;

  /// The name the device of list entry `entry` (1 and up) had when the list was filled;
  /// empty for the mapper, an entry without a device or one whose name was unreadable.
  std::string DeviceNameOfEntry(int entry) const;

  /// Runs the dialog modally: platform::IDOK or platform::IDCANCEL. Tests drive it
  /// through platform::SetModalShownHook.
  int DoModal();

  QListWidget* deviceList() const { return m_deviceList; }
  QListWidget* instrumentList() const { return m_instrumentList; }
  QPushButton* okButton() const { return m_ok; }
  QPushButton* cancelButton() const { return m_cancel; }
  QGroupBox* deviceFrame() const { return m_deviceFrame; }
  QGroupBox* instrumentFrame() const { return m_instrumentFrame; }
  QLineEdit* soundOutputLine() const { return m_soundOutput; }
  QLabel* soundOutputLabel() const { return m_soundOutputLabel; }
  QListWidget* midiInputList() const { return m_midiInputList; }
  QGroupBox* midiInputFrame() const { return m_midiInputFrame; }
  QLineEdit* midiInputPortLine() const { return m_midiInputPort; }

 protected:
  /// saveAndValidate: selections into the members; otherwise the members into the lists.
  virtual void DoDataExchange(bool saveAndValidate);
  virtual bool OnInitDialog();
  virtual void OnOK();

 private:
  static int SelectedIndex(const QListWidget* list);
  static void SelectIndex(QListWidget* list, int index);

  platform::MidiOutApi& m_midi;
  std::vector<std::string> m_deviceNames;  // szPname of device k at index k
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QListWidget* m_instrumentList = nullptr;
  QListWidget* m_deviceList = nullptr;
  QGroupBox* m_deviceFrame = nullptr;
  QGroupBox* m_instrumentFrame = nullptr;
  QLabel* m_soundOutputLabel = nullptr;
  QLineEdit* m_soundOutput = nullptr;
  QGroupBox* m_midiInputFrame = nullptr;
  QListWidget* m_midiInputList = nullptr;
  QLabel* m_midiInputPortLabel = nullptr;
  QLineEdit* m_midiInputPort = nullptr;
};
