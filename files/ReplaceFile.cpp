#include "files/ReplaceFile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace fileio {
namespace {

const ReplaceSteps kSystemSteps = {::write, ::fsync, ::close, ::rename};
const ReplaceSteps* g_steps = nullptr;

// Hidden names made so far in this process, which tells them apart.
unsigned g_hiddenNames = 0;

// Links followed before a chain of them counts as a loop, as the system counts.
constexpr int kMaxLinks = 40;
// Names made from a file's name must still fit a folder entry.
constexpr std::size_t kLongestNameKept = 200;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > kLongestNameKept) name.resize(kLongestNameKept);
  return name;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The file a save writes: what a symbolic link names rather than the link, so that a
// link to a melody keeps naming it, also when that file does not exist yet. Returns 0
// or the errno that ends the walk (ELOOP for a loop).
int FollowLinks(const std::string& path, std::string& file) {
  file = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    if (links == kMaxLinks) return ELOOP;
    char to[PATH_MAX];
    const ssize_t n = ::readlink(file.c_str(), to, sizeof to);
    if (n < 0) return errno;
    if (std::size_t(n) == sizeof to) return ENAMETOOLONG;
    const std::string target(to, std::size_t(n));
    // A relative link is read from the folder that holds it.
    const std::size_t slash = file.rfind('/');
    file = target.starts_with('/') || slash == std::string::npos
               ? target
               : file.substr(0, slash + 1) + target;
  }
}

// Makes a folder's entries durable, after a file was given a name in it.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool WriteAll(const ReplaceSteps& steps, int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = steps.write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    content.remove_prefix(std::size_t(n));
  }
  return true;
}

// Reads the whole of an open file from its start.
bool ReadWhole(int fd, std::string& bytes) {
  bytes.clear();
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, off_t(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(chunk, std::size_t(n));
  }
}

// A new file in a folder. Where the file system allows, it has no name until it is
// given one, so that a process killed while writing it leaves nothing behind;
// elsewhere it has a hidden name from the start. Whatever name it has goes with it,
// unless it is kept or has been moved away.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile() { Discard(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the file in `folder`; a hidden name is made from `name`. False with errno.
  bool Create(const std::string& folder, const std::string& name, mode_t mode) {
    Discard();
    m_folder = folder;
    m_hint = name;
    // An unnamed file is named through its entry in /proc.
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (procFds) {
      m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
      if (m_fd >= 0) return true;
      // These say that the file system or the kernel has no unnamed files; the others
      // are the folder's.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    return TryHiddenNames([&](const std::string& candidate) {
      m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      return m_fd >= 0;
    });
  }

  int fd() const { return m_fd; }
  const std::string& path() const { return m_path; }

  // Gives an unnamed file a hidden name; one that has a name keeps it. False with errno.
  bool GiveHiddenName() {
    if (!m_path.empty()) return true;
    return TryHiddenNames([&](const std::string& candidate) { return LinkAs(candidate); });
  }

  // Gives the file the name a copy of `m_hint` goes by, one not taken yet. False with errno.
  bool NameAsCopy() {
    for (int n = 0; n < 100; ++n) {
      const std::string name =
          n == 0 ? m_hint + "~" : m_hint + ".~" + std::to_string(n) + "~";
      if (NameWithoutReplacing(Join(m_folder, name))) return true;
      if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
  }

  // Closes the file through `steps`; returns what the close returned, with errno.
  int Close(const ReplaceSteps& steps) {
    const int fd = m_fd;
    m_fd = -1;
    return steps.close(fd);
  }

  // The file's name stays: it was moved over another, or is kept for the user.
  std::string Keep() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    return std::exchange(m_path, std::string());
  }

  void Discard() {
    const int saved = errno;
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_fd = -1;
    m_path.clear();
    errno = saved;
  }

 private:
  template <class Try>
  bool TryHiddenNames(Try attempt) {
    for (int n = 0; n < 100; ++n) {
      const std::string candidate = Join(
          m_folder, "." + m_hint + "." + std::to_string(::getpid()) + "." +
                        std::to_string(g_hiddenNames++) + ".new");
      if (attempt(candidate)) {
        m_path = candidate;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
  }

  bool LinkAs(const std::string& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  bool NameWithoutReplacing(const std::string& to) {
    if (m_path.empty()) {
      if (!LinkAs(to)) return false;
    } else if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL) return false;
      // A file system that cannot rename without replacing: a second name, then the
      // hidden one goes.
      if (::link(m_path.c_str(), to.c_str()) != 0) return false;
      ::unlink(m_path.c_str());
    }
    m_path = to;
    return true;
  }

  int m_fd = -1;
  std::string m_folder, m_hint, m_path;
};

