#include "sound/synth/MidiLibraryLog.h"

#include <fluidsynth.h>

#include <deque>
#include <mutex>
#include <thread>

#include "platform/CancellationHold.h"

namespace platform {
namespace {

// Messages arrive from the UI thread and from the libraries' own threads (JACK's
// notification thread, FluidSynth's audio thread), so the record is locked.
struct Line {
  std::thread::id thread;  // the thread that logged it
  std::string text;
};
struct Record {
  std::mutex mutex;
  std::deque<Line> lines;  // the newest kMaxLines messages
  std::uint64_t next = 0;         // sequence number of the next message
};
constexpr std::size_t kMaxLines = 32;
constexpr std::size_t kMaxLineBytes = 240;

Record& record() {
  static Record* r = new Record;  // never destroyed: library threads may log at exit
  return *r;
}

// Never inlined into its caller: a cancel that came while the line was added acts on the
// instruction right after the cancel type is switched back, and a frame stopped there that
// has cleanups of its own (this one's strings and lock) ends the program instead of
// unwinding. The caller has none.
[[gnu::noinline]] void appendLine(const char* prefix, const char* message) {
  std::string line = prefix;
  line += message ? message : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.size() > kMaxLineBytes) line.resize(kMaxLineBytes);
  Record& r = record();
  std::lock_guard lock(r.mutex);
  r.lines.push_back({std::this_thread::get_id(), std::move(line)});
  if (r.lines.size() > kMaxLines) r.lines.pop_front();
  ++r.next;
}

void fluidLog(int level, const char* message, void*) {
  if (level <= FLUID_WARN) AppendMidiLibraryLog("fluidsynth: ", message);
}

}  // namespace

// The libraries log from their own threads, and libjack cancels a thread of a client it
// closes (a failed open included) at any instruction, even while the thread logs here.
void AppendMidiLibraryLog(const char* prefix, const char* message) {
  WithCancellationHeldOff([&] { appendLine(prefix, message); });
}

void InstallSynthLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Every way into the libraries comes through here before any of their threads
    // exists.
    LoadThreadUnwinder();
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, fluidLog, nullptr);
  });
}

MidiLibraryLogCapture::MidiLibraryLogCapture() {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  m_start = r.next;
  m_thread = std::this_thread::get_id();
}

std::string MidiLibraryLogCapture::text() const {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  const std::uint64_t first = r.next - r.lines.size();
  std::string out;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    if (first + i < m_start || r.lines[i].thread != m_thread) continue;
    if (!out.empty()) out += '\n';
    out += r.lines[i].text;
  }
  return out;
}

}  // namespace platform
