#include "CKanoraApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <cstdlib>

#include "CKanoraView.h"
#include "CMainFrame.h"

CKanoraApp::CKanoraApp() = default;

CKanoraApp::~CKanoraApp() = default;

bool CKanoraApp::InitInstance() {
  QApplication::setApplicationName(QStringLiteral("Kanora"));
  QApplication::setOrganizationName(QStringLiteral("Vestrel"));

  m_midi = platform::CreateSystemMidiOut({});
  m_timer = platform::CreateSystemTimer();
  m_registry = platform::CreateSettingsRegistry();

  ViewServices services;
  services.midi = m_midi.get();
  services.timer = m_timer.get();
  services.registry = m_registry.get();
  services.shellOpen = [](const QString& target) {
    const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target)
                                                            : QUrl::fromLocalFile(target);
    QDesktopServices::openUrl(url);
  };
  services.exitProcess = [](int code) { std::exit(code); };

  m_frame = std::make_unique<CMainFrame>();
  auto* view = new CKanoraView(services);
  m_frame->SetView(view);
  if (view->OnCreate() != 0) return false;
  view->OnInitialUpdate();
  m_frame->move(0, 0);
  m_frame->show();
  return true;
}
