#pragma once
// The conversion kanora-convert performs, apart from reading and writing streams.
#include <string>

#include "Options.h"

namespace convert {

/// Bytes to read from INPUT for these options: a melody file is read only as far as
/// the Open command reads one; event lines are read whole (0 means no limit).
std::size_t InputLimit(const Options& options);

struct Outcome {
  int exitCode = 0;
  std::string out;  // bytes for standard output
  std::string err;  // UTF-8 text for standard error
};

/// Converts the input bytes as the options say.
Outcome Convert(const Options& options, const std::string& input);

}  // namespace convert
