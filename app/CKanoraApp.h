#pragma once
// The application object: creates the platform services, the main frame and the
// view in the order the program relies on.
#include <memory>

#include "MidiOutApi.h"
#include "MmTimer.h"
#include "Registry.h"

class CMainFrame;
class CKanoraView;

class CKanoraApp {
 public:
  CKanoraApp();
  ~CKanoraApp();
  /// Start-up; false ends the program at once.
  bool InitInstance();
  CMainFrame* mainFrame() const { return m_frame.get(); }

 private:
  std::unique_ptr<platform::MidiOutApi> m_midi;
  std::unique_ptr<platform::MmTimerApi> m_timer;
  std::unique_ptr<platform::RegistryApi> m_registry;
  std::unique_ptr<CMainFrame> m_frame;
};
