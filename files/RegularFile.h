#pragma once
// Reading the start of a file that must be a regular file, without ever blocking on a
// FIFO or touching a device. No Qt.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fileio {

struct RegularFileRead {
  enum Status { kRead, kCannotOpen, kNotRegular, kCannotRead };
  Status status = kCannotOpen;
  int error = 0;            // errno of a failed open or read
  unsigned mode = 0;        // st_mode of what the path names, once known
  std::uint64_t size = 0;   // the file's whole length
  std::string bytes;        // at most the limit's worth from the file's start
};

/// Opens `path` only when it names a regular file and reads at most `limit` bytes of
/// it (0: only checks that it can be opened). The type is checked before the open, so
/// that a FIFO or a device is never opened, and again on what was opened.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit);

}  // namespace fileio