// What stopped a new file from taking the old one's place, where writing in place
// still can.
struct SwapBlock {
  bool folderRefused = false;  // the folder takes no new file from this user
  bool ownerNotKept = false;   // the new file cannot have the old one's owner or group
};

// Writes `content` to a new file beside `file`, flushes and closes it and renames it
// over `file`. `old` is the file there now, if any: the new one takes its mode, owner
// and group. Returns 0 or the errno of the step that failed; nothing is left then.
int SwapIn(const std::string& file, std::string_view content, const struct stat* old,
           const ReplaceSteps& steps, SwapBlock& block) {
  const std::string folder = FolderOf(file);
  NewFile created;
  // Until it has the old file's mode, the new one is the user's alone.
  if (!created.Create(folder, NameOf(file), old ? 0600 : 0666)) {
    block.folderRefused = IsRefusal(errno);
    return errno;
  }
  if (old) {
    struct stat now {};
    // The owner first: changing it clears the set-user-ID and set-group-ID bits.
    if (::fstat(created.fd(), &now) == 0 &&
        (now.st_uid != old->st_uid || now.st_gid != old->st_gid))
      (void)::fchown(created.fd(), old->st_uid, old->st_gid);
    if (::fstat(created.fd(), &now) != 0) return errno;
    if (now.st_uid != old->st_uid || now.st_gid != old->st_gid) {
      block.ownerNotKept = true;
      return EPERM;
    }
    if (::fchmod(created.fd(), old->st_mode & 07777) != 0) return errno;
  }
  if (!WriteAll(steps, created.fd(), content)) return errno;
  // Only the sync and the close tell whether the data really reached the disk.
  if (steps.fsync(created.fd()) != 0) return errno;
  if (!created.GiveHiddenName()) return errno;
  if (created.Close(steps) != 0) return errno;
  if (steps.rename(created.path().c_str(), file.c_str()) != 0) return errno;
  created.Keep();
  // The new name is made durable too; the file is in place whatever this reports.
  SyncFolder(folder);
  return 0;
}

// Makes a complete copy of a file's old content before the file is written in place:
// beside the file, else, when its folder takes no new file, in the temporary folder.
// The copy is flushed to the disk before it has a name, and has one before the file
// is touched, so that even a process killed half-way leaves the old content whole.
int CopyOldContent(const std::string& file, const struct stat& old, std::string_view bytes,
                   const ReplaceSteps& steps, NewFile& copy) {
  const char* temporary = std::getenv("TMPDIR");
  const std::string folders[] = {FolderOf(file),
                                 temporary && *temporary ? temporary : "/tmp"};
  int error = 0;
  for (const std::string& folder : folders) {
    if (!copy.Create(folder, NameOf(file), 0600)) {
      error = errno;
      if (IsRefusal(error)) continue;
      return error;
    }
    // As readable as the file itself where the copy can have its owner and group, else
    // the user's alone.
    if (::fchown(copy.fd(), old.st_uid, old.st_gid) == 0)
      (void)::fchmod(copy.fd(), old.st_mode & 0777);
    if (!WriteAll(steps, copy.fd(), bytes) || steps.fsync(copy.fd()) != 0 || !copy.NameAsCopy())
      return errno;
    SyncFolder(folder);
    if (copy.Close(steps) != 0) return errno;
    return 0;
  }
  return error;
}

