#pragma once

#include <pthread.h>

namespace platform {

/// Runs `work`, called on a thread a library owns, with cancellation deferred on that
/// thread.
///
/// libjack ends a client's threads with an asynchronous cancel, which acts at whatever
/// instruction the thread is at. Landing in our code, it aborts the program when it
/// unwinds a frame that may not unwind there (a lock being taken, a string being built),
/// or corrupts what was half-done. Deferred, the cancel waits for a cancellation point,
/// and the work has none (it locks, allocates and computes, and never waits on I/O), so
/// a cancel that comes meanwhile acts when the thread is asynchronous again, as `work`
/// has returned.
///
/// The type is switched, not the state: a cancel whose signal was already on its way
/// when the state was switched off still acts at once (glibc 2.36 does not look at the
/// state in its handler), while its handler does look at the type.
template <typename Work>
void WithCancellationHeldOff(Work&& work) {
  int type = PTHREAD_CANCEL_DEFERRED;
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type);
  work();
  pthread_setcanceltype(type, nullptr);
}

/// Has glibc load what it unwinds an ending thread with; called once, before any
/// library starts a thread of its own.
///
/// glibc (2.36) loads its unwinder the first time a thread is cancelled or calls
/// pthread_exit, and a thread calling pthread_exit loads it while still cancellable at
/// any instruction. libjack ends a thread that way (a client whose open failed) and
/// cancels the same thread from another one: landing inside that load, the cancel ends
/// the thread while it holds the dynamic loader's locks. Every thread started after it,
/// and the program's exit, then wait for good. Once loaded, nothing is loaded there.
inline void LoadThreadUnwinder() {
  auto endItself = [](void*) -> void* { pthread_exit(nullptr); };
  pthread_t thread;
  if (pthread_create(&thread, nullptr, endItself, nullptr) == 0) pthread_join(thread, nullptr);
}

}  // namespace platform
