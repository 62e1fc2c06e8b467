#include "CMainFrame.h"

#include <QCloseEvent>
#include <QMenuBar>

#include "CKanoraView.h"
#include "CommandIds.h"
#include "MenuCommands.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  // A caption with system menu and minimize button: no sizing border, no maximize.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("Kanora"));
  m_commands = new MenuCommands(menuBar(), this);
  m_commands->onCommand = [this](unsigned id) { OnCommand(id); };
}

void CMainFrame::SetView(CKanoraView* view) {
  m_view = view;
  setCentralWidget(view);
  view->SetMenuCommands(m_commands);
  m_commands->onUpdate = [view] { view->OnUpdateWhenIdle(); };
  view->setFocus();
}

void CMainFrame::OnCommand(unsigned id) {
  if (id == ID_APP_EXIT) {
    close();
    return;
  }
  if (m_view) m_view->OnCommand(id);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  // The view's own destruction asks about unsaved work; there is no way back.
  if (m_view) m_view->OnDestroy();
  e->accept();
}
