// The help commands: the local help pages beside KANORA.DLL and the maker's home page,
// both opened with the user's browser. When the page cannot be shown, a message names
// the file or the address, so that the user can open it by hand.
#include <QFile>
#include <QPointer>
#include <QString>

#include "view/CKanoraView.h"
#include "platform/Prompts.h"

namespace {

// The message of a page no browser took; `what` says which page, `where` is its file or
// address.
void ReportNotOpened(const QString& what, const QString& where) {
  platform::AfxMessageBox(
      QStringLiteral("%1を表示できませんでした。\nブラウザで次の場所を開いてください。\n%2").arg(what, where),
      platform::MB_OK | platform::MB_ICONSTOP);
}

}  // namespace

void CKanoraView::OpenPage(const QString& what, const QString& where) {
  if (!m_services.shellOpen) return;
  // The browser may fail after this returns; the message then comes from the view,
  // if it is still there.
  auto failed = [view = QPointer<CKanoraView>(this), what, where] {
    if (view) ReportNotOpened(what, where);
  };
  if (!m_services.shellOpen(where, failed)) ReportNotOpened(what, where);
}

void CKanoraView::OnHelpContents() {
  // The folder is joined as stored: no separator is added or removed.
  const std::string path = g_transport.dllFolder + "/help/index.htm";
  const QString file = QFile::decodeName(QByteArray::fromStdString(path));
  if (!QFile::exists(file)) {
    platform::AfxMessageBox(QStringLiteral("ヘルプファイルが見つかりません。\n%1").arg(file),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  OpenPage(QStringLiteral("ヘルプ"), file);
}

void CKanoraView::OnHelpHomePage() {
  const QString address = QString::fromStdString(m_strHomePageUrl);
  OpenPage(QStringLiteral("ホームページ"), address);
}
