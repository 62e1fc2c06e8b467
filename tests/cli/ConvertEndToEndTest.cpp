// kanora-convert run as a program: arguments, standard input, output bytes, messages
// and exit status. MIDI files are read back by a small reader of the file format of
// its own, independent of the writer; audio files by libsndfile.
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "files/Cp932.h"
#include "formats/registry/FormatRegistry.h"
#include "notation/PhoneTypes.h"
#include "tests/sound/synth/AudioAnalysis.h"
#include "tests/formats/audio/AudioFileReader.h"
#include "tests/support/Files.h"

#ifndef KANORA_CONVERT_PATH
#error "KANORA_CONVERT_PATH must name the kanora-convert program"
#endif

namespace {

struct Result {
  int exitCode = -1;
  std::string out, err;
};

using testsupport::ReadAll;
using testsupport::WriteAll;

// A file of a run, in a folder of the test program's own.
std::string TempPath(const std::string& name) {
  static const testsupport::TempFolder folder;
  return folder / name;
}

// In a child process: becomes the program with the arguments.
[[noreturn]] void ExecConvert(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(KANORA_CONVERT_PATH));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(KANORA_CONVERT_PATH, argv.data());
  _exit(127);
}

// Runs the program with the arguments, the bytes as standard input, and standard
// output sent to stdoutPath (a temporary file when empty). A memory limit (bytes of
// address space, 0 for none) makes a program that would take all the memory fail
// early; it is not applied under AddressSanitizer, which reserves far more.
Result Convert(const std::vector<std::string>& args, const std::string& input = "",
            const std::string& stdoutPath = "", rlim_t memoryLimit = 0) {
  const std::string in = TempPath("stdin"), out = TempPath("stdout"), err = TempPath("stderr");
  WriteAll(in, input);
  const std::string outTarget = stdoutPath.empty() ? out : stdoutPath;
  const pid_t pid = fork();
  if (pid == 0) {
    const int i = open(in.c_str(), O_RDONLY);
    const int o = open(outTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (i < 0 || o < 0 || e < 0) _exit(127);
#ifndef __SANITIZE_ADDRESS__
    if (memoryLimit != 0) {
      const rlimit limit{memoryLimit, memoryLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
#else
    (void)memoryLimit;
#endif
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    ExecConvert(args);
  }
  Result r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (stdoutPath.empty()) r.out = ReadAll(out);
  r.err = ReadAll(err);
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

// Runs the program with its standard output on a pseudo-terminal, in the locale
// `locale` (LC_ALL), the bytes as standard input and standard error to a file; the
// result's output is what the terminal received. The terminal is raw, so that it
// passes the bytes as the program wrote them.
Result ConvertAtTerminal(const std::vector<std::string>& args, const std::string& input,
                         const char* locale) {
  const std::string in = TempPath("tty-stdin"), err = TempPath("tty-stderr");
  WriteAll(in, input);
  Result r;
  termios raw{};
  cfmakeraw(&raw);
  int terminal = -1, program = -1;
  if (openpty(&terminal, &program, nullptr, &raw, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return r;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(terminal);
    const int i = open(in.c_str(), O_RDONLY);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (i < 0 || e < 0) _exit(127);
    dup2(i, 0);
    dup2(program, 1);
    dup2(e, 2);
    setenv("LC_ALL", locale, 1);
    ExecConvert(args);
  }
  close(program);
  // Read while the program runs, until its end closes the terminal (EIO).
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(terminal, chunk, sizeof chunk);
    if (n > 0) r.out.append(chunk, std::size_t(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = ReadAll(err);
  unlink(in.c_str());
  unlink(err.c_str());
  return r;
}

const std::string kPrefix = "\x83\x5E\x83\x43\x83\x76\x81\x46";  // タイプ：
const std::string kDoremiLine = kPrefix + "\x83\x68\x83\x8C\x83\x7E";
const std::string kP206Line = kPrefix + "P206";
const std::string kP207Line = kPrefix + "P207";
const std::string kTLine = kPrefix + "T";
const std::string kDo = "\x83\x68", kRe = "\x83\x8C", kMi = "\x83\x7E", kSo = "\x83\x5C";

// ド--ミ--ソ----ド2--: 60, 64, 67, 72 at 0, 4, 8, 16 (2 ticks per sixteenth).
const std::string kDoremiText = kDo + "--" + kMi + "--" + kSo + "----" + kDo + "2--";
const std::string kDoremiFile = "test\r\n" + kDoremiLine + "\r\n" + kDoremiText;
const std::string kP206File = "keys\r\n" + kP206Line + "\r\n1>12030";

// --- a reader of Standard MIDI Files, written from the file format alone -------------

struct MidiEvent {
  std::uint32_t tick;
  std::vector<std::uint8_t> bytes;  // a channel message, or FF, type and data for meta
  bool operator==(const MidiEvent& o) const { return tick == o.tick && bytes == o.bytes; }
};

void PrintTo(const MidiEvent& e, std::ostream* os) {
  *os << "@" << e.tick << ":";
  for (auto b : e.bytes) *os << " " << std::hex << int(b) << std::dec;
}

struct MidiFile {
  int format = -1, tracks = -1, division = -1;
  std::vector<MidiEvent> events;  // of the first track, absolute ticks
  std::string problem;            // empty when the file read well
};

MidiFile ReadMidi(const std::string& s) {
  MidiFile m;
  std::size_t p = 0;
  auto need = [&](std::size_t n) { return p + n <= s.size(); };
  auto u8 = [&]() { return std::uint8_t(s[p++]); };
  auto u16 = [&]() { const unsigned a = u8(); return (a << 8) | u8(); };
  auto u32 = [&]() { const std::uint32_t a = u16(); return (a << 16) | u16(); };
  auto varLen = [&](std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      if (!need(1)) return false;
      const std::uint8_t b = u8();
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  };
  if (!need(14) || s.compare(0, 4, "MThd") != 0) return m.problem = "no MThd", m;
  p = 4;
  if (u32() != 6) return m.problem = "header length", m;
  m.format = int(u16());
  m.tracks = int(u16());
  m.division = int(u16());
  if (!need(8) || s.compare(p, 4, "MTrk") != 0) return m.problem = "no MTrk", m;
  p += 4;
  const std::uint32_t length = u32();
  if (!need(length)) return m.problem = "track longer than the file", m;
  const std::size_t end = p + length;
  if (end != s.size()) return m.problem = "bytes after the track", m;
  std::uint32_t tick = 0;
  std::uint8_t running = 0;
  bool ended = false;
  while (p < end) {
    if (ended) return m.problem = "events after end of track", m;
    std::uint32_t delta = 0;
    if (!varLen(delta)) return m.problem = "bad delta time", m;
    tick += delta;
    if (!need(1)) return m.problem = "cut short", m;
    std::uint8_t status = u8();
    MidiEvent e{tick, {}};
    if (status == 0xFF) {
      if (!need(1)) return m.problem = "cut short", m;
      const std::uint8_t type = u8();
      std::uint32_t n = 0;
      if (!varLen(n) || !need(n)) return m.problem = "bad meta event", m;
      e.bytes = {0xFF, type};
      for (std::uint32_t i = 0; i < n; ++i) e.bytes.push_back(u8());
      if (type == 0x2F) ended = true;
    } else if (status == 0xF0 || status == 0xF7) {
      std::uint32_t n = 0;
      if (!varLen(n) || !need(n)) return m.problem = "bad sysex", m;
      p += n;
      continue;
    } else {
      if (status < 0x80) {  // running status: this byte is data
        if (!running) return m.problem = "data byte without status", m;
        --p;
        status = running;
      }
      running = status;
      const int data = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
      if (!need(data)) return m.problem = "cut short", m;
      e.bytes = {status};
      for (int i = 0; i < data; ++i) {
        const std::uint8_t b = u8();
        if (b > 0x7F) return m.problem = "data byte above 127", m;
        e.bytes.push_back(b);
      }
    }
    m.events.push_back(e);
  }
  if (!ended) m.problem = "no end of track";
  return m;
}

MidiEvent Tempo(std::uint32_t tick, std::uint32_t us) {
  return {tick, {0xFF, 0x51, std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)}};
}
MidiEvent Msg(std::uint32_t tick, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return {tick, {a, b, c}};
}
MidiEvent EndOfTrack(std::uint32_t tick) { return {tick, {0xFF, 0x2F}}; }

}  // namespace

TEST(KanoraConvert, WritesEachNotationAsAMelodyFile) {
  struct Case {
    const char* to;
    std::string expected;
  };
  const Case cases[] = {
      {"doremi", "test\r\n" + kDoremiLine + "\r\n" + kDoremiText},
      {"p206", "test\r\n" + kP206Line + "\r\n1350111"},
      {"p207", "test\r\n" + kP207Line + "\r\n1*3*511111*"},
      // A T series step is an eighth: 4 ticks at the Do-Re-Mi reader's resolution.
      {"t", "test\r\n" + kTLine + "\r\n135080"},
  };
  for (const Case& c : cases) {
    const Result r = Convert({"--to", c.to}, kDoremiFile);
    EXPECT_EQ(r.exitCode, 0) << c.to << ": " << r.err;
    EXPECT_EQ(r.out, c.expected) << c.to;
    EXPECT_EQ(r.err, "") << c.to;
  }
}

TEST(KanoraConvert, ReadsTheFileInItsOwnNotation) {
  const std::string path = TempPath("keys.txt");
  WriteAll(path, kP206File);
  Result r = Convert({"--to=events", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "# ticks-per-sixteenth 1\n"
            "144 60 100 2\n144 60 0 3\n144 60 100 4\n144 60 0 5\n"
            "144 62 100 6\n144 62 0 7\n144 64 100 10\n144 64 0 11\n");

  // The new type's command sets 2 ticks per sixteenth for Do-Re-Mi and renders afresh.
  r = Convert({"--to", "doremi", path});
  EXPECT_EQ(r.out, "keys\r\n" + kDoremiLine + "\r\n" + kDo + "-" + kDo + "-" + kRe + "--" + kMi +
                       "--");

  r = Convert({"--to", "events", "--octave", "+1", "--velocity", "64", path});
  EXPECT_EQ(r.out,
            "# ticks-per-sixteenth 1\n"
            "144 72 64 2\n144 72 0 3\n144 72 64 4\n144 72 0 5\n"
            "144 74 64 6\n144 74 0 7\n144 76 64 10\n144 76 0 11\n");
  r = Convert({"--to", "events", "--octave", "-1", path});
  EXPECT_NE(r.out.find("144 48 100 2\n"), std::string::npos) << r.out;
  unlink(path.c_str());
}

TEST(KanoraConvert, ReadsStandardInputWithoutInputOrWithDash) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--to", "t"}, std::vector<std::string>{"--to", "t", "-"}}) {
    const Result r = Convert(args, kP206File);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "keys\r\n" + kTLine + "\r\n112030");
  }
}

TEST(KanoraConvert, TitleOptionReplacesTheTitleInCp932) {
  Result r = Convert({"--to", "t", "--title", "着メロ"}, kP206File);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "\x92\x85\x83\x81\x83\x8D\r\n" + kTLine + "\r\n112030");
  r = Convert({"--from", "events", "--to", "t"}, "144 60 100 0\n144 60 0 1\n");
  EXPECT_EQ(r.out, "\r\n" + kTLine + "\r\n10");  // event lines have no title
}

TEST(KanoraConvert, ReadsOnlyTheFirst999BytesOfAMelodyFile) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += kDo + "-";
  const std::string file = "t\r\n" + kDoremiLine + "\r\n" + text;  // 19 + 1800 bytes
  // 980 bytes of text are read: 326 whole notes, then a ド without its mark.
  const std::string path = TempPath("long.txt");
  WriteAll(path, file);
  for (const std::string& input : {path, std::string("-")}) {
    const Result r = Convert({"--to", "events", input}, file);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 2 * 326) << input;
  }
  // Content ends at the first zero byte.
  const Result r = Convert({"--to", "events"}, kDoremiFile.substr(0, 26) + std::string(1, '\0') +
                                                 kDoremiFile.substr(26));
  EXPECT_EQ(r.out, "# ticks-per-sixteenth 2\n144 60 100 0\n144 60 0 2\n");
  unlink(path.c_str());
}

