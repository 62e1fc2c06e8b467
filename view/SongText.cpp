// The melody text and the performance: the view's side of the melody's notation rules.
#include "view/CKanoraView.h"
#include "notation/Notation.h"

notation::ReaderSettings CKanoraView::ReadingSettings() const {
  return notation::ReaderSettings{m_nOctave, m_nVelocity};
}

void CKanoraView::RenderSongText() {
  if (m_melody.RenderSongText()) InvalidateRect(nullptr, true);
}

void CKanoraView::ParseSongText(std::string text) {
  m_melody.ParseSongText(std::move(text), ReadingSettings());
}
