#include "CKanoraApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <cstdlib>

#include "CKanoraView.h"
#include "CMainFrame.h"
#include "Persistence.h"

CKanoraApp::CKanoraApp() = default;

CKanoraApp::~CKanoraApp() = default;

bool CKanoraApp::InitInstance() {
  QApplication::setApplicationName(QStringLiteral("Kanora"));
  QApplication::setOrganizationName(QStringLiteral("Vestrel"));

  m_registry = platform::CreateSettingsRegistry();
  // The built-in synth exists before the view reads its settings, so its SoundFont is
  // read on its own; one that cannot be used is reported once, here.
  platform::SystemMidiOptions midiOptions;
  midiOptions.soundFontPath = LoadSoundFontSetting(m_registry.get());
  auto midi = platform::CreateSystemMidiOut(midiOptions);
  ReportSoundFontProblem(*midi);
  m_midi = std::move(midi);
  m_timer = platform::CreateSystemTimer();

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
