#include "app/CMainFrame.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>

#include "app/CAboutDlg.h"
#include "view/CKanoraView.h"
#include "view/CommandIds.h"
#include "view/MenuCommands.h"
#include "platform/ModalDialog.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Kanora"));
  m_commands = new MenuCommands(menuBar(), this);
  m_commands->onCommand = [this](unsigned id) { OnCommand(id); };
  PreCreateWindow();
}

void CMainFrame::PreCreateWindow() {
  // A caption with system menu and minimize button: no sizing border, no maximize.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // The position is that of the outer frame: the top left corner of the screen.
  move(0, 0);
  FitToOuterSize();
}

void CMainFrame::SetView(CKanoraView* view) {
  m_view = view;
  setCentralWidget(view);
  view->SetMenuCommands(m_commands);
  m_commands->onUpdate = [view] { view->OnUpdateWhenIdle(); };
  m_clientSize = QSize();
  FitToOuterSize();
  view->setFocus();
}

void CMainFrame::FitToOuterSize() {
  // Until the window manager has framed the window the outer and inner sizes agree;
  // once it has, the client area gives up what the frame takes.
  const QSize decoration = frameGeometry().size() - geometry().size();
  QSize client = kOuterSize - decoration;
  client.setWidth(std::max(client.width(), kDrawingSize.width()));
  const int menuHeight = std::max(menuBar()->sizeHint().height(),
                                  menuBar()->heightForWidth(client.width()));
  client.setHeight(std::max(client.height(), menuHeight + kDrawingSize.height()));
  if (client == m_clientSize) return;
  m_clientSize = client;
  if (m_view) {
    m_view->setFixedSize(client.width(), client.height() - menuHeight);
    m_view->InvalidateRect(nullptr, true);
  }
  setFixedSize(client);
}

void CMainFrame::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The frame's extent is known only after the window manager took the window.
  QTimer::singleShot(0, this, &CMainFrame::FitToOuterSize);
}

void CMainFrame::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  FitToOuterSize();
}

void CMainFrame::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // The window has no maximize button; a window manager that maximizes it anyway (a
  // double click on the caption, a tiling layout) gets it back at its own size.
  if (e->type() == QEvent::WindowStateChange &&
      (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
    QTimer::singleShot(0, this, [this] {
      setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
      move(0, 0);
    });
}

void CMainFrame::OnCommand(unsigned id) {
  switch (id) {
    case ID_APP_EXIT: close(); return;
    case ID_APP_ABOUT: OnAppAbout(); return;
    default:
      if (m_view) m_view->OnCommand(id);
  }
}

void CMainFrame::OnAppAbout() {
  CAboutDlg about(this);
  platform::RunModal(about);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  // The view asks about unsaved work before anything goes; a melody the user wanted
  // saved and that was not keeps the window open, as it was.
  if (m_view && !m_view->CanCloseFrame()) {
    e->ignore();
    return;
  }
  if (m_view) m_view->OnDestroy();
  e->accept();
}
