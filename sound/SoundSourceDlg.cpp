/*
 * Builds and runs a modal dialog of three single-selection lists (output device, instrument and
 * MIDI input) and two read-only lines, all placed in dialog units. The constructor makes the
 * widgets once. Each DoModal refills them in OnInitDialog from the MidiOutApi, kInstrumentNames
 * and the public members, then selects the stored indices. OnOK copies the selections back into
 * m_nDevice, m_nInstrument and m_strMidiInput before accepting. In the device list, row 0 is the
 * mapper and row k is device k - 1; m_deviceNames keeps one name per device so that
 * DeviceNameOfEntry can map a row back.
 */
#include "sound/SoundSourceDlg.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/DialogUnits.h"
#include "platform/ModalDialog.h"
#include "platform/Prompts.h"

// Added in order by OnInitDialog, so a list row equals the program number: row 0 is "Piano 1" and
// row 127 is the last name.
const std::array<const char*, 128> kInstrumentNames = {
    "Piano 1", "Piano 2", "Piano 3", "Honky-Tonk Piano", "E.Piano 1", "E.Piano 2", "Harpsicord", "Clav.",
    "Celstta", "Glockenspel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular-bell", "Santur",
    "Organ 1", "Organ 2", "Organ 3", "Church Org.1", "Reed Organ", "Accordion Fr", "Harmonica", "Bandneon",
    "Nylon-str.Gt.", "Steel-Str.Gt.", "Jazz Gt.", "Clean Gt.", "Muted Gt.", "Overdrive Gt.", "Distortion Gt.", "Gt.Harmonics",
    "Accoustic Bs.", "Fingered Bs.", "Picked Bs.", "Fretless Bs.", "Slap Bs.1", "Slap Bs.2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Str.", "Pizzicato Str.", "Harp", "Timpani",
    "Strings", "Slow Strings", "Syn.Strings 1", "Syn.Strings 2", "Choir Aahs", "Voice Oohs", "SynVox", "OrchestraHit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass 1", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Basson", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Bottle Blow", "Shakuhachi", "Whistle", "Ocarina",
    "Square Wave", "Saw Wave", "Syn.Calliope", "Chiffer Lead", "Charang", "Solo Vox", "5th Saw Wave", "Bass&Lead",
    "Fantasia", "Warm Pad", "Polysynth", "Space Voice", "Bowed Glass", "Metal Pad", "Halo Pad", "Sweep Pad",
    "Ice Rain", "Soundtrack", "Crystal", "Atmosphere", "Blightness", "Goblin", "Echo Drops", "Star Theme",
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bag Pipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko", "Melo Tom 1", "Synth Drum", "Reverse Cym.",
    "Gt.GretNoise", "Gt.Kkeyclic", "Seashore", "Bird", "Telephone 1", "Helicopter", "Applause", "Gun Shot",
};

