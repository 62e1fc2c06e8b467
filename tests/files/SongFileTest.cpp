#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

#include "files/Cp932.h"
#include "files/RegularFile.h"
#include "notation/Notation.h"
#include "notation/PhoneTypes.h"
#include "files/SongFile.h"

using namespace songfile;

namespace {

const std::string kPrefix = "\x83\x5E\x83\x43\x83\x76\x81\x46";  // タイプ：
const std::string kDoremiLine = kPrefix + "\x83\x68\x83\x8C\x83\x7E";
const std::string kP206Line = kPrefix + "P206";
const std::string kP207Line = kPrefix + "P207";
const std::string kTLine = kPrefix + "T";

}  // namespace

TEST(SongFile, TypeLinesAreTheFileBytes) {
  EXPECT_EQ(TypeLine(0), kDoremiLine);
  EXPECT_EQ(TypeLine(1), kP206Line);
  EXPECT_EQ(TypeLine(2), kP207Line);
  EXPECT_EQ(TypeLine(3), kTLine);
  EXPECT_EQ(TypeLine(0).size(), 14u);
  EXPECT_EQ(TypeLine(3).size(), 9u);
  EXPECT_EQ(TypeLine(notation::PhoneTypeCount()), "");
  EXPECT_EQ(TypeLine(-1), "");
}

TEST(SongFile, ContentIsTitleTypeLineAndText) {
  const std::string expected("abc\r\n\x83\x5E\x83\x43\x83\x76\x81\x46T\r\n", 16);
  EXPECT_EQ(SongFileContent("abc", 3, ""), expected);
  EXPECT_EQ(SongFileContent("", 1, "120"), "\r\n" + kP206Line + "\r\n120");
  // The text is written exactly as held: no line break added, none translated.
  EXPECT_EQ(SongFileContent("t", 2, "1\n2"), "t\r\n" + kP207Line + "\r\n1\n2");
}

