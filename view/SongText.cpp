// The melody text and the performance: the view's side of the notation.
#include "CKanoraView.h"
#include "Notation.h"

void CKanoraView::RenderSongText() {
  if (notation::RenderSongText(m_nPhoneType, m_pEvents, m_pEvents ? g_transport.eventCount : 0,
                               m_strSongText))
    InvalidateRect(nullptr, true);
}

void CKanoraView::ParseSongText(std::string text) {
  const notation::ReaderSettings settings{m_nOctave, m_nVelocity};
  notation::ParseSongText(m_nPhoneType, text, events(), settings, m_nTicksPerSixteenth);
}

void CKanoraView::RenderDoremi() {
  m_strSongText = notation::RenderDoremi(m_pEvents, m_pEvents ? g_transport.eventCount : 0);
  InvalidateRect(nullptr, true);
}

void CKanoraView::RenderP206() {
  m_strSongText = notation::RenderP206(m_pEvents, m_pEvents ? g_transport.eventCount : 0);
  InvalidateRect(nullptr, true);
}

void CKanoraView::RenderP207() {
  m_strSongText = notation::RenderP207(m_pEvents, m_pEvents ? g_transport.eventCount : 0);
  InvalidateRect(nullptr, true);
}

void CKanoraView::RenderTSeries() {
  m_strSongText = notation::RenderTSeries(m_pEvents, m_pEvents ? g_transport.eventCount : 0);
  InvalidateRect(nullptr, true);
}
