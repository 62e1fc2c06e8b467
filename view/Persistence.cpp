// Settings persistence and shut-down: placeholder until the settings store lands.
#include "CKanoraView.h"
#include "CommandIds.h"

int CKanoraView::LoadSettings() { return 0; }
int CKanoraView::WriteSetting(const char*, const std::string&) { return 1; }

void CKanoraView::ApplyStoredSettings() {
  OnCommand(g_transport.tempo == 120 ? ID_TEMPO_120 : ID_TEMPO_120);
  OnVolume(ID_VOLUME_100);
  OnViewDoremi();
  OnTypeDoremi();
  OnKeyStart(ID_KEY_DO);
  OnOctave(ID_OCTAVE_0);
}

void CKanoraView::OnDestroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  CloseMidiOut();
  if (TickTimerRunning()) StopTicks();
  if (g_transport.timerLibrary) {
    platform::FreeLibrary(g_transport.timerLibrary);
    g_transport.timerLibrary = nullptr;
    g_transport.timerCallback = nullptr;
  }
  std::free(m_pEvents);
  m_pEvents = nullptr;
}
