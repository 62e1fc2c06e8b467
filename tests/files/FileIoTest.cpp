// Reading the start of a regular file and replacing a file's content, on real files,
// folders, links and a FIFO, as root and as an unprivileged user.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "files/RegularFile.h"
#include "files/ReplaceFile.h"

namespace {

using testsupport::ReadAll;
using testsupport::TempFolder;
using testsupport::WriteAll;

unsigned Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int FailWith(int error) {
  errno = error;
  return -1;
}


}  // namespace

TEST(ReadRegularFile, ReadsTheStartAndTellsTheWholeLength) {
  TempFolder f;
  WriteAll(f / "a.txt", std::string(1500, 'x'));
  const fileio::RegularFileRead cut = fileio::ReadRegularFile(f / "a.txt", 999);
  EXPECT_EQ(cut.status, fileio::RegularFileRead::kRead);
  EXPECT_EQ(cut.bytes, std::string(999, 'x'));
  EXPECT_EQ(cut.size, 1500u);
  WriteAll(f / "b.txt", "short");
  EXPECT_EQ(fileio::ReadRegularFile(f / "b.txt", 999).bytes, "short");
  EXPECT_EQ(fileio::ReadRegularFile(f / "b.txt", 0).status, fileio::RegularFileRead::kRead);
}

TEST(ReadRegularFile, RefusesAnythingElseWithoutOpeningIt) {
  TempFolder f;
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
  TempFolder f;
  EXPECT_EQ(fileio::ReplaceFile(f / "new.txt", "fresh"), 0);
  EXPECT_EQ(ReadAll(f / "new.txt"), "fresh");

  WriteAll(f / "old.txt", "old content, longer than the new");
  ASSERT_EQ(::chmod((f / "old.txt").c_str(), 0640), 0);
  EXPECT_EQ(fileio::ReplaceFile(f / "old.txt", std::string("a\0b", 3)), 0);
  EXPECT_EQ(ReadAll(f / "old.txt"), std::string("a\0b", 3));
  EXPECT_EQ(Mode(f / "old.txt"), 0640u);

  // Through a link the file it names is replaced; the link stays a link.
  ASSERT_EQ(::symlink((f / "old.txt").c_str(), (f / "link.txt").c_str()), 0);
  EXPECT_EQ(fileio::ReplaceFile(f / "link.txt", "via link"), 0);
  EXPECT_EQ(ReadAll(f / "old.txt"), "via link");
  struct stat st {};
  ASSERT_EQ(::lstat((f / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  std::vector<std::string> entries = f.Entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"link.txt", "new.txt", "old.txt"}));
}

TEST(ReplaceFile, AFailingStepKeepsTheOldFileAndLeavesNothingBehind) {
  TempFolder f;
  WriteAll(f / "song.txt", "old");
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
    EXPECT_EQ(ReadAll(f / "song.txt"), "old");
    EXPECT_EQ(f.Entries(), std::vector<std::string>{"song.txt"});
  }
  // A folder that cannot hold the new file: under a regular file's name.
  EXPECT_EQ(fileio::ReplaceFile(f / "song.txt/inner.txt", "x"), ENOTDIR);
  EXPECT_EQ(fileio::ReplaceFile(f / "missing/inner.txt", "x"), ENOENT);
  EXPECT_EQ(f.Entries(), std::vector<std::string>{"song.txt"});
}

