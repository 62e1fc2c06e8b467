#include "files/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fileio {
namespace {

const ReplaceSteps kSystemSteps = {::fsync, ::close, ::rename};
const ReplaceSteps* g_steps = nullptr;

// The file a save replaces: the target of a symbolic link rather than the link, so
// that a link to a melody keeps pointing at it.
std::string FileToReplace(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;  // a dangling link is replaced itself
  std::string target(resolved);
  std::free(resolved);
  return target;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates a new, empty file beside `path` with a name no other file has; the mode is
// that of a new file, so the umask applies. Returns the descriptor or -1 with errno.
int CreateFileBeside(const std::string& path, std::string& created) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The hidden name must still fit a folder entry.
  if (name.size() > 200) name.resize(200);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.new", long(::getpid()), counter++);
    created = folder + "." + name + suffix;
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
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

}  // namespace

const ReplaceSteps& SystemReplaceSteps() { return kSystemSteps; }

const ReplaceSteps* InstallReplaceSteps(const ReplaceSteps* steps) {
  const ReplaceSteps* previous = g_steps;
  g_steps = steps;
  return previous;
}

int ReplaceFile(const std::string& path, std::string_view content) {
  const ReplaceSteps& steps = g_steps ? *g_steps : kSystemSteps;
  const std::string target = FileToReplace(path);
  std::string created;
  const int fd = CreateFileBeside(target, created);
  if (fd < 0) return errno;

  // Gives up: the new file goes, the old one was never touched.
  auto fail = [&](int error, bool open) {
    if (open) ::close(fd);
    ::unlink(created.c_str());
    return error;
  };

  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::fchmod(fd, old.st_mode & 07777) != 0)
    return fail(errno, true);
  if (!WriteAll(fd, content)) return fail(errno, true);
  // Only the sync and the close tell whether the data really reached the disk.
  if (steps.fsync(fd) != 0) return fail(errno, true);
  if (steps.close(fd) != 0) return fail(errno, false);
  if (steps.rename(created.c_str(), target.c_str()) != 0) return fail(errno, false);

  // The new name is made durable too; the file is in place whatever this reports.
  const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return 0;
}

}  // namespace fileio
