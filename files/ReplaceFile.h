#pragma once
// Replacing a file's content so that a failed or killed save never leaves a cut file
// behind, and the file stays the user's file: its mode, owner and group, its hard
// links and the symbolic links that name it are kept.
//
// Where it can, the new content goes to a file of its own in the same folder, which
// has no name until it is whole where the file system allows (a process killed while
// writing it leaves nothing), is flushed to the disk and closed, and only then takes
// the old file's name. Where that would lose the owner, the group or the hard links,
// or the folder takes no new file, the file is written in place instead, after a
// complete copy of its old content was flushed to a file of its own; a write that
// fails puts the old content back. A file the user may not write, and anything but a
// regular file, is refused before anything is touched. Every step is checked. No Qt.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace fileio {

/// The system calls that write the new content, make it durable and put it in place.
/// Their errors are the ones a full disk, a quota or a network file system report,
/// often late, so tests install failing ones to show what a save does then. `close`
/// must release the descriptor whatever it returns, as the system's does.
struct ReplaceSteps {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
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

/// What a caller tells the user about a replace that failed, beside its errno.
struct ReplaceProblem {
  enum Refusal {
    kNone,
    /// The path names a folder, a FIFO, a device or a socket (`mode` says which);
    /// the errno is EISDIR for a folder, else EINVAL.
    kNotRegular,
    /// The user may not write the file, or create one in its folder: the errno is the
    /// system's reason (EACCES, EPERM for an immutable file, EROFS).
    kNotWritable,
  };
  Refusal refusal = kNone;
  unsigned mode = 0;
  /// Set when a file written in place could not be given its old content back: the
  /// file that holds that content. Empty otherwise, and then no copy is left.
  std::string keptCopy;
};

/// Replaces the content of the file `path` names (through symbolic links, a dangling
/// one included: the file it names is created) with `content`. Returns 0 on success,
/// else the errno of the step that failed; then the file is as it was and nothing new
/// is left beside it, except the copy `problem->keptCopy` names, should there be one.
int ReplaceFile(const std::string& path, std::string_view content,
                ReplaceProblem* problem = nullptr);

}  // namespace fileio