TEST(KanoraConvert, ReadsEventLines) {
  const std::string lines =
      "# a performance\n"
      "144 60 100 4\n"
      "\n"
      "144 60 0 4\n"          // lifted to 5
      "144 62 100 8\r\n"
      "144 62 0 9\n";
  const Result r = Convert({"--from", "events", "--to", "events"}, lines);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "# ticks-per-sixteenth 1\n144 60 100 4\n144 60 0 5\n144 62 100 8\n144 62 0 9\n");

  std::string many;
  for (int i = 0; i < 2005; ++i) many += "144 60 1 " + std::to_string(i) + "\n";
  const Result full = Convert({"--from", "events", "--to", "events"}, many);
  EXPECT_EQ(full.exitCode, 0);
  EXPECT_EQ(std::count(full.out.begin(), full.out.end(), '\n'), 1 + 2000);
  EXPECT_NE(full.err.find("warning"), std::string::npos);
}

TEST(KanoraConvert, KeepsTheLastNoteOfAKeySequence) {
  // P207: the last key is completed by the end of the text.
  Result r = Convert({"--to", "events"}, "keys\r\n" + kP207Line + "\r\n1**2");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "# ticks-per-sixteenth 2\n144 60 100 8\n144 60 0 9\n144 62 100 10\n"
                   "144 62 0 12\n");
  // P206 with a unit of 4: written, read back and written again, all four notes stay.
  r = Convert({"--to", "p206"}, "keys\r\n" + kP206Line + "\r\n1350111");
  EXPECT_EQ(r.out, "keys\r\n" + kP206Line + "\r\n13501110");
}

