// The phone type, tempo and volume commands, their check marks, and the greying of
// the commands that must not run while the transport does.
#include "view/CKanoraView.h"
#include "view/CommandTable.h"
#include "notation/PhoneTypes.h"

void CKanoraView::CheckTempoMenu(unsigned) { UpdateCommandUI(CheckMarksOf(RadioGroup::Tempo)); }

void CKanoraView::CheckVolumeMenu(unsigned) { UpdateCommandUI(CheckMarksOf(RadioGroup::Volume)); }

void CKanoraView::CheckPhoneTypeMenu(unsigned) {
  UpdateCommandUI(CheckMarksOf(RadioGroup::PhoneType));
}

void CKanoraView::OnPhoneType(unsigned id) {
  if (const std::optional<int> type = RadioValueOf(RadioGroup::PhoneType, id))
    ChoosePhoneType(*type);
}

void CKanoraView::ChoosePhoneType(int phoneType) {
  // The settings applied at start-up run RunPhoneTypeCommand itself, which is no change.
  if (notation::FindPhoneType(phoneType)) RememberForUndo(SnapshotMelody());
  RunPhoneTypeCommand(phoneType);
}

void CKanoraView::RunPhoneTypeCommand(int phoneType) {
  const notation::PhoneTypeInfo* row = notation::FindPhoneType(phoneType);
  if (!row) return;
  // The type and its resolution, the type's writer, then a repaint of the whole view.
  if (m_melody.SetPhoneType(phoneType)) InvalidateRect(nullptr, true);
  CheckPhoneTypeMenu(row->command);
}

void CKanoraView::OnTempo(unsigned id) {
  const std::optional<int> tempo = RadioValueOf(RadioGroup::Tempo, id);
  if (!tempo) return;
  g_transport.tempo = *tempo;
  CheckTempoMenu(id);
}

void CKanoraView::OnVolume(unsigned id) {
  const std::optional<int> velocity = RadioValueOf(RadioGroup::Volume, id);
  if (!velocity) return;
  m_nVelocity = std::uint8_t(*velocity);
  CheckVolumeMenu(id);
}

void CKanoraView::OnUpdateWhenIdle() { UpdateCommandUI(kGreyedItems); }
