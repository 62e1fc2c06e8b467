// KANORA.DLL as the program uses it: loaded through the platform's LoadLibraryExA,
// its timeProc looked up and called, by hand and from the real timer thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/doubles/ManualTimer.h"
#include "platform/MmTimer.h"
#include "platform/Modules.h"
#include "platform/WindowMessage.h"

using namespace std::chrono_literals;
using platform::WindowMessageEvent;

namespace {

using DllMainProc = int (*)(void*, unsigned, void*);

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "timerlib_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}

// Records every window message it receives and the thread it was handled on.
class Receiver : public QObject {
 public:
  struct Received {
    unsigned message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
    QThread* thread;
    std::chrono::steady_clock::time_point at;
    std::chrono::steady_clock::time_point time;  // the time the message carries
  };

  bool event(QEvent* e) override {
    if (e->type() != WindowMessageEvent::kType) return QObject::event(e);
    auto* msg = static_cast<WindowMessageEvent*>(e);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.push_back({msg->message(), msg->wParam(), msg->lParam(), QThread::currentThread(),
                          std::chrono::steady_clock::now(), msg->time()});
    return true;
  }

  std::vector<Received> received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }
  std::size_t count() const { return received().size(); }
  std::uintptr_t handle() { return reinterpret_cast<std::uintptr_t>(static_cast<QObject*>(this)); }

 private:
  mutable std::mutex m_mutex;
  std::vector<Received> m_received;
};

// Runs the main thread's event loop until the condition holds or the time is up.
template <typename Cond>
bool ProcessEventsUntil(Cond cond, int timeoutMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!cond()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

class TimerLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    m_module = platform::LoadLibraryExA(KANORA_DLL_PATH, nullptr, 0);
    ASSERT_NE(m_module, nullptr) << KANORA_DLL_PATH;
    timeProc = reinterpret_cast<platform::LPTIMECALLBACK>(
        platform::GetProcAddress(m_module, "timeProc"));
    ASSERT_NE(timeProc, nullptr);
  }
  void TearDown() override {
    if (m_module) {
      EXPECT_TRUE(platform::FreeLibrary(m_module));
    }
  }

  platform::HMODULE m_module = nullptr;
  platform::LPTIMECALLBACK timeProc = nullptr;
};

TEST_F(TimerLibrary, ExportsOnlyWhatTheProgramLooksUp) {
  auto dllMain = reinterpret_cast<DllMainProc>(platform::GetProcAddress(m_module, "DllMain"));
  ASSERT_NE(dllMain, nullptr);
  struct {
    unsigned reason;
    int result;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {100, 0}, {0xFFFFFFFFu, 0}};
  for (auto c : cases) EXPECT_EQ(dllMain(nullptr, c.reason, nullptr), c.result) << c.reason;

  EXPECT_EQ(platform::GetProcAddress(m_module, "TimeProc"), nullptr);
  EXPECT_EQ(platform::GetProcAddress(m_module, "PostMessageA"), nullptr);
  EXPECT_EQ(platform::GetProcAddress(m_module, nullptr), nullptr);
}

TEST_F(TimerLibrary, TimeProcPostsOneTickMessageAndIgnoresItsOtherArguments) {
  Receiver view;
  timeProc(7, 3, view.handle(), 11, 12);
  // Posted, not sent: nothing happens before the event loop runs.
  EXPECT_EQ(view.count(), 0u);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();

  auto got = view.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 10u);
  EXPECT_EQ(got[0].wParam, 0u);
  EXPECT_EQ(got[0].lParam, 0);
  EXPECT_EQ(got[0].thread, QCoreApplication::instance()->thread());
}

// A tick whose user data names no window (the timer outlived its view) posts nothing
// anywhere: no tick message reaches any object of the program.
TEST_F(TimerLibrary, TimeProcWithoutAWindowDoesNothing) {
  struct TickCounter : QObject {
    int ticks = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == WindowMessageEvent::kType) ++ticks;
      return false;
    }
  } counter;
  QCoreApplication::instance()->installEventFilter(&counter);
  Receiver bystander;

  timeProc(1, 0, 0, 0, 0);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.ticks, 0);
  EXPECT_EQ(bystander.count(), 0);

  // The same call with the window does post, so the counter would have seen one.
  timeProc(1, 0, bystander.handle(), 0, 0);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.ticks, 1);
  EXPECT_EQ(bystander.count(), 1);
  QCoreApplication::instance()->removeEventFilter(&counter);
}

TEST_F(TimerLibrary, TickMessageIsHandledOnTheThreadOfTheWindow) {
  QThread worker;
  worker.start();
  auto* view = new Receiver;
  view->moveToThread(&worker);

  timeProc(1, 0, view->handle(), 0, 0);
  QElapsedTimer clock;
  clock.start();
  while (view->count() == 0 && clock.elapsed() < 10000) QThread::msleep(2);

  auto got = view->received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 10u);
  EXPECT_EQ(got[0].thread, &worker);
  view->deleteLater();
  worker.quit();
  worker.wait();
}

