// The phone type, tempo and volume commands, their check marks, and the greying of
// the commands that must not run while the transport does.
#include "CKanoraView.h"
#include "CommandIds.h"
#include "MenuCommands.h"
#include "PhoneTypes.h"

namespace {

// The 携帯機種 command of each phone type.
struct PhoneTypeCommand {
  int phoneType;
  unsigned id;
};
constexpr PhoneTypeCommand kPhoneTypeCommands[] = {
    {notation::kDoremi, ID_TYPE_DOREMI},
    {notation::kP206, ID_TYPE_P206},
    {notation::kP207, ID_TYPE_P207},
    {notation::kTSeries, ID_TYPE_T},
};

unsigned PhoneTypeCommandId(int phoneType) {
  for (const PhoneTypeCommand& c : kPhoneTypeCommands) {
    if (c.phoneType == phoneType) return c.id;
  }
  return 0;
}

void MoveCheck(MenuCommands* commands, std::initializer_list<unsigned> group, unsigned id) {
  if (!commands) return;
  for (unsigned item : group) commands->CheckMenuItem(item, false);
  commands->CheckMenuItem(id, true);
}
}  // namespace

void CKanoraView::CheckTempoMenu(unsigned id) {
  MoveCheck(m_commands, {ID_TEMPO_60, ID_TEMPO_75, ID_TEMPO_100, ID_TEMPO_120, ID_TEMPO_125,
                         ID_TEMPO_150, ID_TEMPO_200}, id);
}

void CKanoraView::CheckVolumeMenu(unsigned id) {
  MoveCheck(m_commands, {ID_VOLUME_80, ID_VOLUME_100, ID_VOLUME_127}, id);
}

void CKanoraView::CheckPhoneTypeMenu(unsigned id) {
  MoveCheck(m_commands, {ID_TYPE_DOREMI, ID_TYPE_P206, ID_TYPE_T, ID_TYPE_P207}, id);
}

void CKanoraView::OnTypeDoremi() { RunPhoneTypeCommand(notation::kDoremi); }
void CKanoraView::OnTypeP206() { RunPhoneTypeCommand(notation::kP206); }
void CKanoraView::OnTypeP207() { RunPhoneTypeCommand(notation::kP207); }
void CKanoraView::OnTypeT() { RunPhoneTypeCommand(notation::kTSeries); }

void CKanoraView::RunPhoneTypeCommand(int phoneType) {
  const notation::PhoneTypeInfo* row = notation::FindPhoneType(phoneType);
  if (!row) return;
  m_nPhoneType = phoneType;
  if (row->ticksPerSixteenth) m_nTicksPerSixteenth = *row->ticksPerSixteenth;
  RenderSongText();  // the type's writer, then a repaint of the whole view
  CheckPhoneTypeMenu(PhoneTypeCommandId(phoneType));
}

void CKanoraView::OnTempo(unsigned id) {
  switch (id) {
    case ID_TEMPO_60: g_transport.tempo = 65; break;  // the item "60" has always meant 65
    case ID_TEMPO_75: g_transport.tempo = 75; break;
    case ID_TEMPO_100: g_transport.tempo = 100; break;
    case ID_TEMPO_120: g_transport.tempo = 120; break;
    case ID_TEMPO_125: g_transport.tempo = 125; break;
    case ID_TEMPO_150: g_transport.tempo = 150; break;
    case ID_TEMPO_200: g_transport.tempo = 200; break;
    default: return;
  }
  CheckTempoMenu(id);
}

void CKanoraView::OnVolume(unsigned id) {
  switch (id) {
    case ID_VOLUME_80: m_nVelocity = 80; break;
    case ID_VOLUME_100: m_nVelocity = 100; break;
    case ID_VOLUME_127: m_nVelocity = 127; break;
    default: return;
  }
  CheckVolumeMenu(id);
}

void CKanoraView::OnUpdateWhenIdle() {
  if (!m_commands) return;
  const bool idle = !g_transport.recording && !g_transport.playing && !g_transport.metronome;
  for (unsigned id : {ID_TYPE_DOREMI, ID_TYPE_P206, ID_TYPE_P207, ID_TYPE_T, ID_TEMPO_60,
                      ID_TEMPO_75, ID_TEMPO_100, ID_TEMPO_120, ID_TEMPO_125, ID_TEMPO_150,
                      ID_TEMPO_200, ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS})
    m_commands->EnableMenuItem(id, idle);
}