TEST(SongFile, ContentFromFileBytesStopsAt999BytesAndAtTheFirstZero) {
  EXPECT_EQ(ContentFromFileBytes(""), "");
  EXPECT_EQ(ContentFromFileBytes("abc"), "abc");
  EXPECT_EQ(ContentFromFileBytes(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(ContentFromFileBytes(std::string(999, 'x')), std::string(999, 'x'));
  EXPECT_EQ(ContentFromFileBytes(std::string(5000, 'x')), std::string(999, 'x'));
  // A zero byte past the limit is never seen.
  EXPECT_EQ(ContentFromFileBytes(std::string(999, 'x') + std::string(1, '\0')),
            std::string(999, 'x'));
}

TEST(SongFile, TitleIsTheFirstLineLessTheByteBeforeItsLf) {
  struct Case {
    std::string content, title;
  };
  const Case cases[] = {
      {"abc\r\nrest", "abc"},
      {"abc\nrest", "ab"},  // a bare LF: the last byte of the line goes
      {"\r\nrest", ""},
      {"a\nrest", ""},
      {"\nrest", ""},
      {"no line end", ""},
      {"x\r\ny\r\n", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(TitleOf(c.content), c.title) << c.content;
}

TEST(SongFile, SplitTakesTitleTypeAndText) {
  struct Case {
    const char* what;
    std::string content;
    bool found;
    int type;
    std::string title, text;
  };
  const Case cases[] = {
      {"written file", "song\r\n" + kP206Line + "\r\n1>12030", true, 1, "song", "1>12030"},
      {"empty title", "\r\n" + kTLine + "\r\n112080", true, 3, "", "112080"},
      {"ends after CR LF", "t\r\n" + kDoremiLine + "\r\n", true, 0, "t", ""},
      {"ends after CR", "t\r\n" + kDoremiLine + "\r", true, 0, "t", ""},
      {"ends at type line", "t\r\n" + kDoremiLine, true, 0, "t", ""},
      {"bare LF after type line", "t\r\n" + kTLine + "\n112080", true, 3, "t", "12080"},
      {"bare LF after title", "title\n" + kP207Line + "\r\n1*", true, 2, "titl", "1*"},
      {"type line at offset 0", kTLine + "\r\n10", false, 0, kTLine, ""},
      {"type line at 0 and again later", kTLine + "\r\n" + kTLine + "\r\n10", false, 0,
       kTLine, ""},
      {"type line at 0, another type later", kTLine + "\r\n" + kP206Line + "\r\n120", true, 1,
       kTLine, "120"},
      {"T before P207 in the file", "t\r\n" + kTLine + "\r\n" + kP207Line + "\r\n1", true, 3,
       "t", kP207Line + "\r\n1"},
      {"P207 before T in the file", "t\r\n" + kP207Line + "\r\n" + kTLine + "\r\n10", true, 3,
       "t", "10"},
      {"P206 before Do-Re-Mi in the file",
       "t\r\n" + kP206Line + "\r\n" + kDoremiLine + "\r\nx", true, 0, "t", "x"},
      {"no type line", "title\r\njust text", false, 0, "title", ""},
      {"only a prefix", "t\r\n" + kPrefix + "X\r\n10", false, 0, "t", ""},
      {"empty content", "", false, 0, "", ""},
      // 83 83 is one character, so the type line's first byte is a second byte there.
      {"match on a second byte", "ab\r\n\x83" + kTLine + "\r\n10", false, 0, "ab", ""},
      {"match after a double-byte character", "ab\r\n\x83\x40" + kTLine + "\r\n10", true, 3,
       "ab", "10"},
      {"match after half-width katakana", "ab\r\n\xB1" + kTLine + "\r\n10", true, 3, "ab",
       "10"},
      // A first occurrence on a second byte is skipped; a later one on a boundary counts.
      {"later match on a boundary", "ab\r\n\x83" + kTLine + "\r\n" + kTLine + "\r\n10", true,
       3, "ab", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitResult r = SplitSongFileContent(c.content);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.title, c.title);
    if (c.found) {
      EXPECT_EQ(r.phoneType, c.type);
      EXPECT_EQ(r.songText, c.text);
    }
  }
}

TEST(SongFile, WriteThenReadGivesTheSameMelody) {
  const std::string texts[] = {"\x83\x68--\x83\x7E--", "1>12030", "1>1*333**0*555*", "112080"};
  ASSERT_EQ(std::size(texts), std::size_t(notation::PhoneTypeCount())) << "a text per type";
  for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
    const std::string title = "\x92\x85\x83\x81\x83\x8D title";  // 着メロ title
    const SplitResult r =
        SplitSongFileContent(ContentFromFileBytes(SongFileContent(title, type, texts[type])));
    ASSERT_TRUE(r.found) << type;
    EXPECT_EQ(r.phoneType, type);
    EXPECT_EQ(r.title, title);
    EXPECT_EQ(r.songText, texts[type]);
  }
}

TEST(SongFile, LoadReadsTheTextWithTheReaderOfItsType) {
  // Two notes in each notation; the reader's resolution comes back with them.
  struct Case {
    int type;
    std::string line, text;
    int ticksPerSixteenth;
    int firstNote;  // ド read one octave up, but for T series, which adds no octave
  };
  const Case cases[] = {
      {0, kDoremiLine, "\x83\x68--\x83\x7E--", 2, 72},  // ド--ミ--
      {1, kP206Line, "1303", 1, 72},
      {2, kP207Line, "1*3*1*", 2, 72},
      {3, kTLine, "1030", 1, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::array<NoteEvent, kEventCapacity> storage{};
    int count = 0;
    notation::ReaderSettings settings;
    settings.octave = 2;
    settings.velocity = 90;
    const LoadedMelody m = LoadSongFileContent("song\r\n" + c.line + "\r\n" + c.text,
                                               EventBuffer{storage.data(), &count}, settings);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.title, "song");
    EXPECT_EQ(m.phoneType, c.type);
    EXPECT_EQ(m.songText, c.text);
    EXPECT_EQ(m.ticksPerSixteenth, c.ticksPerSixteenth);
    // The same events the type's reader makes of the text on its own.
    std::array<NoteEvent, kEventCapacity> expected{};
    int expectedCount = 0;
    int unused = 0;
    notation::ParseSongText(c.type, c.text, EventBuffer{expected.data(), &expectedCount},
                            settings, unused);
    ASSERT_GT(expectedCount, 0);
    ASSERT_EQ(count, expectedCount);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(storage[i].note, expected[i].note) << i;
      EXPECT_EQ(storage[i].velocity, expected[i].velocity) << i;
      EXPECT_EQ(storage[i].tick, expected[i].tick) << i;
    }
    EXPECT_EQ(storage[0].note, c.firstNote);
    EXPECT_EQ(storage[0].velocity, 90);
  }
}

TEST(SongFile, LoadWithoutATypeLineLeavesThePerformance) {
  std::array<NoteEvent, kEventCapacity> storage{};
  storage[0] = NoteEvent{0x90, 60, 100, 0};
  storage[1] = NoteEvent{0x90, 60, 0, 1};
  int count = 2;
  const LoadedMelody m = LoadSongFileContent("title\r\n" + kPrefix + "X\r\n10",
                                             EventBuffer{storage.data(), &count}, {});
  EXPECT_FALSE(m.found);
  EXPECT_EQ(m.title, "title");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(storage[0].note, 60);
}

TEST(SongFile, A999ByteCutCanSplitADoubleByteCharacter) {
  // 1 + 2 + 14 + 2 header bytes, then the text: its 980th byte is file byte 999.
  std::string text(979, '-');
  text += "\x83\x68--";  // ド: lead byte at file offset 998, its second byte at 999
  const std::string file = SongFileContent("t", 0, text);
  ASSERT_GT(file.size(), 999u);
  ASSERT_EQ(static_cast<unsigned char>(file[998]), 0x83);
  const std::string content = ContentFromFileBytes(file);
  ASSERT_EQ(content.size(), 999u);
  const SplitResult r = SplitSongFileContent(content);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.songText, std::string(979, '-') + "\x83");
}

TEST(SongFile, TheTypeLineMustEndWithinWhatOpenReads) {
  // Around the edge for each type: the check says exactly when a file written with that
  // title opens again.
  for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
    const std::size_t edge = kReadLimit - 2 - TypeLine(type).size();
    for (std::size_t size = edge - 2; size <= edge + 2; ++size) {
      const std::string title(size, 'x');
      const std::string file = SongFileContent(title, type, "123");
      const SplitResult r = SplitSongFileContent(ContentFromFileBytes(file));
      EXPECT_EQ(TypeLineWithinReadLimit(title, type), size <= edge) << type << " " << size;
      EXPECT_EQ(r.found, size <= edge) << type << " " << size;
    }
  }
}