TEST(KanoraConvert, RestsOfATSeriesTextLengthenTheNoteBeforeThem) {
  const std::string file = "t\r\n" + kTLine + "\r\n112080";
  Result r = Convert({"--to", "t"}, file);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "t\r\n" + kTLine + "\r\n102080");
  // Do-Re-Mi text has a rest of its own: the "0" after "2" stays one.
  r = Convert({"--to", "doremi"}, file);
  EXPECT_EQ(r.out, "t\r\n" + kDoremiLine + "\r\n" + kDo + "--" + kRe + "-/-" + kDo + "2--");

  // Overlapping notes: each lasts to the start of the next.
  const std::string lines =
      "144 60 100 0\n144 62 100 2\n144 60 0 4\n144 62 0 8\n144 64 100 10\n144 64 0 11\n";
  struct Case {
    const char* to;
    std::string text;
  };
  const Case cases[] = {
      {"doremi", kDoremiLine + "\r\n" + kDo + "-" + kRe + "----" + kMi + "--"},
      {"p206", kP206Line + "\r\n1200030"},
      {"p207", kP207Line + "\r\n1**23*"},
      {"t", kTLine + "\r\n1200030"},
  };
  for (const Case& c : cases) {
    r = Convert({"--from", "events", "--to", c.to}, lines);
    EXPECT_EQ(r.exitCode, 0) << c.to << ": " << r.err;
    EXPECT_EQ(r.out, "\r\n" + c.text) << c.to;
  }
}

TEST(KanoraConvert, ADoReMiMelodyWrittenAsTSeriesKeepsItsTiming) {
  // ド ミ as eighths, ソ a quarter, ド an eighth, at 2 ticks per sixteenth: a T series
  // step is an eighth, so the T text counts one step for each eighth.
  Result r = Convert({"--to", "t"}, kDoremiFile);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "test\r\n" + kTLine + "\r\n135080");
  // Read back at 1 tick per sixteenth, the notes start at the same sixteenths 0, 2, 4, 8.
  r = Convert({"--to", "events"}, r.out);
  EXPECT_EQ(r.out, "# ticks-per-sixteenth 1\n144 60 100 0\n144 60 0 1\n144 64 100 2\n"
                   "144 64 0 3\n144 67 100 4\n144 67 0 5\n144 0 0 6\n144 0 0 7\n"
                   "144 72 100 8\n144 72 0 9\n");
}

