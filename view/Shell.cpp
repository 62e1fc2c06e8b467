// The help commands: the local help pages beside KANORA.DLL and the maker's home page,
// both opened with the user's browser. Whether that worked is not examined.
#include <QFile>
#include <QString>

#include "view/CKanoraView.h"

void CKanoraView::OnHelpContents() {
  // The folder is joined as stored: no separator is added or removed.
  const std::string path = g_transport.dllFolder + "/help/index.htm";
  if (m_services.shellOpen) m_services.shellOpen(QFile::decodeName(QByteArray::fromStdString(path)));
}

void CKanoraView::OnHelpHomePage() {
  if (m_services.shellOpen) m_services.shellOpen(QString::fromStdString(m_strHomePageUrl));
}