namespace {

// Every CR LF of a content as another line end.
std::string WithLineEnds(const std::string& content, const std::string& lineEnd) {
  std::string out;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content.compare(i, 2, "\r\n") == 0) {
      out += lineEnd;
      ++i;
    } else {
      out += content[i];
    }
  }
  return out;
}

// A file on disk, read back as the Open command reads it.
std::string ReadBackFromDisk(const std::string& bytes) {
  char name[] = "/tmp/kanora-songfile-XXXXXX";
  const int fd = ::mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
  const fileio::RegularFileRead read = fileio::ReadRegularFile(name, kReadLimit);
  ::unlink(name);
  EXPECT_EQ(read.status, fileio::RegularFileRead::kRead);
  return read.bytes;
}

}  // namespace

TEST(SongFile, FilesAsLinuxEditorsSaveThemReadAsKanorasOwn) {
  // 曲 ends in 0xC8: a bare LF once took it as the line's CR. The text holds a line
  // break of its own, and the file ends in one, as most editors leave it.
  const std::string title = "\x92\x85\x83\x81\x83\x8D\x8B\xC8";  // 着メロ曲
  const std::string texts[] = {"\x83\x68--\x83\x7E--\r\n\x83\x5C----\r\n", "1>12030\r\n1\r\n",
                               "1>1*333**0*\r\n555*\r\n", "11208\r\n0\r\n"};
  struct Form {
    const char* what;
    std::string (*from)(const std::string& own);
    ContentForm form;
  };
  const Form forms[] = {
      {"CR LF, CP932", [](const std::string& own) { return own; }, {}},
      {"LF", [](const std::string& own) { return WithLineEnds(own, "\n"); },
       {false, true, false, false}},
      {"CR", [](const std::string& own) { return WithLineEnds(own, "\r"); },
       {false, false, true, false}},
      {"LF and CR LF mixed",
       [](const std::string& own) {
         return WithLineEnds(own.substr(0, own.find("\r\n") + 2), "\n") +
                own.substr(own.find("\r\n") + 2);
       },
       {false, true, false, false}},
      {"UTF-8, CR LF", [](const std::string& own) { return cp932::ToUtf8(own); },
       {true, false, false, false}},
      {"UTF-8, LF", [](const std::string& own) { return WithLineEnds(cp932::ToUtf8(own), "\n"); },
       {true, true, false, false}},
      {"UTF-8 with a byte-order mark, LF",
       [](const std::string& own) {
         return "\xEF\xBB\xBF" + WithLineEnds(cp932::ToUtf8(own), "\n");
       },
       {true, true, false, false}},
      {"UTF-8 with a byte-order mark, CR LF",
       [](const std::string& own) { return "\xEF\xBB\xBF" + cp932::ToUtf8(own); },
       {true, false, false, false}},
  };
  ASSERT_EQ(std::size(texts), std::size_t(notation::PhoneTypeCount())) << "a text per type";
  for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
    const std::string own = SongFileContent(title, type, texts[type]);
    for (const Form& f : forms) {
      SCOPED_TRACE(std::string(f.what) + ", type " + std::to_string(type));
      ContentForm form;
      form.charactersReplaced = true;  // must be cleared
      const std::string content = ContentFromFileBytes(ReadBackFromDisk(f.from(own)), &form);
      EXPECT_EQ(content, own);
      EXPECT_EQ(form.utf8, f.form.utf8);
      EXPECT_EQ(form.lfLineEnds, f.form.lfLineEnds);
      EXPECT_EQ(form.crLineEnds, f.form.crLineEnds);
      EXPECT_FALSE(form.charactersReplaced);
      EXPECT_EQ(form.differs(), f.form.utf8 || f.form.lfLineEnds || f.form.crLineEnds);
      const SplitResult r = SplitSongFileContent(content);
      ASSERT_TRUE(r.found);
      EXPECT_EQ(r.title, title);
      EXPECT_EQ(r.phoneType, type);
      EXPECT_EQ(r.songText, texts[type]);
    }
  }
}