TEST(KanoraConvert, ReadsMelodyFilesAsLinuxEditorsSaveThem) {
  // 曲 ends in 0xC8; the files end in a line end, as most editors leave them.
  const std::string title = "\x8B\xC8";
  const std::string own = title + "\r\n" + kP207Line + "\r\n1*3*5*\r\n";
  const std::string utf8 = "\xE6\x9B\xB2\n\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x97\xEF\xBC\x9AP207\n1*3*5*\n";
  const Result expected = Convert({"--to", "p207"}, own);
  ASSERT_EQ(expected.exitCode, 0) << expected.err;
  ASSERT_EQ(expected.out.substr(0, 4), title + "\r\n");
  const std::string files[] = {
      title + "\n" + kP207Line + "\n1*3*5*\n",  // LF
      title + "\r" + kP207Line + "\r1*3*5*\r",  // CR
      utf8,
      "\xEF\xBB\xBF" + utf8,
  };
  for (const std::string& file : files) {
    const std::string path = TempPath("linux.txt");
    WriteAll(path, file);
    const Result r = Convert({"--to", "p207", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected.out) << file;
    EXPECT_EQ(Convert({"--to", "events", path}).out, Convert({"--to", "events"}, own).out);
    EXPECT_EQ(r.err, "") << file;
  }
  // A UTF-8 title with a character CP932 has no form for (an emoji) is read with "?"
  // in its place, and said, as Open says it.
  const std::string path = TempPath("emoji.txt");
  WriteAll(path, "\xE6\x9B\xB2\xF0\x9F\x8E\xB5\n\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x97"
                 "\xEF\xBC\x9AP207\n1*3*5*\n");
  const Result r = Convert({"--to", "p207", path});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.substr(0, 5), title + "?\r\n");
  EXPECT_EQ(r.err, "kanora-convert: warning: characters CP932 cannot hold were read as \"?\"\n");
}

TEST(KanoraConvert, EventLinesAreReadOnlyAsFarAsTheFirstBadLine) {
  // Input without a line end: refused once the line is too long, in little memory.
  Result r = Convert({"--from", "events", "--to", "events", "/dev/zero"}, "", "", 1u << 30);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "kanora-convert: line 1: longer than 65536 bytes\n");
  EXPECT_EQ(r.out, "");

  // A long stream: the events past the buffer are counted, and a bad line at the very
  // end is still found.
  std::string many;
  int lines = 0;
  while (many.size() < (12u << 20)) {
    many += "144 60 " + std::to_string(lines % 2 ? 0 : 100) + " " + std::to_string(lines) + "\n";
    ++lines;
  }
  r = Convert({"--from", "events", "--to", "t"}, many);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "kanora-convert: warning: the buffer holds 2000 events; the last " +
                       std::to_string(lines - 2000) + " were left out\n");
  r = Convert({"--from", "events", "--to", "t"}, many + "144 60 x 0\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "kanora-convert: line " + std::to_string(lines + 1) +
                       ": VELOCITY is not a decimal number: \"x\"\n");
  EXPECT_EQ(r.out, "");
}

TEST(KanoraConvert, WritesAMidiFileThatPlaysAsThePlaybackDoes) {
  // Do-Re-Mi: 2 ticks per sixteenth, tempo 120: the playback tick is 7500 / 120 = 62 ms
  // (not 62.5), so a quarter of 8 ticks lasts 496000 microseconds.
  Result r = Convert({"--to", "mid"}, kDoremiFile);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  MidiFile m = ReadMidi(r.out);
  ASSERT_EQ(m.problem, "");
  EXPECT_EQ(m.format, 0);
  EXPECT_EQ(m.tracks, 1);
  EXPECT_EQ(m.division, 8);
  // The title is the track name; each note is held for its written length, up to where
  // the next one starts, the last for 4 ticks (one-tick notes sound like a drum roll).
  const std::vector<MidiEvent> doremi = {
      {0, {0xFF, 0x03, 't', 'e', 's', 't'}},
      Tempo(0, 496000),         {0, {0xC0, 0}},           Msg(0, 0x90, 60, 100),
      Msg(4, 0x90, 60, 0),      Msg(4, 0x90, 64, 100),    Msg(8, 0x90, 64, 0),
      Msg(8, 0x90, 67, 100),    Msg(16, 0x90, 67, 0),     Msg(16, 0x90, 72, 100),
      Msg(20, 0x90, 72, 0),     EndOfTrack(20),
  };
  EXPECT_EQ(m.events, doremi);

  // P206: 1 tick per sixteenth; tempo 150 gives 100 ms ticks, 400000 per quarter of 4.
  r = Convert({"--to", "mid", "--tempo", "150", "--instrument", "73", "--velocity", "90"},
              kP206File);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  m = ReadMidi(r.out);
  ASSERT_EQ(m.problem, "");
  EXPECT_EQ(m.division, 4);
  // A repeated note ends where it starts again; the last note's 4 ticks outlast the
  // pass, and the track ends with it.
  const std::vector<MidiEvent> p206 = {
      {0, {0xFF, 0x03, 'k', 'e', 'y', 's'}},
      Tempo(0, 400000),      {0, {0xC0, 73}},       Msg(2, 0x90, 60, 90), Msg(4, 0x90, 60, 0),
      Msg(4, 0x90, 60, 90),  Msg(6, 0x90, 60, 0),   Msg(6, 0x90, 62, 90), Msg(10, 0x90, 62, 0),
      Msg(10, 0x90, 64, 90), Msg(14, 0x90, 64, 0),  EndOfTrack(14),
  };
  EXPECT_EQ(m.events, p206);
}

