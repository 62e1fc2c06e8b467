// KANORA.DLL: the callback of the transport clock. It runs on the timer's thread, so it
// touches nothing of the program: it only queues the tick message for the view, which
// does all the work on its own thread.
#include <cstdint>
#include <type_traits>

#include "platform/MmTimer.h"
#include "platform/WindowMessage.h"

#define KANORA_EXPORT extern "C" __attribute__((visibility("default")))

KANORA_EXPORT void timeProc(unsigned /*uTimerID*/, unsigned /*uMsg*/, std::uintptr_t dwUser,
                            std::uintptr_t /*dw1*/, std::uintptr_t /*dw2*/) {
  platform::PostMessageA(reinterpret_cast<platform::HWND>(dwUser), platform::WM_ENABLE, 0, 0);
}
static_assert(std::is_same_v<decltype(&timeProc), platform::LPTIMECALLBACK>,
              "timeProc must be callable as the timer callback");

// Nothing to set up or tear down; the reasons are process detach, process attach,
// thread attach and thread detach.
KANORA_EXPORT int DllMain(void* /*instance*/, unsigned reason, void* /*reserved*/) {
  return reason <= 3 ? 1 : 0;
}