// Puts `content` in the open file `fd` in place of what it holds and flushes it.
int Overwrite(int fd, std::string_view content, const ReplaceSteps& steps) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
  if (!WriteAll(steps, fd, content)) return errno;
  if (::ftruncate(fd, off_t(content.size())) != 0) return errno;
  if (steps.fsync(fd) != 0) return errno;
  return 0;
}

// Writes `content` over the open file `fd`, which `file` names and `old` describes,
// once a complete copy of its old content is on the disk, and closes `fd`. A write
// that fails puts the old content back; only when that fails too is the copy kept.
int WriteInPlace(int fd, bool readable, const std::string& file, const struct stat& old,
                 std::string_view content, const ReplaceSteps& steps, ReplaceProblem& told) {
  std::string before;
  NewFile copy;
  int error = 0;
  if (!readable)
    error = EACCES;  // a file the user may write but not read cannot be copied
  else if (!ReadWhole(fd, before))
    error = errno;
  else
    error = CopyOldContent(file, old, before, steps, copy);
  if (error != 0) {
    ::close(fd);
    return error;
  }

  error = Overwrite(fd, content, steps);
  bool whole = error == 0 || Overwrite(fd, before, steps) == 0;
  if (steps.close(fd) != 0) {
    if (error == 0) error = errno;
    whole = false;  // what reached the disk is not known
  }
  if (!whole) told.keptCopy = copy.Keep();
  return error;
}

}  // namespace

const ReplaceSteps& SystemReplaceSteps() { return kSystemSteps; }

const ReplaceSteps* InstallReplaceSteps(const ReplaceSteps* steps) {
  const ReplaceSteps* previous = g_steps;
  g_steps = steps;
  return previous;
}

int ReplaceFile(const std::string& path, std::string_view content, ReplaceProblem* problem) {
  const ReplaceSteps& steps = g_steps ? *g_steps : kSystemSteps;
  ReplaceProblem ignored;
  ReplaceProblem& told = problem ? *problem : ignored;
  told = ReplaceProblem();

  std::string file;
  if (const int error = FollowLinks(path, file)) return error;

  struct stat old {};
  if (::stat(file.c_str(), &old) != 0) {
    if (errno != ENOENT) return errno;
    SwapBlock block;
    const int error = SwapIn(file, content, nullptr, steps, block);
    if (block.folderRefused) told.refusal = ReplaceProblem::kNotWritable;
    return error;
  }

  auto notRegular = [&](const struct stat& st) {
    told.refusal = ReplaceProblem::kNotRegular;
    told.mode = st.st_mode;
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  };
  if (!S_ISREG(old.st_mode)) return notRegular(old);

  // Whether the user may write the file is the system's answer to opening it for
  // writing, which weighs permissions, ACLs, a read-only file system and an immutable
  // file alike. Nothing goes through this descriptor unless the file is written in place.
  bool readable = true;
  int fd = ::open(file.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) {
    const int error = errno;
    if (IsRefusal(error)) told.refusal = ReplaceProblem::kNotWritable;
    return error;
  }
  // Should the name have been given to something else since, what was opened counts.
  if (::fstat(fd, &old) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (!S_ISREG(old.st_mode)) {
    ::close(fd);
    return notRegular(old);
  }

  // A new file would leave the other hard links with the old content.
  if (old.st_nlink == 1) {
    SwapBlock block;
    const int error = SwapIn(file, content, &old, steps, block);
    if (!block.folderRefused && !block.ownerNotKept) {
      ::close(fd);
      return error;
    }
  }
  return WriteInPlace(fd, readable, file, old, content, steps, told);
}

}  // namespace fileio