TEST(KanoraConvert, MidiFileCarriesOnlyWhatPlaybackSends) {
  const std::string lines =
      "144 60 100 0\n"
      "255 1 2 3\n"      // not a channel message: would read as a meta event
      "144 60 0 4\n"
      "144 200 1 5\n"    // a data byte above 127
      "192 5 0 6\n"      // program change: one data byte
      "145 62 100 300\n"
      "145 62 0 65535\n"
      "144 64 100 0\n";  // would be lifted past 65535: left out as the lines are read
  const Result r = Convert({"--from", "events", "--to", "mid", "--tempo", "4"}, lines);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const MidiFile m = ReadMidi(r.out);
  ASSERT_EQ(m.problem, "");
  EXPECT_EQ(m.division, 4);
  // Event lines on two channels, with notes as long as their note-offs say, are no
  // melody a notation wrote: each note keeps its own length.
  const std::vector<MidiEvent> expected = {
      Tempo(0, 15000000), {0, {0xC0, 0}},  Msg(0, 0x90, 60, 100), Msg(4, 0x90, 60, 0),
      {6, {0xC0, 5}},     Msg(300, 0x91, 62, 100),  Msg(65535, 0x91, 62, 0),
      EndOfTrack(65537),
  };
  EXPECT_EQ(m.events, expected);
  EXPECT_NE(r.err.find("2 events are not MIDI"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the last 1 events"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ticks end at 65535"), std::string::npos) << r.err;

  const Result empty = Convert({"--from", "events", "--to", "mid"}, "");
  const MidiFile e = ReadMidi(empty.out);
  ASSERT_EQ(e.problem, "");
  EXPECT_EQ(e.events, (std::vector<MidiEvent>{Tempo(0, 500000), {0, {0xC0, 0}}, EndOfTrack(0)}));
}

