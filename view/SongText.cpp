// The melody text and the performance: the view's side of the notation.
#include "view/CKanoraView.h"
#include "notation/Notation.h"

void CKanoraView::RenderSongText() {
  if (notation::RenderSongText(m_nPhoneType, m_pEvents, m_pEvents ? g_transport.eventCount : 0,
                               m_strSongText, m_nTicksPerSixteenth))
    InvalidateRect(nullptr, true);
}

void CKanoraView::ParseSongText(std::string text) {
  const notation::ReaderSettings settings{m_nOctave, m_nVelocity};
  notation::ParseSongText(m_nPhoneType, text, events(), settings, m_nTicksPerSixteenth);
}
