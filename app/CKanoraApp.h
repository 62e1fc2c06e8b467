#pragma once
// The application object: creates the platform services, the main frame and the view
// in the order the program relies on, and the about box.
#include <QTranslator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "view/ViewServices.h"
#include "platform/MidiInApi.h"
#include "platform/MidiOutApi.h"
#include "platform/MmTimer.h"
#include "platform/Registry.h"

class CKanoraView;
class CMainFrame;

class CKanoraApp {
 public:
  /// The program as installed: the system's MIDI output, timer, settings store and
  /// browser. `commandLine` holds the arguments after the program's name as the system
  /// gave them: bytes, since a file's name need not be UTF-8.
  explicit CKanoraApp(std::vector<std::string> commandLine = {});
  /// The program on services given from outside (tests pass doubles; they must outlive
  /// the application object). A service left empty is the system's own.
  explicit CKanoraApp(const ViewServices& services, std::vector<std::string> commandLine = {});
  ~CKanoraApp();

  /// Start-up; false ends the program at once, with exitCode().
  bool InitInstance();
  /// The code the process ends with when start-up failed.
  int exitCode() const { return m_exitCode.value_or(1); }
  /// The end of the process, once the main window is gone and with it everything the
  /// user keeps (settings, files): releases the frame, the view and the platform's
  /// services, and returns `code`. The sound services say goodbye to their sound
  /// server; a server that does not answer (stopped, hung) would hold the process for
  /// good, so past a short wait the process ends at once, with `code`.
  int ExitInstance(int code);

  CMainFrame* mainFrame() const { return m_frame.get(); }
  CKanoraView* view() const;

 private:
  void InstallTranslations();
  bool ProcessCommandLine();

  ViewServices m_services;
  std::vector<std::string> m_commandLine;
  std::string m_commandLineFile;  // the file named on the command line, as an absolute path
  std::optional<int> m_exitCode;
  QTranslator m_qtTranslator;
  std::unique_ptr<platform::MidiOutApi> m_midi;
  std::unique_ptr<platform::MidiInApi> m_midiIn;
  std::unique_ptr<platform::MmTimerApi> m_timer;
  std::unique_ptr<platform::RegistryApi> m_registry;
  std::unique_ptr<CMainFrame> m_frame;
};
