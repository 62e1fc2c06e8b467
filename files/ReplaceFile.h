#pragma once
// Replacing a file's content so that a failed save never leaves a cut file behind: the
// new content goes to a file of its own beside the old one, is flushed to the disk and
// closed, and only then takes the old file's name. Every step is checked. No Qt.
#include <string>
#include <string_view>

namespace fileio {

/// The system calls that make the new file durable and put it in place. Their errors
/// are the ones a full disk, a quota or a network file system report late, so tests
/// install failing ones to show what a save does then. `close` must release the
/// descriptor whatever it returns, as the system's does.
struct ReplaceSteps {
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

/// The system's own steps.
const ReplaceSteps& SystemReplaceSteps();
/// Installs steps for the process; null restores the system's. Returns the previous.
const ReplaceSteps* InstallReplaceSteps(const ReplaceSteps* steps);

/// Steps in force for as long as this object lives.
class ScopedReplaceSteps {
 public:
  explicit ScopedReplaceSteps(const ReplaceSteps& steps)
      : m_steps(steps), m_previous(InstallReplaceSteps(&m_steps)) {}
  ~ScopedReplaceSteps() { InstallReplaceSteps(m_previous); }
  ScopedReplaceSteps(const ScopedReplaceSteps&) = delete;
  ScopedReplaceSteps& operator=(const ScopedReplaceSteps&) = delete;

 private:
  ReplaceSteps m_steps;
  const ReplaceSteps* m_previous;
};

/// Writes `content` to a new file in the folder of `path`, syncs it, closes it and
/// renames it over `path` (over the file a symbolic link names, when `path` is one).
/// An existing file keeps its permission bits. Returns 0 on success, else the errno of
/// the step that failed; then the file at `path` is as it was and the new one is gone.
int ReplaceFile(const std::string& path, std::string_view content);

}  // namespace fileio
