#pragma once
// A CKanoraView in a main window with every platform service replaced by a double:
// MIDI output that records, a MIDI input a test plays, a timer fired by hand, a settings
// store in memory and scripted prompts. Ticks go through the same posting as KANORA.DLL's
// timeProc.
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>

#include "view/CKanoraView.h"
#include "tests/doubles/FakeMidiIn.h"
#include "tests/doubles/FakeMidiOut.h"
#include "tests/doubles/FakeRegistry.h"
#include "tests/doubles/ManualTimer.h"
#include "view/MenuCommands.h"
#include "tests/doubles/QtApp.h"
#include "tests/doubles/ScriptedPrompts.h"
#include "platform/WindowMessage.h"

/// Posts the tick message to the view, as timeProc in KANORA.DLL does.
inline void HarnessTimeProc(unsigned, unsigned, std::uintptr_t user, std::uintptr_t,
                            std::uintptr_t) {
  platform::PostMessageA(reinterpret_cast<QObject*>(user), platform::WM_ENABLE, 0, 0);
}

struct ViewHarness {
  FakeMidiOut midi;
  FakeMidiIn midiIn;
  ManualTimer timer;
  FakeRegistry registry;
  ScriptedPrompts prompts;
  std::unique_ptr<QMainWindow> frame;
  MenuCommands* commands = nullptr;
  CKanoraView* view = nullptr;
  int exitCode = -1;

  /// Builds the view as start-up does: constructed (settings read), created with its
  /// event buffer and the timer callback, then first updated (port opened, stored
  /// settings applied) unless `initialUpdate` is false. `store` replaces the in-memory
  /// settings store (one that outlives the harness, for a restart).
  explicit ViewHarness(bool initialUpdate = true, platform::RegistryApi* store = nullptr) {
    EnsureQApplication();
    ResetTransportState();
    frame = std::make_unique<QMainWindow>();
    commands = new MenuCommands(frame->menuBar(), frame.get());
    ViewServices services;
    services.midi = &midi;
    services.midiIn = &midiIn;
    services.timer = &timer;
    services.registry = store ? store : &registry;
    services.shellOpen = [this](const QString& target, const std::function<void()>&) {
      opened.push_back(target);
      return shellTakesIt;
    };
    services.exitProcess = [this](int code) { exitCode = code; };
    services.now = [this] { return now ? *now : std::chrono::steady_clock::now(); };
    view = new CKanoraView(services);
    frame->setCentralWidget(view);
    view->SetMenuCommands(commands);
    commands->onCommand = [this](unsigned id) { view->OnCommand(id); };
    commands->onUpdate = [this] { view->OnUpdateWhenIdle(); };
    // What window creation does, without looking for the library on disk.
    view->m_pEvents = static_cast<NoteEvent*>(std::calloc(kEventCapacity, sizeof(NoteEvent)));
    g_transport.timerCallback = &HarnessTimeProc;
    if (initialUpdate) view->OnInitialUpdate();
  }

  ~ViewHarness() {
    frame.reset();
    ResetTransportState();
  }

  /// Fires the running timer n times and handles the tick messages it posted.
  int Tick(int n = 1) {
    int fired = 0;
    for (int i = 0; i < n; ++i) {
      fired += timer.fire(1);
      QCoreApplication::sendPostedEvents(view, platform::WindowMessageEvent::kType);
    }
    return fired;
  }

  /// A left click (press and release) at a point of the view.
  void Click(int x, int y) {
    view->OnLButtonDown(0, QPoint(x, y));
    view->OnLButtonUp(0, QPoint(x, y));
  }
  void ClickRecord() { Click(80, 198); }
  void ClickStop() { Click(104, 198); }
  void ClickPlay() { Click(128, 198); }
  void ClickMetronome() { Click(152, 198); }

  /// Records: plays the pad keys in turn, each held one tick and followed by `gap`
  /// ticks, then clicks stop, which renders them.
  void RecordKeys(std::initializer_list<unsigned> keys, int gap = 5) {
    ClickRecord();
    Tick(3);
    for (unsigned key : keys) {
      view->OnKeyDown(key, 1, 0);
      Tick(1);
      view->OnKeyUp(key, 1, 0xC000);
      Tick(gap);
    }
    ClickStop();
  }

  /// Closes the window as the main frame does: the view is asked first, and only a
  /// close it allows goes on to destroy it. False: the window stays as it was.
  bool Close() {
    if (!view->CanCloseFrame()) return false;
    view->OnDestroy();
    return true;
  }

  /// Events of the buffer, for assertions.
  std::vector<NoteEvent> Events() const {
    return std::vector<NoteEvent>(view->m_pEvents, view->m_pEvents + g_transport.eventCount);
  }

  /// The present as the view reads it when it captures a key; unset: the real clock.
  std::optional<std::chrono::steady_clock::time_point> now;
  std::vector<QString> opened;  // what the shell was asked to open
  bool shellTakesIt = true;     // false: no browser takes what it is asked to open
};