TEST_F(TimerLibrary, TicksFromTheTimerThreadAreHandledOnTheMainThread) {
  constexpr int period = 15;
  Receiver view;
  auto timer = platform::CreateSystemTimer();
  const auto start = std::chrono::steady_clock::now();
  unsigned id = timer->timeSetEvent(period, period, timeProc, view.handle(),
                                    platform::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(ProcessEventsUntil([&] { return view.count() >= 6; }));
  ASSERT_EQ(timer->timeKillEvent(id), platform::TIMERR_NOERROR);

  // Whatever was queued before the kill may still arrive; nothing is queued after it.
  QCoreApplication::processEvents();
  const auto afterKill = view.count();
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * period));
  QCoreApplication::processEvents();
  EXPECT_EQ(view.count(), afterKill);

  auto got = view.received();
  for (std::size_t n = 0; n < got.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(got[n].message, 10u);
    EXPECT_EQ(got[n].wParam, 0u);
    EXPECT_EQ(got[n].lParam, 0);
    EXPECT_EQ(got[n].thread, QCoreApplication::instance()->thread());
    EXPECT_GE(got[n].at, start + std::chrono::milliseconds((n + 1) * period));
  }
}

// Each tick message carries the due time of its tick, as the timer thread knew it: the
// deadlines lie exactly one period apart, however late the thread woke or the message
// was handled. A message posted outside a timer's callback carries the time of posting.
TEST_F(TimerLibrary, TickMessagesCarryTheirDueTime) {
  using Clock = std::chrono::steady_clock;
  constexpr int period = 15;
  Receiver view;
  auto timer = platform::CreateSystemTimer();
  const auto before = Clock::now();
  const unsigned id = timer->timeSetEvent(period, period, timeProc, view.handle(),
                                          platform::TIME_PERIODIC);
  const auto after = Clock::now();
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(ProcessEventsUntil([&] { return view.count() >= 6; }));
  ASSERT_EQ(timer->timeKillEvent(id), platform::TIMERR_NOERROR);

  const auto got = view.received();
  ASSERT_GE(got.size(), 6u);
  EXPECT_GE(got[0].time, before + std::chrono::milliseconds(period));
  EXPECT_LE(got[0].time, after + std::chrono::milliseconds(period));
  for (std::size_t n = 0; n < got.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(got[n].time - got[0].time, n * std::chrono::milliseconds(period));
    EXPECT_LE(got[n].time, got[n].at);
  }

  // Called by hand, on a thread that runs no timer: the time of posting.
  const auto beforePost = Clock::now();
  timeProc(1, 0, view.handle(), 0, 0);
  const auto afterPost = Clock::now();
  QCoreApplication::processEvents();
  const auto byHand = view.received().back();
  EXPECT_GE(byHand.time, beforePost);
  EXPECT_LE(byHand.time, afterPost);
}

// The hand-fired timer the view's tests use, driving the real timeProc: it must behave
// like the real timer towards the program (one message per firing, none once killed or
// after a one-shot has fired, 0 from a failed set).
TEST_F(TimerLibrary, HandFiredTimerPostsThroughTimeProcLikeTheRealOne) {
  Receiver view;
  ManualTimer timer;
  EXPECT_EQ(timer.fire(), 0);

  unsigned id = timer.timeSetEvent(62, 62, timeProc, view.handle(), platform::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(timer.running());
  EXPECT_EQ(timer.fire(3), 3);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.count(), 3u);
  EXPECT_EQ(timer.timeKillEvent(id), platform::TIMERR_NOERROR);
  EXPECT_NE(timer.timeKillEvent(id), platform::TIMERR_NOERROR);
  EXPECT_EQ(timer.fire(), 0);

  unsigned oneShot = timer.timeSetEvent(10, 10, timeProc, view.handle(), platform::TIME_ONESHOT);
  ASSERT_NE(oneShot, 0u);
  EXPECT_NE(oneShot, id);
  EXPECT_EQ(timer.fire(5), 1);

  timer.failSet = true;
  EXPECT_EQ(timer.timeSetEvent(62, 62, timeProc, view.handle(), platform::TIME_PERIODIC), 0u);
  EXPECT_FALSE(timer.running());
  QCoreApplication::processEvents();
  EXPECT_EQ(view.count(), 4u);

  ASSERT_EQ(timer.sets.size(), 3u);
  EXPECT_EQ(timer.sets[0], (ManualTimer::SetCall{62, 62, timeProc, view.handle(),
                                                 platform::TIME_PERIODIC}));
  EXPECT_EQ(timer.setResults, (std::vector<unsigned>{id, oneShot, 0}));
  EXPECT_EQ(timer.kills, (std::vector<unsigned>{id, id}));

  // On a scripted clock each firing carries its due time, one delay after the last.
  const auto t0 = std::chrono::steady_clock::time_point(std::chrono::seconds(500));
  timer.failSet = false;
  timer.due = t0;
  ASSERT_NE(timer.timeSetEvent(37, 37, timeProc, view.handle(), platform::TIME_PERIODIC), 0u);
  EXPECT_EQ(timer.fire(2), 2);
  QCoreApplication::processEvents();
  const auto got = view.received();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[4].time, t0);
  EXPECT_EQ(got[5].time, t0 + std::chrono::milliseconds(37));
}

}  // namespace
