// kanora-convert: the notations and the melody file format of Kanora on the command
// line. Everything but the streams lives in the units beside this file.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Convert.h"
#include "cli/Options.h"
#include "files/Cp932.h"
#include "files/ReplaceFile.h"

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

// Text as a terminal shows it: converted from CP932 to the character set of the
// user's locale, ending with a line break so that the shell's prompt starts a line of
// its own. A pipe or a file gets the bytes as they are.
std::string ForTerminal(const std::string& text, convert::OutputKind kind) {
  std::string shown = text;
  if (kind == convert::OutputKind::kCp932Text) {
    std::setlocale(LC_CTYPE, "");
    if (auto converted = cp932::ToCharset(text, nl_langinfo(CODESET))) shown = std::move(*converted);
  }
  if (!shown.empty() && shown.back() != '\n') shown += '\n';
  return shown;
}

// The result, to standard output or to the file -o names. A file is replaced only once
// the new content is whole, so a failed write leaves the old one as it was. False
// after saying why.
bool WriteOutput(const convert::Options& options, const std::string& bytes) {
  if (options.output == "-") {
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    if (WriteAll(stdout, terminal ? ForTerminal(bytes, convert::OutputKindOf(options)) : bytes))
      return true;
    std::fprintf(stderr, "kanora-convert: cannot write the output: %s\n", std::strerror(errno));
    return false;
  }
  fileio::ReplaceProblem problem;
  const int error = fileio::ReplaceFile(options.output, bytes, &problem);
  if (error == 0) return true;
  std::string why = std::strerror(error);
  if (problem.refusal == fileio::ReplaceProblem::kNotRegular)
    why = error == EISDIR ? "it is a directory" : "it is not a regular file";
  std::fprintf(stderr, "kanora-convert: cannot write %s: %s\n", options.output.c_str(),
               why.c_str());
  if (!problem.keptCopy.empty()) {
    std::fprintf(stderr, "kanora-convert: its old content is kept in %s\n",
                 problem.keptCopy.c_str());
  }
  return false;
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

  // A binary file shows on a terminal as a jumble of bytes that can upset the terminal
  // itself; it is refused before anything is read.
  if (options.output == "-" && isatty(STDOUT_FILENO) == 1 &&
      convert::OutputKindOf(options) == convert::OutputKind::kBinary) {
    std::fprintf(stderr,
                 "kanora-convert: not writing a binary %s file to a terminal; use -o FILE "
                 "or redirect standard output (> FILE)\n",
                 std::string(options.toFormat->label).c_str());
    return 2;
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
  return WriteOutput(options, outcome.out) ? 0 : 1;
}
