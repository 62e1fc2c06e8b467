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

}  // namespace platform
