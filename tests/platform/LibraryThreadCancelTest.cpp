// libjack ends its clients' threads with an asynchronous cancel, which acts at whatever
// instruction the thread is at. Its threads call into the program (the library log, the
// synth's render); a cancel landing there must neither abort the program nor leave
// anything half-done.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/CancellationHold.h"
#include "sound/synth/MidiLibraryLog.h"

using namespace platform;

namespace {

/// A thread set up as libjack sets up its own: cancellable at any instruction.
pthread_t StartAsyncCancellable(void* (*body)(void*), void* arg) {
  struct Start {
    void* (*body)(void*);
    void* arg;
  };
  static auto run = [](void* p) -> void* {
    const Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    return start.body(start.arg);
  };
  pthread_t thread;
  pthread_create(&thread, nullptr, run, new Start{body, arg});
  return thread;
}

// The cancel comes while the work waits for a lock another thread holds: the work still
// ends and gives the lock back, then the thread is cancelled, as it was asked to be.
TEST(LibraryThreadCancel, ACancelDuringHeldOffWorkActsOnceTheWorkHasEnded) {
  struct Shared {
    std::mutex lock;
    std::atomic<bool> waiting{false};
    std::atomic<bool> workEnded{false};
  } shared;
  std::unique_lock holder(shared.lock);
  const pthread_t thread = StartAsyncCancellable(
      [](void* p) -> void* {
        auto& s = *static_cast<Shared*>(p);
        WithCancellationHeldOff([&] {
          s.waiting = true;
          std::lock_guard lock(s.lock);
          s.workEnded = true;
        });
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      &shared);
  while (!shared.waiting) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // in the lock's wait
  pthread_cancel(thread);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(shared.workEnded);
  holder.unlock();
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  EXPECT_TRUE(shared.workEnded);
  // The lock was given back before the cancel acted.
  EXPECT_TRUE(shared.lock.try_lock());
  shared.lock.unlock();
}

// libjack's threads log through the program's log while they are cancelled: a client
// whose open fails is closed, and its thread cancelled, right after it logged why. The
// thread logs as libjack does, through the error function the log installed.
TEST(LibraryThreadCancel, AThreadCancelledWhileItLogsThroughJackEndsCleanly) {
  InstallMidiLibraryLog();
  for (int round = 0; round < 300; ++round) {
    std::atomic<bool> started{false};
    const pthread_t thread = StartAsyncCancellable(
        [](void* p) -> void* {
          static_cast<std::atomic<bool>*>(p)->store(true);
          for (;;) jack_error_callback("cannot connect to the server, round after round of logging");
        },
        &started);
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(round % 50));
    pthread_cancel(thread);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
  }
  // The log still takes lines: no cancelled thread kept its lock.
  MidiLibraryLogCapture capture;
  jack_error_callback("after the cancels");
  EXPECT_NE(capture.text().find("after the cancels"), std::string::npos) << capture.text();
}

}  // namespace