namespace {

constexpr uid_t kOtherUser = 4321;
constexpr gid_t kOtherGroup = 4322;
// The unprivileged user the refusals are tried as.
constexpr uid_t kNobody = 65534;

bool IsRoot() { return ::geteuid() == 0; }

// Writes that follow a script, for a file written in place: the first (the copy of the
// old content) goes through; the second puts down the first byte of the new content,
// and the third finds the disk full. Those after it, which put the old content back,
// go through only when `g_restoreWorks` says so.
int g_writes = 0;
bool g_restoreWorks = true;
ssize_t ScriptedWrite(int fd, const void* data, std::size_t size) {
  switch (++g_writes) {
    case 1: return ::write(fd, data, size);
    case 2: return ::write(fd, data, 1);
    case 3: errno = ENOSPC; return -1;
    default:
      if (g_restoreWorks) return ::write(fd, data, size);
      errno = ENOSPC;
      return -1;
  }
}

// A sync that kills its own process at the `g_killAtSync`th call: a save cut off by a
// kill, a crash or a logout, at the moment its data is on the way to the disk.
int g_syncs = 0;
int g_killAtSync = 0;
int KillingFsync(int fd) {
  if (++g_syncs == g_killAtSync) ::kill(::getpid(), SIGKILL);
  return ::fsync(fd);
}

// What a replace run in another process reported.
struct Outcome {
  int error = -1;
  int refusal = -1;
};

// Replaces `path` in a child process that first becomes the unprivileged user nobody,
// with `temporary` as its temporary folder. Nothing when the child could not drop
// root's privileges.
std::optional<Outcome> ReplaceAsNobody(const std::string& path, const std::string& content,
                                       const std::string& temporary) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    Outcome outcome;
    if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
        ::setresuid(kNobody, kNobody, kNobody) == 0) {
      ::setenv("TMPDIR", temporary.c_str(), 1);
      fileio::ReplaceProblem problem;
      outcome.error = fileio::ReplaceFile(path, content, &problem);
      outcome.refusal = problem.refusal;
    }
    (void)!::write(channel[1], &outcome, sizeof outcome);
    ::_exit(0);
  }
  ::close(channel[1]);
  Outcome outcome;
  const bool told = child > 0 && ::read(channel[0], &outcome, sizeof outcome) == sizeof outcome;
  ::close(channel[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  if (!told || outcome.refusal < 0) return std::nullopt;
  return outcome;
}

}  // namespace

TEST(ReplaceFile, KeepsTheModeOwnerAndGroupOfTheFileItReplaces) {
  if (!IsRoot()) GTEST_SKIP() << "giving a file to another user needs root";
  const struct {
    const char* name;
    uid_t user;
    gid_t group;
    unsigned mode;
  } cases[] = {
      {"another user's file", kOtherUser, kOtherGroup, 0640},
      // Giving a file its owner clears these bits: they come back afterwards.
      {"set-group-ID and sticky bits", kOtherUser, kOtherGroup, 03750},
      // Root may write a file without write permission, and it stays read-only.
      {"read-only file", 0, kOtherGroup, 0444},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder f;
    WriteAll(f / "song.txt", "old");
    ASSERT_EQ(::chown((f / "song.txt").c_str(), c.user, c.group), 0);
    ASSERT_EQ(::chmod((f / "song.txt").c_str(), c.mode), 0);
    EXPECT_EQ(fileio::ReplaceFile(f / "song.txt", "new content"), 0);
    EXPECT_EQ(ReadAll(f / "song.txt"), "new content");
    const struct stat st = Stat(f / "song.txt");
    EXPECT_EQ(st.st_uid, c.user);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(f.Entries(), std::vector<std::string>{"song.txt"});
  }
}