TEST(KanoraConvert, MidiFileEndsTheNotesItsEventsLeaveSounding) {
  // Held on for ever by every player otherwise.
  const Result r = Convert({"--from", "events", "--to", "mid", "--tempo", "4"},
                           "144 60 100 0\n145 62 100 2\n145 62 0 3\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const MidiFile m = ReadMidi(r.out);
  ASSERT_EQ(m.problem, "");
  const std::vector<MidiEvent> expected = {
      Tempo(0, 15000000),     {0, {0xC0, 0}},         Msg(0, 0x90, 60, 100),
      Msg(2, 0x91, 62, 100),  Msg(3, 0x91, 62, 0),    Msg(5, 0x90, 60, 0),
      EndOfTrack(5),
  };
  EXPECT_EQ(m.events, expected);
}

TEST(KanoraConvert, WritesAudioFilesRenderedByTheBuiltinSynth) {
  // Do-Re-Mi at tempo 120: 62 ms ticks, a pass of 20 ticks; C5 at tick 16, and the
  // loop starts again with C4.
  struct Case {
    const char* to;
    int format;
  };
  const Case cases[] = {
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const Result r = Convert({"--to", c.to, "--loops", "2"}, kDoremiFile);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const audiotest::DecodedAudio audio = audiotest::Decode(r.out);
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(audio.format, c.format);
    EXPECT_EQ(audio.sampleRate, 48000);
    const long long passFrames = 20 * 62 * 48;
    EXPECT_GE(audio.frames(), 2 * passFrames);
    EXPECT_LT(audio.frames(), 2 * passFrames + 10 * 48000);
    EXPECT_NEAR(audio::PitchHz(audio.Channel(0, 1.00, 1.10), 48000), 523.25, 523.25 * 0.02);
    EXPECT_NEAR(audio::PitchHz(audio.Channel(0, 1.26, 1.36), 48000), 261.63, 261.63 * 0.02);
  }

  // The tempo sets the tick: the P206 text's E4 at tick 10 sounds 1.0 s in at tempo 150
  // (100 ms ticks), where tempo 120 would still be between its D4 and E4.
  const Result square = Convert({"--to", "wav", "--tempo", "150", "--instrument", "80"},
                                kP206File);
  ASSERT_EQ(square.exitCode, 0) << square.err;
  const audiotest::DecodedAudio audio = audiotest::Decode(square.out);
  EXPECT_NEAR(audio::PitchHz(audio.Channel(0, 1.01, 1.09), 48000), 329.63, 329.63 * 0.02);
  EXPECT_GE(audio.frames(), 13 * 100 * 48);
}

TEST(KanoraConvert, RefusesAudioItCannotRender) {
  const std::string missing = TempPath("no-such-soundfont.sf2");
  Result r = Convert({"--to", "flac", "--soundfont", missing}, kDoremiFile);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");

  // 7500 ms ticks at tempo 1: 99 passes of 20 ticks would last over four hours.
  r = Convert({"--to", "wav", "--tempo", "1", "--loops", "99"}, kDoremiFile);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("at most 1800 seconds"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(KanoraConvert, RefusesBadUsageWithExitStatus2) {
  struct Case {
    std::vector<std::string> args;
    const char* messagePart;
  };
  const Case cases[] = {
      {{}, "--to is missing"},
      {{"--to"}, "--to needs a value"},
      {{"--to", "mp3"}, "--to must be"},
      {{"--to", "t", "--from", "midi"}, "--from must be file, events, rtttl or mid"},
      {{"--to", "t", "--name", "a:b"}, "--name must be printable ASCII without ':'"},
      {{"--to", "t", "--octave", "2"}, "--octave must be -1, 0 or +1"},
      {{"--to", "t", "--octave", "x"}, "--octave"},
      {{"--to", "t", "--velocity", "128"}, "--velocity must be a number from 0 to 127"},
      {{"--to", "t", "--velocity", "-1"}, "--velocity"},
      {{"--to", "t", "--tempo", "0"}, "--tempo must be a number from 1 to 999"},
      {{"--to", "t", "--tempo", "1000"}, "--tempo"},
      {{"--to", "t", "--tempo", "99999999999999999999"}, "--tempo"},
      {{"--to", "t", "--instrument", "128"}, "--instrument"},
      {{"--to", "t", "--title", "caf\xC3\xA9"}, "CP932"},
      {{"--to", "t", "--title", "two\nlines"}, "single line"},
      {{"--to", "t", "--loud"}, "unknown option \"--loud\""},
      {{"--to", "t", "-x"}, "unknown option \"-x\""},
      {{"--to", "t", "a.txt", "b.txt"}, "only one INPUT"},
      {{"--to", "wav", "--loops", "0"}, "--loops must be a number from 1 to 99"},
      {{"--to", "wav", "--loops", "100"}, "--loops"},
      {{"--to", "wav", "--soundfont="}, "--soundfont needs a file path"},
  };
  for (const Case& c : cases) {
    const Result r = Convert(c.args, kDoremiFile);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.exitCode, 2) << shown;
    EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << shown << "gave: " << r.err;
    EXPECT_EQ(r.out, "") << shown;
  }
}

TEST(KanoraConvert, RefusesInputItCannotUse) {
  Result r = Convert({"--to", "doremi"}, "title\r\njust some text\r\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "携帯電話タイプが未指定のため読み込めません。\n");
  EXPECT_EQ(r.out, "");

  r = Convert({"--from", "events", "--to", "t"}, "144 60 100 0\n\n144 60 zero 1\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("line 3: VELOCITY is not a decimal number"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");

  // A tempo event holds at most 2^24 - 1 microseconds per quarter.
  r = Convert({"--to", "mid", "--tempo", "3"}, kDoremiFile);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("the slowest it can hold is 4"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(KanoraConvert, ReportsFilesItCannotReadOrWriteWithExitStatus1) {
  const std::string missing = TempPath("no-such-file.txt");
  Result r = Convert({"--to", "t", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(missing + ": No such file or directory"), std::string::npos) << r.err;

  r = Convert({"--to", "t", testing::TempDir()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << r.err;

  r = Convert({"--to", "t"}, kP206File, "/dev/full");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write the output"), std::string::npos) << r.err;
}

TEST(KanoraConvert, HelpExplainsEveryOption) {
  const Result r = Convert({"--to", "nonsense", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* part : {"--from", "--to", "doremi", "p206", "p207", "events", "mid",
                           "wav", "flac", "ogg", "--loops", "--soundfont", "--octave", "--velocity", "--tempo", "--instrument", "--title",
                           "rtttl", "--name", "Exit status", "Examples"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
  const Result v = Convert({"--version"});
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out.rfind("kanora-convert ", 0), 0u);
  EXPECT_EQ(v.out, "kanora-convert " KANORA_PROJECT_VERSION "\n") << "the build's version";
}

std::string Joined(const std::vector<std::string>& words, const std::string& between) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

// --to takes each phone type's word from its row of the phone-type table, "events" and
// each written format's word from the format table, and nothing else; the help, the
// --to error and the man page list exactly those, in that order.
TEST(KanoraConvert, ToTakesTheWordsOfThePhoneTypeAndFormatTables) {
  std::vector<std::string> words;
  for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
    const std::string word(notation::FindPhoneType(type)->word);
    words.push_back(word);
    convert::Options o;
    std::string error;
    ASSERT_TRUE(convert::ParseOptions({"--to", word}, o, error)) << word << ": " << error;
    EXPECT_EQ(o.to, convert::Target::kMelodyFile) << word;
    EXPECT_EQ(o.toPhoneType, type) << word;
  }
  words.push_back("events");
  for (const formats::FormatInfo& row : formats::Formats()) {
    if (!row.write) continue;
    const std::string word(row.word);
    words.push_back(word);
    convert::Options o;
    std::string error;
    ASSERT_TRUE(convert::ParseOptions({"--to", word}, o, error)) << word << ": " << error;
    EXPECT_EQ(o.toFormat, &row) << word;
  }
  for (const char* wrong : {"P206", "midi", "file", "doremi ", ""}) {
    convert::Options o;
    std::string error;
    EXPECT_FALSE(convert::ParseOptions({"--to", wrong}, o, error)) << wrong;
    EXPECT_NE(error.find("--to must be " + Joined({words.begin(), words.end() - 1}, ", ") +
                         " or " + words.back() + ", not"),
              std::string::npos)
        << error;
  }

  const std::string help = convert::HelpText();
  EXPECT_NE(help.find("--to " + Joined(words, "|") + "\n"), std::string::npos) << help;

  std::ifstream in(KANORA_MAN_PAGE);
  ASSERT_TRUE(in) << KANORA_MAN_PAGE;
  std::vector<std::string> entries;  // the words of the ".BR \-\-to" items, in order
  bool synopsis = false;
  for (std::string line; std::getline(in, line);) {
    if (line == ".IR " + Joined(words, " | ")) synopsis = true;
    const std::string item = ".BR \\-\\-to \" \" ";
    if (line.rfind(item, 0) != 0) continue;
    std::istringstream rest(line.substr(item.size()));
    for (std::string w; rest >> w;) {
      if (w != "|") entries.push_back(w);
    }
  }
  EXPECT_TRUE(synopsis) << "the synopsis does not list " << Joined(words, " | ");
  EXPECT_EQ(entries, words) << "the man page's --to items";
}

// --- RTTTL ---------------------------------------------------------------------------

const std::string kRtttl = "Fanfare:d=8,o=5,b=100:c,e,g,4c6,p,16a#.4\n";

TEST(KanoraConvert, ReadsRtttlAtTheResolutionOfWhatItWrites) {
  Result r = Convert({"--from", "rtttl", "--to", "events"}, kRtttl);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Eighths of 4 ticks; the pause after the quarter only moves the last note on.
  EXPECT_EQ(r.out,
            "# ticks-per-sixteenth 2\n"
            "144 72 100 0\n144 72 0 3\n144 76 100 4\n144 76 0 7\n"
            "144 79 100 8\n144 79 0 11\n144 84 100 12\n144 84 0 20\n"
            "144 70 100 24\n144 70 0 27\n");

  // The name becomes the title; --octave and --velocity apply as to melody files.
  r = Convert({"--from", "rtttl", "--to", "p207", "--octave", "-1", "--velocity", "64"}, kRtttl);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Fanfare\r\n" + kP207Line + "\r\n", 0), 0u) << r.out;
  r = Convert({"--from", "rtttl", "--to", "events", "--octave", "-1", "--velocity", "64"},
              kRtttl);
  EXPECT_NE(r.out.find("\n144 60 64 0\n"), std::string::npos) << r.out;
}

TEST(KanoraConvert, RtttlIsCutAtTheEndOfTheTicksAndItsNameToATitle) {
  std::string text = std::string(300, 'N') + ":d=4,o=5,b=100:c,";
  for (int i = 0; i < 1400; ++i) text += "1p.,";  // 67200 ticks at 2 a sixteenth
  text += "d,e";
  Result r = Convert({"--from", "rtttl", "--to", "events"}, text);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "# ticks-per-sixteenth 2\n144 72 100 0\n144 72 0 8\n");
  EXPECT_EQ(r.err, "kanora-convert: warning: ticks end at 65535; the melody was cut there "
                   "and the last 2 notes were left out\n");
  r = Convert({"--from", "rtttl", "--to", "t"}, text);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind(std::string(100, 'N') + "\r\n" + kTLine + "\r\n", 0), 0u) << r.out;

  // Event lines stop at the same place.
  r = Convert({"--from", "events", "--to", "events"},
              "144 60 100 0\n144 60 0 1\n144 62 100 65535\n144 62 0 65536\n144 64 100 2\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "# ticks-per-sixteenth 1\n144 60 100 0\n144 60 0 1\n");
  EXPECT_EQ(r.err, "kanora-convert: warning: ticks end at 65535; the melody was cut there "
                   "and the last 3 events were left out\n");
}

TEST(KanoraConvert, RefusesATitleThatPushesTheTypeLinePastWhatOpenReads) {
  // 988 title bytes, CR LF and the 9 bytes of the T series type line end at byte 999.
  Result r = Convert({"--to", "t", "--title", std::string(988, 't')}, kP206File);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(988, 't') + "\r\n" + kTLine + "\r\n112030");
  const struct {
    std::string to;
    std::size_t title;
  } refused[] = {{"t", 989}, {"doremi", 984}};
  for (const auto& c : refused) {
    r = Convert({"--to", c.to, "--title", std::string(c.title, 't')}, kP206File);
    EXPECT_EQ(r.exitCode, 2) << c.to;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("the title is " + std::to_string(c.title) + " bytes"), std::string::npos)
        << r.err;
  }
}

TEST(KanoraConvert, RefusesMalformedRtttlNamingTheByte) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"Fanfare:d=8,o=5,b=100:c,e,9g", "RTTTL error at byte offset 26: a duration must be"},
      {"Fanfare:d=8,o=9:c", "RTTTL error at byte offset 14: o= must be 4, 5, 6 or 7"},
      {"no colon at all", "RTTTL error at byte offset 15: the name ends without ':'"},
      {std::string(1 << 20, ' ') + "x", "RTTTL text longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    const Result r = Convert({"--from", "rtttl", "--to", "rtttl"}, c.text);
    EXPECT_EQ(r.exitCode, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(KanoraConvert, WritesRtttlWithItsNameAndTempo) {
  // From a melody file: the title names it, --tempo gives b=, the default 120 without.
  Result r = Convert({"--to", "rtttl"}, kDoremiFile);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "test:d=8,o=4,b=120:c,e,4g,c5\n");
  r = Convert({"--to", "rtttl", "--tempo", "90", "--name", "A rather long name"}, kDoremiFile);
  EXPECT_EQ(r.out, "A rather l:d=8,o=4,b=90:c,e,4g,c5\n");
  r = Convert({"--to", "rtttl", "--title", "着メロ"}, kDoremiFile);
  EXPECT_EQ(r.out, "kanora:d=8,o=4,b=120:c,e,4g,c5\n");

  // RTTTL to RTTTL keeps name, tempo, notes and pauses, in the shortest text; the
  // pause once joined the note before it and the last note came back an eighth.
  r = Convert({"--from", "rtttl", "--to", "rtttl"}, kRtttl);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Fanfare:d=8,o=5,b=100:c,e,g,4c6,p,16a#.4\n");
  r = Convert({"--from", "rtttl", "--to", "rtttl", "--tempo", "200"}, kRtttl);
  EXPECT_EQ(r.out, "Fanfare:d=8,o=5,b=200:c,e,g,4c6,p,16a#.4\n");
  // The loop count, the style and a closing ';' are read and not written.
  r = Convert({"--from", "rtttl", "--to", "rtttl"}, "Tune:d=8,o=5,b=100,l=15,s=n:c,p,2e;\r\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Tune:d=8,o=5,b=100:c,p,2e\n");

  // Notes below c4 are written whole octaves up, and said so.
  r = Convert({"--from", "events", "--to", "rtttl"}, "144 48 100 0\n144 48 0 1\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "kanora:d=4,o=4,b=120:c\n");
  EXPECT_NE(r.err.find("warning: 1 notes lie outside RTTTL's octaves"), std::string::npos)
      << r.err;
  // A melody below them moves up whole, and says so; it was moved one note at a time.
  r = Convert({"--from", "events", "--to", "rtttl"},
              "144 55 100 0\n144 55 0 1\n144 59 100 4\n144 59 0 5\n144 60 100 8\n144 60 0 9\n");
  EXPECT_EQ(r.out, "kanora:d=4,o=4,b=120:g,b,c5\n");
  EXPECT_NE(r.err.find("warning: 2 notes lie outside RTTTL's octaves 4 to 7 (notes 60 to 107); "
                       "the whole melody was written 1 octave(s) up\n"),
            std::string::npos)
      << r.err;
}

// The notes of the note-ons in event lines, in order.
std::vector<int> NoteOnsOf(const std::string& lines) {
  std::vector<int> notes;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    int status = 0, note = 0, velocity = 0;
    std::istringstream(line) >> status >> note >> velocity;
    if (velocity != 0) notes.push_back(note);
  }
  return notes;
}

// Into a phone notation the whole tune moves by octaves until the notation keeps the
// most notes; what it still cannot write is left out. Both are told.
TEST(KanoraConvert, FitsRtttlToTheNotationItWrites) {
  // Octave 7 came back from Do-Re-Mi text three octaves down, without a word.
  Result r = Convert({"--from", "rtttl", "--to", "doremi"}, "Fido:d=8,o=7,b=500:f,f6,c,c6");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "kanora-convert: RTTTL notes moved -1 octave(s) so that the notation "
                   "written keeps the most of them\n");
  const Result back = Convert({"--to", "events"}, r.out);
  EXPECT_EQ(NoteOnsOf(back.out), (std::vector<int>{89, 77, 84, 72})) << back.out;

  r = Convert({"--from", "rtttl", "--to", "t"}, "a:o=5:c,d,e,f#,g");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("RTTTL notes moved -1 octave(s)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("warning: 1 notes lie outside what the notation written can write and "
                       "read back and were left out\n"),
            std::string::npos)
      << r.err;

  // Nothing to fit for the other outputs.
  r = Convert({"--from", "rtttl", "--to", "events"}, "a:o=7:c,b");
  EXPECT_EQ(r.err, "");
}

TEST(KanoraConvert, MidiFileOfRtttlPlaysAtItsTempoUnlessTold) {
  const Result own = Convert({"--from", "rtttl", "--to", "mid"}, kRtttl);
  const Result told = Convert({"--from", "rtttl", "--to", "mid", "--tempo", "100"}, kRtttl);
  const Result other = Convert({"--from", "rtttl", "--to", "mid", "--tempo", "120"}, kRtttl);
  ASSERT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(ReadMidi(own.out).problem, "");
  EXPECT_EQ(own.out, told.out);
  EXPECT_NE(own.out, other.out);
}

TEST(KanoraConvert, EveryInputConvertsToEveryOutput) {
  const std::string events = "144 60 100 0\n144 60 0 1\n144 64 100 4\n144 64 0 5\n";
  const struct {
    const char* from;
    std::string input;
  } inputs[] = {{"file", kDoremiFile}, {"events", events}, {"rtttl", kRtttl}};
  for (const auto& in : inputs) {
    for (const char* to : {"doremi", "p206", "p207", "t", "events", "mid", "rtttl"}) {
      const Result r = Convert({"--from", in.from, "--to", to}, in.input);
      EXPECT_EQ(r.exitCode, 0) << in.from << " to " << to << ": " << r.err;
      EXPECT_FALSE(r.out.empty()) << in.from << " to " << to;
    }
  }
}

TEST(KanoraConvert, WritesTheFileOfOptionOAndLeavesItAsItWasOnFailure) {
  const Result piped = Convert({"--to", "mid"}, kDoremiFile);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  const std::string file = TempPath("out.mid");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--to", "mid", "-o", file},
        std::vector<std::string>{"-o", file, "--to", "mid", "-"},
        std::vector<std::string>{"--to", "mid", "--output=" + file}}) {
    unlink(file.c_str());
    const Result r = Convert(args, kDoremiFile);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadAll(file), piped.out);
  }
  // "-" is standard output.
  EXPECT_EQ(Convert({"--to", "mid", "-o", "-"}, kDoremiFile).out, piped.out);

  // A conversion that fails, and a write that cannot be done, leave the file alone.
  WriteAll(file, "old");
  Result r = Convert({"--to", "mid", "--tempo", "3", "-o", file}, kDoremiFile);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(ReadAll(file), "old");
  r = Convert({"--to", "t", "-o", testing::TempDir()}, kP206File);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "kanora-convert: cannot write " + testing::TempDir() + ": it is a directory\n");
  r = Convert({"--to", "t", "-o", TempPath("no-such-dir") + "/x.txt"}, kP206File);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
  unlink(file.c_str());

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--to", "t", "-o"}, std::vector<std::string>{"--to", "t", "-o", ""}}) {
    r = Convert(args, kDoremiFile);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("-o needs a file path"), std::string::npos) << r.err;
  }
}

