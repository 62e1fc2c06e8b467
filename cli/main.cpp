// kanora-convert: the notations and the melody file format of Kanora on the command
// line. Everything but the streams lives in the units beside this file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Convert.h"
#include "Options.h"

#ifndef KANORA_VERSION
#define KANORA_VERSION "unknown"
#endif

namespace {

// Reads at most `limit` bytes (0: all). False with the reason when the read fails.
bool ReadInput(const std::string& path, std::size_t limit, std::string& bytes,
               std::string& reason) {
  const bool fromStdin = path == "-";
  FILE* f = fromStdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    reason = std::strerror(errno);
    return false;
  }
  char chunk[4096];
  bool ok = true;
  while (limit == 0 || bytes.size() < limit) {
    std::size_t want = sizeof chunk;
    if (limit != 0 && limit - bytes.size() < want) want = limit - bytes.size();
    const std::size_t got = std::fread(chunk, 1, want, f);
    bytes.append(chunk, got);
    if (got < want) {
      if (std::ferror(f)) {
        reason = std::strerror(errno);
        ok = false;
      }
      break;
    }
  }
  if (!fromStdin) std::fclose(f);
  return ok;
}

bool WriteAll(FILE* f, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  convert::Options options;
  std::string error;
  if (!convert::ParseOptions(args, options, error)) {
    std::fprintf(stderr, "kanora-convert: %s\nTry 'kanora-convert --help'.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    return WriteAll(stdout, convert::HelpText()) ? 0 : 1;
  }
  if (options.version) {
    return WriteAll(stdout, std::string("kanora-convert ") + KANORA_VERSION + "\n") ? 0 : 1;
  }

  std::string input;
  std::string reason;
  if (!ReadInput(options.input, convert::InputLimit(options), input, reason)) {
    const std::string name = options.input == "-" ? "standard input" : options.input;
    std::fprintf(stderr, "kanora-convert: cannot read %s: %s\n", name.c_str(), reason.c_str());
    return 1;
  }

  const convert::Outcome outcome = convert::Convert(options, input);
  if (!outcome.err.empty()) WriteAll(stderr, outcome.err);
  if (outcome.exitCode != 0) return outcome.exitCode;
  if (!WriteAll(stdout, outcome.out)) {
    std::fprintf(stderr, "kanora-convert: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
