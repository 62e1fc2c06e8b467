// kanora-convert: the notations and the melody file format of Kanora on the command
// line. Everything but the streams lives in the units beside this file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Convert.h"
#include "cli/Options.h"

#ifndef KANORA_VERSION
#define KANORA_VERSION "unknown"
#endif

namespace {

// INPUT, opened for reading. Remembers the first read error, which ends the input.
class InputFile {
 public:
  explicit InputFile(const std::string& path)
      : fromStdin_(path == "-"), f_(fromStdin_ ? stdin : std::fopen(path.c_str(), "rb")) {
    if (!f_) reason_ = std::strerror(errno);
  }
  ~InputFile() {
    if (f_ && !fromStdin_) std::fclose(f_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool failed() const { return !reason_.empty(); }
  const std::string& reason() const { return reason_; }

  std::size_t Read(char* chunk, std::size_t size) {
    if (!f_ || failed()) return 0;
    const std::size_t got = std::fread(chunk, 1, size, f_);
    if (got < size && std::ferror(f_)) reason_ = std::strerror(errno);
    return got;
  }

 private:
  bool fromStdin_;
  FILE* f_;
  std::string reason_;
};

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

  InputFile input(options.input);
  convert::Outcome outcome;
  if (!input.failed()) {
    outcome = convert::Convert(options, [&input](char* chunk, std::size_t size) {
      return input.Read(chunk, size);
    });
  }
  if (input.failed()) {
    const std::string name = options.input == "-" ? "standard input" : options.input;
    std::fprintf(stderr, "kanora-convert: cannot read %s: %s\n", name.c_str(),
                 input.reason().c_str());
    return 1;
  }

  if (!outcome.err.empty()) WriteAll(stderr, outcome.err);
  if (outcome.exitCode != 0) return outcome.exitCode;
  if (!WriteAll(stdout, outcome.out)) {
    std::fprintf(stderr, "kanora-convert: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
