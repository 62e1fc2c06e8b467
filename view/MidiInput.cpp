// A MIDI keyboard plays the program: its notes sound through the MIDI port and are
// captured as pad presses are, and the pad of each note lights while it is held. The
// input is the program's own port plus one source chosen in the sound dialog.
#include <QTimer>
#include <algorithm>

#include "view/CKanoraView.h"
#include "platform/Prompts.h"
#include "view/PanelLayout.h"
#include "midi/Midi.h"

namespace {

// How often the source listened to is looked for: a port that went is told about
// within this time.
constexpr int kSourceWatchMs = 1000;

// An ALSA sequencer port is named "client:port 20:0"; the numbers are given when the
// device is plugged in, and change with the order of plugging. The name without them.
std::string WithoutAddress(const std::string& name) {
  const std::size_t space = name.rfind(' ');
  if (space == std::string::npos) return name;
  const std::string address = name.substr(space + 1);
  const std::size_t colon = address.find(':');
  const bool numbers =
      colon != std::string::npos && colon > 0 && colon + 1 < address.size() &&
      std::all_of(address.begin(), address.end(),
                  [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
  return numbers ? name.substr(0, space) : name;
}

// The source stored by name among those listed now: the same name, else the one port
// whose name differs from it only in its sequencer address.
std::string FindSource(const std::vector<std::string>& sources, const std::string& stored) {
  if (std::find(sources.begin(), sources.end(), stored) != sources.end()) return stored;
  std::string found;
  for (const std::string& source : sources) {
    if (WithoutAddress(source) != WithoutAddress(stored)) continue;
    if (!found.empty()) return {};  // two alike: neither is known to be the one
    found = source;
  }
  return found;
}

}  // namespace

void CKanoraView::OpenMidiInput() {
  platform::MidiInApi* input = m_services.midiIn;
  if (!input) return;
  // Without a port of its own the program still listens to a chosen source.
  input->openOwnPort();
  if (m_strMidiInput.empty()) return;
  const std::string source = FindSource(input->sources(), m_strMidiInput);
  // A keyboard not there at start is no reason to hold the start up with a box: the
  // pads play as ever, and the sound dialog shows なし. It stays the stored choice, so
  // that the next start with it plugged in plays it again.
  if (source.empty() || !input->listenTo(source)) return;
  m_strMidiInput = source;
  WatchMidiInput();
}

void CKanoraView::ChooseMidiInput(const std::string& source) {
  platform::MidiInApi* input = m_services.midiIn;
  if (!input || source == input->source()) return;
  // Notes held on the keyboard left behind would never get their note-off.
  ReleaseMidiNotes();
  if (!input->listenTo(source)) {
    m_strMidiInput.clear();
    WatchMidiInput();
    platform::AfxMessageBox(
        QStringLiteral("MIDI入力ポート「%1」を開けません。MIDI入力は「なし」になります。")
            .arg(QString::fromStdString(source)),
        platform::MB_OK | platform::MB_ICONHAND,
        QString::fromStdString(input->lastProblemDetails()));
    return;
  }
  m_strMidiInput = source;
  WatchMidiInput();
}

void CKanoraView::WatchMidiInput() {
  const bool listening = m_services.midiIn && !m_services.midiIn->source().empty();
  if (!listening) {
    if (m_midiInputWatch) m_midiInputWatch->stop();
    return;
  }
  if (!m_midiInputWatch) {
    m_midiInputWatch = new QTimer(this);
    m_midiInputWatch->setInterval(kSourceWatchMs);
    connect(m_midiInputWatch, &QTimer::timeout, this, [this] { CheckMidiInput(); });
  }
  m_midiInputWatch->start();
}

void CKanoraView::CheckMidiInput() {
  platform::MidiInApi* input = m_services.midiIn;
  if (!input || input->source().empty() || input->sourcePresent()) return;
  const std::string gone = input->source();
  // None from now on, before the box: the box waits for the user, and the watch must
  // not find the same port gone again meanwhile.
  input->listenTo({});
  m_strMidiInput.clear();
  WatchMidiInput();
  // The notes it held end with it.
  ReleaseMidiNotes();
  platform::AfxMessageBox(
      QStringLiteral("MIDI入力ポート「%1」が見つかりません。MIDI入力は「なし」になります。")
          .arg(QString::fromStdString(gone)),
      platform::MB_OK | platform::MB_ICONHAND);
}

void CKanoraView::ReleaseMidiNotes() {
  for (std::size_t note = 0; note < m_midiNotesHeld.size(); ++note)
    if (m_midiNotesHeld.test(note)) OnMidiIn(midi::kNoteOff, std::uint8_t(note), 0);
}

void CKanoraView::OnMidiIn(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  if (m_destroyed) return;
  const std::uint8_t kind = midi::Kind(status);
  const std::uint8_t note = data1 & midi::kDataMask;
  if (kind == midi::kNoteOn && (data2 & midi::kDataMask) != 0) {
    // The velocity of the volume menu, as a pad plays: the melody keeps no velocity of
    // its own, so what is heard while recording is what playback plays.
    SendShortMessage(midi::kNoteOn, note, m_nVelocity);
    CaptureNote(note);
    m_midiNotesHeld.set(note);
    DrawMidiNotePad(note);
  } else if (kind == midi::kNoteOff || kind == midi::kNoteOn) {
    SendShortMessage(midi::kNoteOn, note, 0);
    m_midiNotesHeld.reset(note);
    DrawMidiNotePad(note);
  }
}

int CKanoraView::PadOfMidiNote(std::uint8_t note, bool& sharp) const {
  sharp = false;
  for (int pad = 0; pad < layout::kNotePadCount; ++pad)
    if (m_keys[pad].note == note) return pad;
  // A black key is its pad's note raised by the sharp key; E and B have none.
  for (int pad = 0; pad < layout::kNotePadCount; ++pad) {
    const std::uint8_t n = m_keys[pad].note;
    if (n % 12 != 4 && n % 12 != 11 && n + 1 == note) {
      sharp = true;
      return pad;
    }
  }
  return -1;
}

void CKanoraView::DrawMidiNotePad(std::uint8_t note) {
  bool sharp = false;
  const int pad = PadOfMidiNote(note, sharp);
  if (pad < 0) return;
  // A pad (and the sharp pad) stays down while any note played on it is held.
  bool padHeld = false, sharpHeld = false;
  for (std::size_t n = 0; n < m_midiNotesHeld.size(); ++n) {
    if (!m_midiNotesHeld.test(n)) continue;
    bool s = false;
    if (PadOfMidiNote(std::uint8_t(n), s) == pad) padHeld = true;
    if (s) sharpHeld = true;
  }
  const ViewPoint c = layout::NotePadCorner(pad);
  DrawPad(padHeld ? 1 : 0, c.x, c.y, kPadDown, kPadUp, m_keys[pad].label);
  if (sharp && !g_transport.sharpHeld)
    DrawPad(sharpHeld ? 1 : 0, layout::kSharpPadCorner.x, layout::kSharpPadCorner.y, kPadDown,
            kPadUp, m_keys[layout::kSharpPad].label);
}
