/*
 * Reads at most `limit` bytes from the start of a path, but only when it names a regular file. It
 * checks the type with stat before the open and with fstat on the descriptor after, and returns
 * the status, errno, mode and whole size in one result.
 */
#include "files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fileio {

RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit) {
  RegularFileRead result;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    result.error = errno;
    return result;
  }
  result.mode = st.st_mode;
  if (!S_ISREG(st.st_mode)) {
    result.status = RegularFileRead::kNotRegular;
    return result;
  }
  // Should the name have been swapped for a FIFO since, O_NONBLOCK keeps the open from
  // waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  // The path may now name something other than what stat saw, so what was opened decides.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    result.mode = st.st_mode;
    result.status = RegularFileRead::kNotRegular;
    return result;
  }
  result.size = std::uint64_t(st.st_size);
  // With limit 0 the loop never runs, so only the open is checked.
  result.bytes.assign(limit, '\0');
  std::size_t got = 0;
  while (got < result.bytes.size()) {
    const ssize_t n = ::read(fd, result.bytes.data() + got, result.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = errno;
      result.status = RegularFileRead::kCannotRead;
      ::close(fd);
      result.bytes.clear();
      return result;
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  // A 3-byte file read with limit 8 leaves 3 bytes here, while size keeps the file's whole length.
  result.bytes.resize(got);
  result.status = RegularFileRead::kRead;
  return result;
}

}  // namespace fileio
