// Reading the start of a regular file and replacing a file's content, on real files,
// folders, links and a FIFO.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/RegularFile.h"
#include "files/ReplaceFile.h"

namespace {

// A fresh folder, removed with everything in it.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/kanora-fileio-XXXXXX";
    m_path = ::mkdtemp(name);
  }
  ~Folder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(m_path.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      ::closedir(d);
    }
    return names;
  }

 private:
  std::string m_path;
};

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

int FailWith(int error) {
  errno = error;
  return -1;
}


}  // namespace

TEST(ReadRegularFile, ReadsTheStartAndTellsTheWholeLength) {
  Folder f;
  Write(f / "a.txt", std::string(1500, 'x'));
  const fileio::RegularFileRead cut = fileio::ReadRegularFile(f / "a.txt", 999);
  EXPECT_EQ(cut.status, fileio::RegularFileRead::kRead);
  EXPECT_EQ(cut.bytes, std::string(999, 'x'));
  EXPECT_EQ(cut.size, 1500u);
  Write(f / "b.txt", "short");
  EXPECT_EQ(fileio::ReadRegularFile(f / "b.txt", 999).bytes, "short");
  EXPECT_EQ(fileio::ReadRegularFile(f / "b.txt", 0).status, fileio::RegularFileRead::kRead);
}

TEST(ReadRegularFile, RefusesAnythingElseWithoutOpeningIt) {
  Folder f;
  ASSERT_EQ(::mkfifo((f / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((f / "folder").c_str(), 0700), 0);
  const struct {
    std::string path;
    bool (*is)(unsigned);
  } cases[] = {{f / "pipe", [](unsigned m) { return S_ISFIFO(m); }},
               {f / "folder", [](unsigned m) { return S_ISDIR(m); }},
               {"/dev/null", [](unsigned m) { return S_ISCHR(m); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A FIFO with no writer would block an open for reading: this returns at once.
    const fileio::RegularFileRead r = fileio::ReadRegularFile(c.path, 999);
    EXPECT_EQ(r.status, fileio::RegularFileRead::kNotRegular);
    EXPECT_TRUE(c.is(r.mode));
    EXPECT_TRUE(r.bytes.empty());
  }
  const fileio::RegularFileRead missing = fileio::ReadRegularFile(f / "gone", 999);
  EXPECT_EQ(missing.status, fileio::RegularFileRead::kCannotOpen);
  EXPECT_EQ(missing.error, ENOENT);
}

TEST(ReplaceFile, WritesTheContentKeepingPermissionsAndLinks) {
  Folder f;
  EXPECT_EQ(fileio::ReplaceFile(f / "new.txt", "fresh"), 0);
  EXPECT_EQ(Read(f / "new.txt"), "fresh");

  Write(f / "old.txt", "old content, longer than the new");
  ASSERT_EQ(::chmod((f / "old.txt").c_str(), 0640), 0);
  EXPECT_EQ(fileio::ReplaceFile(f / "old.txt", std::string("a\0b", 3)), 0);
  EXPECT_EQ(Read(f / "old.txt"), std::string("a\0b", 3));
  EXPECT_EQ(Mode(f / "old.txt"), 0640u);

  // Through a link the file it names is replaced; the link stays a link.
  ASSERT_EQ(::symlink((f / "old.txt").c_str(), (f / "link.txt").c_str()), 0);
  EXPECT_EQ(fileio::ReplaceFile(f / "link.txt", "via link"), 0);
  EXPECT_EQ(Read(f / "old.txt"), "via link");
  struct stat st {};
  ASSERT_EQ(::lstat((f / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  std::vector<std::string> entries = f.Entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"link.txt", "new.txt", "old.txt"}));
}

TEST(ReplaceFile, AFailingStepKeepsTheOldFileAndLeavesNothingBehind) {
  Folder f;
  Write(f / "song.txt", "old");
  fileio::ReplaceSteps syncFails = fileio::SystemReplaceSteps();
  syncFails.fsync = [](int) { return FailWith(EIO); };
  fileio::ReplaceSteps closeFails = fileio::SystemReplaceSteps();
  closeFails.close = [](int fd) {
    ::close(fd);
    return FailWith(EDQUOT);
  };
  fileio::ReplaceSteps renameFails = fileio::SystemReplaceSteps();
  renameFails.rename = [](const char*, const char*) { return FailWith(EXDEV); };
  const struct {
    const char* name;
    fileio::ReplaceSteps steps;
    int error;
  } cases[] = {{"fsync", syncFails, EIO}, {"close", closeFails, EDQUOT}, {"rename", renameFails, EXDEV}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fileio::ScopedReplaceSteps failing(c.steps);
    EXPECT_EQ(fileio::ReplaceFile(f / "song.txt", "new content"), c.error);
    EXPECT_EQ(Read(f / "song.txt"), "old");
    EXPECT_EQ(f.Entries(), std::vector<std::string>{"song.txt"});
  }
  // A folder that cannot hold the new file: under a regular file's name.
  EXPECT_EQ(fileio::ReplaceFile(f / "song.txt/inner.txt", "x"), ENOTDIR);
  EXPECT_EQ(fileio::ReplaceFile(f / "missing/inner.txt", "x"), ENOENT);
  EXPECT_EQ(f.Entries(), std::vector<std::string>{"song.txt"});
}
