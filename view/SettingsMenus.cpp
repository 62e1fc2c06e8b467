// The phone type, tempo and volume commands, their check marks, and the greying of
// the commands that must not run while the transport does.
#include "CKanoraView.h"
#include "CommandIds.h"

void CKanoraView::CheckTempoMenu(unsigned) { UpdateCommandUI(CheckMarksOf(RadioGroup::Tempo)); }

void CKanoraView::CheckVolumeMenu(unsigned) { UpdateCommandUI(CheckMarksOf(RadioGroup::Volume)); }

void CKanoraView::CheckPhoneTypeMenu(unsigned) {
  UpdateCommandUI(CheckMarksOf(RadioGroup::PhoneType));
}

void CKanoraView::OnTypeDoremi() {
  m_nPhoneType = 0;
  m_nTicksPerSixteenth = 2;
  RenderDoremi();
  CheckPhoneTypeMenu(ID_TYPE_DOREMI);
}

void CKanoraView::OnTypeP206() {
  m_nPhoneType = 1;
  RenderP206();
  CheckPhoneTypeMenu(ID_TYPE_P206);
}

void CKanoraView::OnTypeP207() {
  m_nPhoneType = 2;
  m_nTicksPerSixteenth = 2;
  RenderP207();
  CheckPhoneTypeMenu(ID_TYPE_P207);
}

void CKanoraView::OnTypeT() {
  m_nPhoneType = 3;
  RenderTSeries();
  CheckPhoneTypeMenu(ID_TYPE_T);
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