TEST(SongFile, BoundedTitleKeepsOneLineOfAtMost100BytesWholeCharacters) {
  const std::string a = "\x82\xA0";  // あ
  std::string doubleBytes;
  for (int i = 0; i < 150; ++i) doubleBytes += a;  // 300 bytes
  struct Case {
    std::string title, bounded;
  };
  const Case cases[] = {
      {"", ""},
      {"Tune", "Tune"},
      {std::string(100, 't'), std::string(100, 't')},
      {std::string(101, 't'), std::string(100, 't')},
      {doubleBytes, doubleBytes.substr(0, 100)},
      // A double-byte character that would end at byte 101 goes whole.
      {"x" + doubleBytes, "x" + doubleBytes.substr(0, 98)},
      {std::string(99, 't') + a, std::string(99, 't')},
      // Half-width katakana are one byte each.
      {std::string(120, '\xB1'), std::string(100, '\xB1')},
      {"first\r\nsecond", "first"},
      {"first\nsecond", "first"},
      {"\nsecond", ""},
  };
  for (const Case& c : cases) {
    const std::string b = BoundedTitle(c.title);
    EXPECT_EQ(b, c.bounded) << c.title;
    EXPECT_LE(b.size(), kTitleLimit);
    // The bound never leaves a lead byte without the byte after it.
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (cp932::IsLeadByte(static_cast<unsigned char>(b[i]))) {
        EXPECT_LT(++i, b.size()) << c.title;
      }
    }
  }
}

TEST(SongFile, Utf8IsTakenOnlyForAUtf8TypeLine) {
  struct Case {
    const char* what;
    std::string bytes, content;
    bool utf8, replaced;
  };
  const std::string utf8TLine = "\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x97\xEF\xBC\x9AT";
  const Case cases[] = {
      // UTF-8 in the title alone is no UTF-8 file: the bytes stay as they are.
      {"UTF-8 title, CP932 type line", "\xE6\x9B\xB2\r\n" + kTLine + "\r\n10",
       "\xE6\x9B\xB2\r\n" + kTLine + "\r\n10", false, false},
      {"a byte-order mark without a UTF-8 type line", "\xEF\xBB\xBFt\r\n" + kTLine + "\r\n10",
       "\xEF\xBB\xBFt\r\n" + kTLine + "\r\n10", false, false},
      {"a title CP932 cannot hold", "caf\xC3\xA9 \xF0\x9F\x8E\xB5\n" + utf8TLine + "\n10",
       "caf? ?\r\n" + kTLine + "\r\n10", true, true},
      // Only the type line's own bytes decide: the prefix alone is not enough.
      {"only the prefix in UTF-8", "t\n\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x97\xEF\xBC\x9AX\n",
       "t\r\n\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x97\xEF\xBC\x9AX\r\n", false, false},
  };
  for (const Case& c : cases) {
    ContentForm form;
    EXPECT_EQ(ContentFromFileBytes(c.bytes, &form), c.content) << c.what;
    EXPECT_EQ(form.utf8, c.utf8) << c.what;
    EXPECT_EQ(form.charactersReplaced, c.replaced) << c.what;
  }
}

TEST(SongFile, TheReadLimitCountsTheFilesOwnBytes) {
  // 999 bytes of an LF file are read, then its line ends made CR LF: the content grows
  // past the limit, and nothing of the 999 bytes is lost.
  ContentForm form;
  const std::string lfFile = "t\n" + kP206Line + "\n" + std::string(990, '1');
  EXPECT_EQ(ContentFromFileBytes(lfFile, &form),
            "t\r\n" + kP206Line + "\r\n" + std::string(999 - 15, '1'));
  // A UTF-8 character the limit cuts in two is left out, not replaced.
  const std::string utf8Head = "t\n" + cp932::ToUtf8(kP206Line) + "\n";
  ASSERT_EQ(utf8Head.size(), 19u);
  const std::string utf8File = utf8Head + std::string(978, '2') + "\xE3\x83\x89\xE3\x83\x89";
  EXPECT_EQ(ContentFromFileBytes(utf8File, &form),
            "t\r\n" + kP206Line + "\r\n" + std::string(978, '2'));
  EXPECT_TRUE(form.utf8);
  EXPECT_FALSE(form.charactersReplaced);
}
