// The undo step of the melody on its own: a snapshot taken from the view's fields and
// put back, and the one step kept, handed out and swapped.
#include <gtest/gtest.h>

#include "files/SongFile.h"
#include "melody/MelodyUndo.h"

static bool operator==(const NoteEvent& a, const NoteEvent& b) {
  return a.status == b.status && a.note == b.note && a.velocity == b.velocity && a.tick == b.tick;
}

namespace {

// The fields of a view, owned here.
struct Fields {
  std::string text, title, path;
  std::vector<NoteEvent> storage = std::vector<NoteEvent>(kEventCapacity);
  int count = 0, ticksPerSixteenth = 1, phoneType = 0, modified = 0;
  MelodyFields ref() {
    return {text, title, EventBuffer{storage.data(), &count}, ticksPerSixteenth, phoneType,
            modified, path};
  }
  std::vector<NoteEvent> events() const {
    return {storage.begin(), storage.begin() + count};
  }
};

TEST(MelodySnapshot, PutsBackEveryFieldAsItWasTaken) {
  Fields f;
  f.text = "\x83\x68--";
  f.title = "title";
  f.path = "/songs/a.txt";
  f.storage[0] = {0x90, 60, 100, 0};
  f.storage[1] = {0x90, 60, 0, 1};
  f.count = 2;
  f.ticksPerSixteenth = 2;
  f.phoneType = 2;
  f.modified = 1;
  const MelodySnapshot s = TakeMelodySnapshot(f.ref(), "Kanora - [a.txt]");
  EXPECT_EQ(s.caption, "Kanora - [a.txt]");
  const std::vector<NoteEvent> events = f.events();

  // Everything changes; a longer buffer leaves events behind the old count.
  f.text = "other";
  f.title.clear();
  f.path.clear();
  for (int i = 0; i < 6; ++i) f.storage[std::size_t(i)] = {0x90, 72, 100, std::uint16_t(i)};
  f.count = 6;
  f.ticksPerSixteenth = 1;
  f.phoneType = 3;
  f.modified = 0;

  MelodyFields into = f.ref();
  RestoreMelodySnapshot(s, into);
  EXPECT_EQ(f.text, "\x83\x68--");
  EXPECT_EQ(f.title, "title");
  EXPECT_EQ(f.path, "/songs/a.txt");
  EXPECT_EQ(f.events(), events);
  EXPECT_EQ(f.ticksPerSixteenth, 2);
  EXPECT_EQ(f.phoneType, 2);
  EXPECT_EQ(f.modified, 1);
}

TEST(MelodySnapshot, AMissingBufferKeepsNoEvents) {
  Fields f;
  f.count = 4;  // a count without storage holds nothing
  MelodyFields none{f.text, f.title, EventBuffer{nullptr, &f.count}, f.ticksPerSixteenth,
                    f.phoneType, f.modified, f.path};
  EXPECT_TRUE(TakeMelodySnapshot(none, "").events.empty());
  MelodySnapshot s;
  s.events.assign(3, NoteEvent{0x90, 60, 100, 0});
  RestoreMelodySnapshot(s, none);
  EXPECT_EQ(f.count, 0);
}

TEST(MelodyUndo, KeepsOneStepAndSwapsItWithTheMelodyOfTheMoment) {
  auto titled = [](const char* title) {
    MelodySnapshot s;
    s.title = title;
    return s;
  };
  MelodyUndo undo;
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_FALSE(undo.Swap(titled("now")).has_value()) << "nothing to undo";
  EXPECT_FALSE(undo.CanUndo()) << "and the melody of the moment is not kept";

  undo.Record(titled("first"));
  undo.Record(titled("second"));  // one level: the older step goes
  std::optional<MelodySnapshot> step = undo.Swap(titled("after"));
  ASSERT_TRUE(step);
  EXPECT_EQ(step->title, "second");
  // Undoing the undo brings the change back, and so on.
  step = undo.Swap(titled("second"));
  ASSERT_TRUE(step);
  EXPECT_EQ(step->title, "after");
  EXPECT_TRUE(undo.CanUndo());
}

TEST(KnownFiles, AMelodyPutBackIsChangedExactlyWhenItDiffersFromItsFile) {
  auto melody = [](const char* path, const char* title, int type, const char* text, int modified) {
    MelodySnapshot s;
    s.pathName = path;
    s.title = title;
    s.phoneType = type;
    s.text = text;
    s.modified = modified;
    return s;
  };
  KnownFiles files;
  files.Remember("/a.txt", songfile::SongFileContent("a", 3, "123"), "");
  files.Remember("/b.txt", songfile::SongFileContent("b", 1, "456"), "/a.txt");
  struct Case {
    MelodySnapshot melody;
    int modified;
  } cases[] = {
      {melody("/a.txt", "a", 3, "123", 1), 0},  // as the file holds it
      {melody("/a.txt", "a", 3, "1234", 0), 1},
      {melody("/a.txt", "A", 3, "123", 0), 1},
      {melody("/a.txt", "a", 0, "123", 0), 1},  // another type line
      {melody("/b.txt", "b", 1, "456", 1), 0},
      // No file, or one never read or written: the flag it was taken with.
      {melody("", "a", 3, "123", 1), 1},
      {melody("", "a", 3, "123", 0), 0},
      {melody("/c.txt", "a", 3, "123", 1), 1},
      {melody("/c.txt", "a", 3, "123", 0), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ModifiedAgainstFile(c.melody, files), c.modified)
        << c.melody.pathName << " " << c.melody.title << " " << c.melody.text;

  // A later write is what counts; files undo can no longer reach are let go.
  files.Remember("/a.txt", songfile::SongFileContent("a", 3, "789"), "");
  EXPECT_EQ(ModifiedAgainstFile(melody("/a.txt", "a", 3, "123", 0), files), 1);
  EXPECT_EQ(ModifiedAgainstFile(melody("/a.txt", "a", 3, "789", 1), files), 0);
  EXPECT_FALSE(files.Holds("/b.txt", songfile::SongFileContent("b", 1, "456")).has_value());
}

}  // namespace