TEST(ReplaceFile, EveryNameOfTheFileShowsTheNewContent) {
  const struct {
    const char* name;
    std::function<void(const TempFolder&)> make;
    std::string save;                  // the name saved to
    std::vector<std::string> reads;    // names that read the new content
    std::vector<std::string> links;    // names that must stay symbolic links
    std::vector<std::string> entries;  // the folder afterwards
  } cases[] = {
      {"a chain of links",
       [](const TempFolder& f) {
         WriteAll(f / "song.txt", "old");
         ::symlink("song.txt", (f / "link1").c_str());
         ::symlink((f / "link1").c_str(), (f / "link2").c_str());
       },
       "link2", {"song.txt"}, {"link1", "link2"}, {"link1", "link2", "song.txt"}},
      {"a dangling link",
       [](const TempFolder& f) { ::symlink("made.txt", (f / "link.txt").c_str()); },
       "link.txt", {"made.txt"}, {"link.txt"}, {"link.txt", "made.txt"}},
      {"a dangling link in a folder, to the folder above",
       [](const TempFolder& f) {
         ::mkdir((f / "sub").c_str(), 0755);
         ::symlink("../made.txt", (f / "sub/link.txt").c_str());
       },
       "sub/link.txt", {"made.txt"}, {"sub/link.txt"}, {"made.txt", "sub"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder f;
    c.make(f);
    EXPECT_EQ(fileio::ReplaceFile(f / c.save, "new content"), 0);
    for (const std::string& name : c.reads) EXPECT_EQ(ReadAll(f / name), "new content") << name;
    for (const std::string& name : c.links) EXPECT_TRUE(IsLink(f / name)) << name;
    EXPECT_EQ(f.Entries(), c.entries);
  }

  // Hard links stay one file, which holds the new content under every name.
  TempFolder f;
  WriteAll(f / "song.txt", "old content, longer than the new");
  ASSERT_EQ(::link((f / "song.txt").c_str(), (f / "other.txt").c_str()), 0);
  const ino_t inode = Stat(f / "song.txt").st_ino;
  EXPECT_EQ(fileio::ReplaceFile(f / "other.txt", "new"), 0);
  EXPECT_EQ(Stat(f / "song.txt").st_ino, inode);
  EXPECT_EQ(Stat(f / "other.txt").st_ino, inode);
  EXPECT_EQ(ReadAll(f / "song.txt"), "new");

  // Links that name each other name no file.
  ASSERT_EQ(::symlink("b", (f / "a").c_str()), 0);
  ASSERT_EQ(::symlink("a", (f / "b").c_str()), 0);
  EXPECT_EQ(fileio::ReplaceFile(f / "a", "x"), ELOOP);
  EXPECT_EQ(f.Entries(), (std::vector<std::string>{"a", "b", "other.txt", "song.txt"}));
}

TEST(ReplaceFile, RefusesWhatIsNoRegularFileAndTouchesNothing) {
  TempFolder f;
  ASSERT_EQ(::mkdir((f / "folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((f / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("folder", (f / "link").c_str()), 0);
  const struct {
    const char* name;
    int error;
    bool (*is)(unsigned);
  } cases[] = {{"folder", EISDIR, [](unsigned m) { return S_ISDIR(m); }},
               {"pipe", EINVAL, [](unsigned m) { return S_ISFIFO(m); }},
               {"link", EISDIR, [](unsigned m) { return S_ISDIR(m); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fileio::ReplaceProblem problem;
    // A FIFO with no reader would block an open for writing: this returns at once.
    EXPECT_EQ(fileio::ReplaceFile(f / c.name, "x", &problem), c.error);
    EXPECT_EQ(problem.refusal, fileio::ReplaceProblem::kNotRegular);
    EXPECT_TRUE(c.is(problem.mode));
  }
  EXPECT_EQ(f.Entries(), (std::vector<std::string>{"folder", "link", "pipe"}));
  EXPECT_TRUE(f.Entries("folder").empty());
}

TEST(ReplaceFile, AFileWrittenInPlaceGetsItsOldContentBackWhenTheWriteFails) {
  fileio::ReplaceSteps steps = fileio::SystemReplaceSteps();
  steps.write = ScriptedWrite;
  const struct {
    const char* name;
    bool restoreWorks;
    std::vector<std::string> entries;
  } cases[] = {
      {"the old content goes back", true, {"other.txt", "song.txt"}},
      // Nothing is lost: the copy stays, and the caller learns its name.
      {"the old content cannot go back", false, {"other.txt", "song.txt", "song.txt~"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder f;
    WriteAll(f / "song.txt", "old content");
    ASSERT_EQ(::link((f / "song.txt").c_str(), (f / "other.txt").c_str()), 0);
    g_writes = 0;
    g_restoreWorks = c.restoreWorks;
    fileio::ReplaceProblem problem;
    {
      fileio::ScopedReplaceSteps failing(steps);
      EXPECT_EQ(fileio::ReplaceFile(f / "song.txt", "new content", &problem), ENOSPC);
    }
    EXPECT_EQ(f.Entries(), c.entries);
    EXPECT_EQ(Stat(f / "song.txt").st_nlink, 2u);
    if (c.restoreWorks) {
      EXPECT_EQ(ReadAll(f / "other.txt"), "old content");
      EXPECT_EQ(problem.keptCopy, "");
    } else {
      EXPECT_EQ(problem.keptCopy, f / "song.txt~");
      EXPECT_EQ(ReadAll(f / "song.txt~"), "old content");
    }
  }
}

TEST(ReplaceFile, AKilledSaveLeavesTheOldContentWholeAndNoTemporaryFile) {
  {
    TempFolder probe;
    const int fd = ::open(probe.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
    ::close(fd);
  }
  fileio::ReplaceSteps steps = fileio::SystemReplaceSteps();
  steps.fsync = KillingFsync;
  const struct {
    const char* name;
    bool hardLinked;
    int killAtSync;
    std::vector<std::string> entries;
    std::string holdsOld;  // the name that holds the old content afterwards
  } cases[] = {
      {"the new file is being synced", false, 1, {"song.txt"}, "song.txt"},
      {"the copy is being synced", true, 1, {"other.txt", "song.txt"}, "song.txt"},
      // Killed while the file is written in place: its copy is whole beside it.
      {"the file written in place is being synced", true, 2,
       {"other.txt", "song.txt", "song.txt~"}, "song.txt~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder f;
    WriteAll(f / "song.txt", "old content");
    if (c.hardLinked) {
      ASSERT_EQ(::link((f / "song.txt").c_str(), (f / "other.txt").c_str()), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
      g_syncs = 0;
      g_killAtSync = c.killAtSync;
      fileio::ScopedReplaceSteps killing(steps);
      fileio::ReplaceFile(f / "song.txt", "new content");
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(f.Entries(), c.entries);
    EXPECT_EQ(ReadAll(f / c.holdsOld), "old content");
  }
}

TEST(ReplaceFile, AnUnprivilegedUserMayReplaceOnlyWhatItMayWrite) {
  if (!IsRoot()) GTEST_SKIP() << "giving files to other users needs root";
  TempFolder f;
  ASSERT_EQ(::chmod(f.path().c_str(), 0755), 0);
  auto folder = [&](const char* name, unsigned mode, uid_t owner) {
    ASSERT_EQ(::mkdir((f / name).c_str(), 0700), 0);
    ASSERT_EQ(::chown((f / name).c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod((f / name).c_str(), mode), 0);
  };
  folder("own", 0755, kNobody);
  folder("sticky", 01777, 0);  // shared, as /tmp is
  folder("shared", 0777, 0);
  folder("closed", 0755, 0);   // takes no new file from the user
  folder("tmp", 0700, kNobody);
  const struct {
    const char* path;
    uid_t owner;
    unsigned mode;
    bool written;
  } cases[] = {
      {"own/read-only.txt", kNobody, 0444, false},
      {"sticky/theirs.txt", kOtherUser, 0644, false},
      {"shared/theirs.txt", kOtherUser, 0644, false},
      // Files of another user that the user may write are written in place: they keep
      // their owner, and the copy goes beside them or, where it cannot, to the
      // temporary folder.
      {"sticky/open.txt", kOtherUser, 0666, true},
      {"closed/open.txt", kOtherUser, 0666, true},
  };
  for (const auto& c : cases) {
    WriteAll(f / c.path, "old");
    ASSERT_EQ(::chown((f / c.path).c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod((f / c.path).c_str(), c.mode), 0);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const struct stat before = Stat(f / c.path);
    const std::string folderName = std::string(c.path).substr(0, std::string(c.path).find('/'));
    const std::vector<std::string> entries = f.Entries(folderName);
    const std::optional<Outcome> outcome = ReplaceAsNobody(f / c.path, "new", f / "tmp");
    if (!outcome) GTEST_SKIP() << "root cannot become the user nobody (" << kNobody << ") here";
    if (c.written) {
      EXPECT_EQ(outcome->error, 0);
      EXPECT_EQ(ReadAll(f / c.path), "new");
    } else {
      EXPECT_EQ(outcome->error, EACCES);
      EXPECT_EQ(outcome->refusal, fileio::ReplaceProblem::kNotWritable);
      EXPECT_EQ(ReadAll(f / c.path), "old");
    }
    const struct stat after = Stat(f / c.path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.owner);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(f.Entries(folderName), entries);
    EXPECT_TRUE(f.Entries("tmp").empty());
  }
}
