#pragma once
// The conversion kanora-convert performs, apart from reading and writing streams.
#include <string>

#include "cli/EventLines.h"
#include "cli/Options.h"

namespace convert {

struct Outcome {
  int exitCode = 0;
  std::string out;  // bytes for standard output
  std::string err;  // UTF-8 text for standard error
};

/// Converts the input as the options say, reading only what it needs: a melody file
/// as far as the Open command reads one, event lines up to the first bad line.
Outcome Convert(const Options& options, const ReadChunk& input);

}  // namespace convert
