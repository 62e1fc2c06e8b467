// One level of undo of the melody: the view's side of MelodyUndo and the melody's
// snapshots. The changes that can
// be taken back record their step where they begin to change the melody (the end of a
// recording, OK in the song edit dialog, New, Open, Import, a phone type chosen from
// the menu); a command that fails or is cancelled records none.
#include "view/CKanoraView.h"
#include "view/CommandTable.h"

QString CKanoraView::FrameTitle() const {
  const QWidget* frame = window();
  return frame && frame != this ? frame->windowTitle() : QString();
}

MelodySnapshot CKanoraView::SnapshotMelody() {
  return m_melody.Snapshot(FrameTitle().toStdString());
}

void CKanoraView::RememberFileContent(const std::string& path, std::string content) {
  m_knownFiles.Remember(path, std::move(content), m_undo.StepPath());
}

void CKanoraView::OnEditUndo() {
  std::optional<MelodySnapshot> step = m_undo.Swap(SnapshotMelody());
  if (!step) return;
  // Changed exactly when it differs from what its file now holds, so that exit and
  // Open ask.
  m_melody.Restore(*step, m_knownFiles);
  // The file the melody belonged to comes back with it, so that Save never writes the
  // earlier melody over the file that Open had loaded; the caption names that file.
  SetFrameTitle(QString::fromStdString(step->caption));
  // Play is available when there is something to play, as Import leaves it.
  m_nPlayButton = g_transport.eventCount > 0 ? ButtonUp : ButtonHeld;
  InvalidateButton(g_transport.rcPlayButton);
  CheckPhoneTypeMenu(RadioItemOf(RadioGroup::PhoneType, m_nPhoneType).value_or(0));
  InvalidateRect(nullptr, true);
}
