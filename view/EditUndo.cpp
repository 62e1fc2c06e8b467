// One level of undo of the melody: the view's side of MelodyUndo. The changes that can
// be taken back record their step where they begin to change the melody (the end of a
// recording, OK in the song edit dialog, New, Open, Import, a phone type chosen from
// the menu); a command that fails or is cancelled records none.
#include "view/CKanoraView.h"
#include "view/CommandTable.h"

MelodyFields CKanoraView::melodyFields() {
  return {m_strSongText, m_strSongTitle,  events(),     m_nTicksPerSixteenth,
          m_nPhoneType,  m_bModified,     m_strPathName};
}

QString CKanoraView::FrameTitle() const {
  const QWidget* frame = window();
  return frame && frame != this ? frame->windowTitle() : QString();
}

MelodySnapshot CKanoraView::SnapshotMelody() {
  return TakeMelodySnapshot(melodyFields(), FrameTitle().toStdString());
}

void CKanoraView::RememberFileContent(const std::string& path, std::string content) {
  m_knownFiles.Remember(path, std::move(content), m_undo.StepPath());
}

void CKanoraView::OnEditUndo() {
  std::optional<MelodySnapshot> step = m_undo.Swap(SnapshotMelody());
  if (!step) return;
  MelodyFields fields = melodyFields();
  RestoreMelodySnapshot(*step, fields);
  // A save or an open since the step was taken may have changed what its file holds:
  // the melody is changed exactly when it differs from that, so that exit and Open ask.
  m_bModified = ModifiedAgainstFile(*step, m_knownFiles);
  // The file the melody belonged to comes back with it, so that Save never writes the
  // earlier melody over the file that Open had loaded; the caption names that file.
  SetFrameTitle(QString::fromStdString(step->caption));
  // Play is available when there is something to play, as Import leaves it.
  m_nPlayButton = g_transport.eventCount > 0 ? ButtonUp : ButtonHeld;
  InvalidateButton(g_transport.rcPlayButton);
  CheckPhoneTypeMenu(RadioItemOf(RadioGroup::PhoneType, m_nPhoneType).value_or(0));
  InvalidateRect(nullptr, true);
}