namespace {

// Shared setup for the three lists: one row at a time, kept in insertion order, so the row number
// stays the index the dialog stores. Sorting would break that mapping.
QListWidget* MakeList(QWidget* parent, const QRect& units) {
  auto* list = new QListWidget(parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSortingEnabled(false);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list->setFrameShape(QFrame::Box);
  list->setGeometry(units);
  return list;
}

}  // namespace

// Only builds the widgets; their contents are filled on every DoModal by OnInitDialog.
CSoundSourceDlg::CSoundSourceDlg(platform::MidiOutApi& midi, QWidget* parent)
    : QDialog(parent), m_midi(midi) {
  setWindowTitle(QStringLiteral("楽器設定"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(platform::DialogFont());
  // Laid out in dialog units of a fixed size: the dialog keeps its pixel size on any font.
  const platform::DialogUnits du;
  // 153 units high for the lists and buttons; the sound output's label and line below
  // them, each on a row of its own as wide as the lists, so that neither is cut. The
  // MIDI input stands to the right of the two frames, as tall as both.
  setFixedSize(du.size(219, 175));

  // Frames first, so that the lists lie above them; the tab order is set below.
  m_deviceFrame = new QGroupBox(QStringLiteral("音源"), this);
  m_deviceFrame->setGeometry(du.rect(13, 14, 93, 45));
  m_deviceFrame->setFocusPolicy(Qt::NoFocus);
  m_instrumentFrame = new QGroupBox(QStringLiteral("楽器"), this);
  m_instrumentFrame->setGeometry(du.rect(13, 62, 93, 57));
  m_instrumentFrame->setFocusPolicy(Qt::NoFocus);
  m_midiInputFrame = new QGroupBox(QStringLiteral("MIDI入力"), this);
  m_midiInputFrame->setGeometry(du.rect(113, 14, 93, 105));
  m_midiInputFrame->setFocusPolicy(Qt::NoFocus);

  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_ok->setGeometry(du.rect(15, 126, 40, 14));
  m_ok->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
  m_cancel->setGeometry(du.rect(61, 126, 41, 14));
  m_cancel->setAutoDefault(false);
  m_instrumentList = MakeList(this, du.rect(16, 71, 84, 41));
  m_instrumentList->setObjectName(QStringLiteral("IDC_INSTRUMENT"));
  m_deviceList = MakeList(this, du.rect(16, 24, 84, 29));
  m_deviceList->setObjectName(QStringLiteral("IDC_SOUND_SOURCE"));

  m_soundOutputLabel = new QLabel(QStringLiteral("音声出力"), this);
  m_soundOutputLabel->setGeometry(du.rect(13, 146, 93, 8));
  m_soundOutput = new QLineEdit(this);
  m_soundOutput->setObjectName(QStringLiteral("IDC_SOUND_OUTPUT"));
  m_soundOutput->setReadOnly(true);
  m_soundOutput->setGeometry(du.rect(13, 155, 93, 12));
  m_soundOutputLabel->setBuddy(m_soundOutput);

  m_midiInputList = MakeList(this, du.rect(116, 24, 84, 63));
  m_midiInputList->setObjectName(QStringLiteral("IDC_MIDI_INPUT"));
  // Patchbays connect other programs to this port.
  m_midiInputPortLabel = new QLabel(QStringLiteral("受信ポート"), this);
  m_midiInputPortLabel->setGeometry(du.rect(116, 91, 84, 8));
  m_midiInputPort = new QLineEdit(this);
  m_midiInputPort->setObjectName(QStringLiteral("IDC_MIDI_INPUT_PORT"));
  m_midiInputPort->setReadOnly(true);
  m_midiInputPort->setGeometry(du.rect(116, 100, 84, 12));
  m_midiInputPortLabel->setBuddy(m_midiInputPort);

  // The tab chain runs OK, cancel, instrument, device, sound output, MIDI input, port, whatever
  // the creation order above.
  setTabOrder(m_ok, m_cancel);
  setTabOrder(m_cancel, m_instrumentList);
  setTabOrder(m_instrumentList, m_deviceList);
  setTabOrder(m_deviceList, m_soundOutput);
  setTabOrder(m_soundOutput, m_midiInputList);
  setTabOrder(m_midiInputList, m_midiInputPort);

  connect(m_ok, &QPushButton::clicked, this, &CSoundSourceDlg::OnOK);
  // Cancel skips OnOK, so every member keeps the value it had before DoModal.
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CSoundSourceDlg::DoModal() {
  // Runs on every call, so the device list shows the devices present now and the values the caller
  // set just before.
  OnInitDialog();
  m_ok->setFocus();
  return platform::RunModal(*this) ? platform::IDOK : platform::IDCANCEL;
}

// Only the instrument and device indices pass through here; the MIDI input is matched by name in
// OnInitDialog and OnOK.
void CSoundSourceDlg::DoDataExchange(bool saveAndValidate) {
  if (saveAndValidate) {
    m_nInstrument = SelectedIndex(m_instrumentList);
    m_nDevice = SelectedIndex(m_deviceList);
  } else {
    SelectIndex(m_instrumentList, m_nInstrument);
    SelectIndex(m_deviceList, m_nDevice);
  }
}

bool CSoundSourceDlg::OnInitDialog() {
  DoDataExchange(false);

  m_deviceList->clear();
  m_deviceNames.clear();
  // With the mapper at row 0, device i lands at row i + 1 and in m_deviceNames[i]: m_nDevice 3
  // selects device 2.
  m_deviceList->insertItem(0, QStringLiteral("MIDI_MAPPER"));
  // The count is asked again every round: a device may come or go while we list them.
  for (unsigned i = 0; i < m_midi.midiOutGetNumDevs(); ++i) {
    platform::MIDIOUTCAPS caps;
    QString name;
    if (m_midi.midiOutGetDevCaps(i, caps) == platform::MMSYSERR_NOERROR) {
      std::string pname = caps.szPname;
      // Only the shown name is clipped to MAXPNAMELEN - 1 bytes; the stored name is taken from
      // szPname directly.
      if (pname.size() > platform::MAXPNAMELEN - 1) pname.resize(platform::MAXPNAMELEN - 1);
      name = QString::fromUtf8(pname.data(), qsizetype(pname.size()));
      m_deviceNames.push_back(caps.szPname);
    } else {
      name = QStringLiteral("(デバイス %1)").arg(i);
      // An empty name keeps m_deviceNames indexed by device number even when a device's caps
      // cannot be read.
      m_deviceNames.emplace_back();
    }
    m_deviceList->insertItem(int(i) + 1, name);
  }

  m_instrumentList->clear();
  for (const char* instrument : kInstrumentNames)
    m_instrumentList->addItem(QString::fromLatin1(instrument));

  // Selected after filling. An index outside the list, such as -1 or a device number past the end,
  // leaves the list without a selection.
  SelectIndex(m_deviceList, m_nDevice);
  SelectIndex(m_instrumentList, m_nInstrument);

  m_midiInputList->clear();
  m_midiInputList->addItem(QStringLiteral("なし"));
  // Row 0 is the "none" entry, and name i sits at row i + 1. An empty or unmatched m_strMidiInput
  // stays at row 0. The loop does not stop at a match, so with duplicate names the last one is
  // selected.
  int input = 0;
  for (std::size_t i = 0; i < m_midiInputNames.size(); ++i) {
    m_midiInputList->addItem(QString::fromStdString(m_midiInputNames[i]));
    if (!m_strMidiInput.empty() && m_midiInputNames[i] == m_strMidiInput) input = int(i) + 1;
  }
  SelectIndex(m_midiInputList, input);
  m_midiInputPort->setText(QString::fromStdString(m_strMidiInputPort));
  // Puts the cursor at the start so that the beginning of a long port name is the part in view.
  m_midiInputPort->setCursorPosition(0);

  // A long reason is read in the tooltip, or by scrolling the line from its start.
  m_soundOutput->setText(QString::fromStdString(m_strSoundOutput));
  m_soundOutput->setCursorPosition(0);
  m_soundOutput->setToolTip(QString::fromStdString(m_strSoundOutputDetails));
  return true;
}

void CSoundSourceDlg::OnOK() {
  // Reads the same rows DoDataExchange(true) reads below, so both give the same values.
  m_nDevice = SelectedIndex(m_deviceList);
  m_nInstrument = SelectedIndex(m_instrumentList);
  const int input = SelectedIndex(m_midiInputList);
  // Row 0 clears the name and row k takes m_midiInputNames[k - 1]. With no selection (-1), neither
  // branch runs and the previous name stays.
  if (input == 0)
    m_strMidiInput.clear();
  else if (input > 0 && std::size_t(input) <= m_midiInputNames.size())
    m_strMidiInput = m_midiInputNames[std::size_t(input) - 1];
  DoDataExchange(true);
  accept();
}

std::string CSoundSourceDlg::DeviceNameOfEntry(int entry) const {
  // Entry 0 (the mapper) and entries past the devices listed return empty; entry k returns device
  // k - 1's name.
  if (entry < 1 || std::size_t(entry) > m_deviceNames.size()) return {};
  return m_deviceNames[std::size_t(entry) - 1];
}

int CSoundSourceDlg::SelectedIndex(const QListWidget* list) {
  // The list is single-selection, so there is at most one row; with none the result is -1.
  const QModelIndexList rows = list->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void CSoundSourceDlg::SelectIndex(QListWidget* list, int index) {
  // An out-of-range index clears any earlier selection instead of leaving it. ClearAndSelect also
  // makes the row current, and the scroll brings it into view.
  if (index >= 0 && index < list->count()) {
    list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(index));
  } else {
    list->clearSelection();
  }
}