// A terminal shows text in its locale's character set, and gets no binary file; a pipe
// gets the bytes of the format whatever the locale.
TEST(KanoraConvert, AtATerminalTextIsInTheLocalesCharsetAndBinaryIsRefused) {
  const Result piped = Convert({"--to", "p206"}, kP206File);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  ASSERT_EQ(piped.out.rfind("keys\r\n" + kP206Line + "\r\n", 0), 0u) << "CP932 bytes";

  Result r = ConvertAtTerminal({"--to", "p206"}, kP206File, "C.UTF-8");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The melody text ends without a line break; the terminal's prompt gets a line of its own.
  EXPECT_EQ(r.out, cp932::ToUtf8(piped.out) + "\n");
  EXPECT_NE(r.out.find("タイプ：P206"), std::string::npos) << r.out;

  // A character set without kana shows each character it cannot hold as "?".
  r = ConvertAtTerminal({"--to", "p206"}, kP206File, "C");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("keys\r\n????P206\r\n", 0), 0u) << r.out;

  for (const char* to : {"mid", "wav"}) {
    SCOPED_TRACE(to);
    r = ConvertAtTerminal({"--to", to}, kDoremiFile, "C.UTF-8");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("use -o FILE"), std::string::npos) << r.err;
  }
  // With -o the terminal is not written to.
  const std::string file = TempPath("tty.mid");
  r = ConvertAtTerminal({"--to", "mid", "-o", file}, kDoremiFile, "C.UTF-8");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadAll(file).substr(0, 4), "MThd");
  unlink(file.c_str());
}
