// The melody's rules on its own, without the view: a type chosen renders the events,
// an edited text is read back, a file's content is loaded and made, the changed flag
// follows the operations, and a snapshot puts everything back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/SongFile.h"
#include "melody/Melody.h"
#include "notation/Notation.h"
#include "notation/PhoneTypes.h"

namespace {

using Events = std::vector<std::array<int, 4>>;  // status, note, velocity, tick

Events EventsOf(const Melody& m) {
  Events out;
  for (int i = 0; i < m.EventCount(); ++i) {
    const NoteEvent& e = m.m_pEvents[i];
    out.push_back({e.status, e.note, e.velocity, e.tick});
  }
  return out;
}

// Three notes, a sixteenth apart at two ticks a sixteenth, the last one longer.
void Record(Melody& m) {
  ASSERT_TRUE(m.ObtainEvents());
  m.events().clear();
  std::uint32_t tick = 0;
  for (std::uint8_t note : {60, 64, 67}) {
    AppendEvent(m.events(), 0x90, note, 100, tick);
    AppendEvent(m.events(), 0x90, note, 0, tick + 1);
    tick += 2;
  }
  m.m_nTicksPerSixteenth = 2;
}

const std::string kTitle = "\x92\x85\x83\x81\x83\x8D";  // 着メロ
const NoteEvent kOneNote[2] = {{0x90, 60, 100, 0}, {0x90, 60, 0, 1}};

TEST(Melody, ChoosingATypeRendersTheSameEventsInItsNotation) {
  for (const notation::PhoneTypeInfo& row : notation::PhoneTypes()) {
    SCOPED_TRACE(row.word);
    for (int before : {1, 2}) {  // the resolution the melody had
      Melody m;
      Record(m);
      m.m_nTicksPerSixteenth = before;
      m.m_strSongTitle = kTitle;
      const Events recorded = EventsOf(m);
      ASSERT_TRUE(m.SetPhoneType(row.type));
      EXPECT_EQ(m.m_nPhoneType, row.type);
      const int ticks = row.ticksPerSixteenth.value_or(before);
      EXPECT_EQ(m.m_nTicksPerSixteenth, ticks);
      EXPECT_EQ(m.m_strSongText, row.render(m.m_pEvents, 6, ticks));
      EXPECT_FALSE(m.m_strSongText.empty());
      // The events, the title and the changed flag are not the command's to change.
      EXPECT_EQ(EventsOf(m), recorded);
      EXPECT_EQ(m.m_strSongTitle, kTitle);
      EXPECT_EQ(m.m_bModified, 0);
    }
  }
  // A value that names no type changes nothing; neither the text nor the resolution.
  for (int type : {-1, notation::PhoneTypeCount()}) {
    Melody m;
    Record(m);
    m.m_strSongText = "kept";
    EXPECT_FALSE(m.SetPhoneType(type));
    EXPECT_EQ(m.m_nPhoneType, 0);
    EXPECT_EQ(m.m_nTicksPerSixteenth, 2);
    EXPECT_EQ(m.m_strSongText, "kept");
    m.m_nPhoneType = type;  // as a stored setting might hold it
    EXPECT_FALSE(m.RenderSongText());
    EXPECT_EQ(m.m_strSongText, "kept");
  }
  // Without a buffer there is nothing to render: every type writes an empty text.
  Melody none;
  none.m_strSongText = "old";
  ASSERT_TRUE(none.SetPhoneType(notation::kP207));
  EXPECT_EQ(none.m_strSongText, "");
  EXPECT_EQ(none.EventCount(), 0);
}

TEST(Melody, AnEditedTextIsReadInTheCurrentTypeWithTheViewsOctaveAndVelocity) {
  // The events each type's own reader makes of its rendering of the recorded notes.
  for (const notation::PhoneTypeInfo& row : notation::PhoneTypes()) {
    SCOPED_TRACE(row.word);
    Melody rendered;
    Record(rendered);
    rendered.SetPhoneType(row.type);

    Melody m;
    ASSERT_TRUE(m.ObtainEvents());
    m.m_nPhoneType = row.type;
    notation::ReaderSettings settings;
    settings.octave = 2;
    settings.velocity = 77;
    m.TakeEdit(rendered.m_strSongText, kTitle, settings);
    EXPECT_EQ(m.m_strSongText, rendered.m_strSongText);
    EXPECT_EQ(m.m_strSongTitle, kTitle);
    EXPECT_EQ(m.m_bModified, 1);
    ASSERT_GE(m.EventCount(), 4) << "at least two of the three notes come back";
    EXPECT_EQ(m.m_pEvents[0].velocity, 77);
    EXPECT_EQ(m.m_pEvents[1].velocity, 0);
    // One octave up, but in T series, whose reader adds no octave.
    EXPECT_EQ(m.m_pEvents[0].note, row.type == notation::kTSeries ? 60 : 72);

    int ticks = 0;
    std::vector<NoteEvent> expected(kEventCapacity);
    int expectedCount = 0;
    notation::ParseSongText(row.type, rendered.m_strSongText,
                            EventBuffer{expected.data(), &expectedCount}, settings, ticks);
    EXPECT_EQ(m.m_nTicksPerSixteenth, ticks);
    EXPECT_EQ(m.EventCount(), expectedCount);
  }
  // An emptied text empties the melody.
  Melody m;
  Record(m);
  m.TakeEdit("", "", {});
  EXPECT_EQ(m.EventCount(), 0);
  EXPECT_EQ(m.m_bModified, 1);
}

TEST(Melody, SavedContentLoadsBackAsTheSameMelody) {
  for (const notation::PhoneTypeInfo& row : notation::PhoneTypes()) {
    SCOPED_TRACE(row.word);
    Melody saved;
    Record(saved);
    saved.m_strSongTitle = kTitle;
    saved.SetPhoneType(row.type);
    const std::string content = saved.SaveContent();
    EXPECT_EQ(content, songfile::SongFileContent(kTitle, row.type, saved.m_strSongText));
    EXPECT_TRUE(saved.SaveContentReadable());

    Melody loaded;
    ASSERT_TRUE(loaded.ObtainEvents());
    loaded.m_strPathName = "/songs/a.txt";
    loaded.m_bModified = 1;
    ASSERT_TRUE(loaded.LoadContent(songfile::ContentFromFileBytes(content), {}));
    EXPECT_EQ(loaded.m_strSongTitle, kTitle);
    EXPECT_EQ(loaded.m_nPhoneType, row.type);
    EXPECT_EQ(loaded.m_strSongText, saved.m_strSongText);
    EXPECT_EQ(loaded.SaveContent(), content) << "saved again, the file is the same";
    // The events are those the type's reader makes of the text.
    Melody parsed;
    ASSERT_TRUE(parsed.ObtainEvents());
    parsed.m_nPhoneType = row.type;
    parsed.ParseSongText(saved.m_strSongText, {});
    EXPECT_EQ(EventsOf(loaded), EventsOf(parsed));
    EXPECT_EQ(loaded.m_nTicksPerSixteenth, parsed.m_nTicksPerSixteenth);
    // The file and the flag are the caller's to set.
    EXPECT_EQ(loaded.m_strPathName, "/songs/a.txt");
    EXPECT_EQ(loaded.m_bModified, 1);
  }
}

TEST(Melody, ContentWithoutATypeLineChangesNothing) {
  Melody m;
  Record(m);
  m.SetPhoneType(notation::kTSeries);
  m.m_strSongTitle = kTitle;
  const Events events = EventsOf(m);
  const std::string text = m.m_strSongText;
  EXPECT_FALSE(m.LoadContent("title\r\nno type line\r\n1030", {}));
  EXPECT_EQ(m.m_strSongTitle, kTitle);
  EXPECT_EQ(m.m_strSongText, text);
  EXPECT_EQ(m.m_nPhoneType, notation::kTSeries);
  EXPECT_EQ(EventsOf(m), events);

  // A title that pushes the type line past what Open reads is not saved.
  m.m_strSongTitle.assign(songfile::kReadLimit, 'a');
  EXPECT_FALSE(m.SaveContentReadable());
}

TEST(Melody, TheChangedFlagFollowsWhatWasDone) {
  struct Case {
    const char* what;
    std::function<void(Melody&)> run;
    int before, after;
  };
  const notation::ReaderSettings settings;
  const std::string content = songfile::SongFileContent("t", notation::kTSeries, "1030");
  const Case cases[] = {
      {"new", [](Melody& m) { m.Clear(); }, 1, 0},
      {"edited", [&](Melody& m) { m.TakeEdit("1030", "t", settings); }, 0, 1},
      {"edited to nothing", [&](Melody& m) { m.TakeEdit("", "", settings); }, 0, 1},
      {"saved", [](Melody& m) { m.MarkSaved(); }, 1, 0},
      // Rendering, reading and loading change the melody's form, not whether it is saved.
      {"type chosen", [](Melody& m) { m.SetPhoneType(notation::kP206); }, 0, 0},
      {"type chosen", [](Melody& m) { m.SetPhoneType(notation::kP206); }, 1, 1},
      {"text read", [&](Melody& m) { m.ParseSongText("1030", settings); }, 0, 0},
      {"events taken", [](Melody& m) { m.TakeEvents(kOneNote, 2, 1); }, 0, 0},
      {"content loaded", [&](Melody& m) { m.LoadContent(content, settings); }, 1, 1},
  };
  for (const Case& c : cases) {
    Melody m;
    Record(m);
    m.m_bModified = c.before;
    c.run(m);
    EXPECT_EQ(m.m_bModified, c.after) << c.what << " from " << c.before;
  }
  // New leaves no text, title, file or events.
  Melody m;
  Record(m);
  m.m_strSongText = "1030";
  m.m_strSongTitle = kTitle;
  m.m_strPathName = "/a.txt";
  m.Clear();
  EXPECT_EQ(m.m_strSongText + m.m_strSongTitle + m.m_strPathName, "");
  EXPECT_EQ(m.EventCount(), 0);
}

TEST(Melody, ASnapshotPutsBackTheMelodyChangedExactlyWhenItDiffersFromItsFile) {
  int sharedCount = 0;  // as the view keeps the count in the transport record
  Melody m(&sharedCount);
  Record(m);
  EXPECT_EQ(sharedCount, 6);
  m.SetPhoneType(notation::kDoremi);
  m.m_strSongTitle = kTitle;
  m.m_strPathName = "/songs/a.txt";
  m.m_bModified = 1;
  const MelodySnapshot before = m.Snapshot("Kanora - [a.txt]");
  EXPECT_EQ(before.caption, "Kanora - [a.txt]");
  const Events events = EventsOf(m);
  const std::string text = m.m_strSongText;

  KnownFiles files;
  for (const bool fileHoldsIt : {true, false}) {
    SCOPED_TRACE(fileHoldsIt);
    files.Remember("/songs/a.txt", fileHoldsIt ? m.SaveContent() : "other", "");
    m.Clear();
    m.SetPhoneType(notation::kP206);
    m.Restore(before, files);
    EXPECT_EQ(m.m_strSongText, text);
    EXPECT_EQ(m.m_strSongTitle, kTitle);
    EXPECT_EQ(m.m_strPathName, "/songs/a.txt");
    EXPECT_EQ(m.m_nPhoneType, notation::kDoremi);
    EXPECT_EQ(m.m_nTicksPerSixteenth, 2);
    EXPECT_EQ(EventsOf(m), events);
    EXPECT_EQ(sharedCount, 6);
    EXPECT_EQ(m.m_bModified, fileHoldsIt ? 0 : 1);
  }
  // A file never read or written: the flag it was taken with.
  m.m_bModified = 0;
  m.Restore(before, KnownFiles{});
  EXPECT_EQ(m.m_bModified, 1);
}

TEST(Melody, WithoutABufferNothingIsStored) {
  Melody m;
  m.TakeEvents(kOneNote, 2, 1);
  m.TakeEdit("1030", "t", {});
  EXPECT_EQ(m.EventCount(), 0);
  ASSERT_TRUE(m.ObtainEvents());
  m.TakeEvents(kOneNote, 2, 1);
  EXPECT_EQ(m.EventCount(), 2);
  m.ReleaseEvents();
  EXPECT_EQ(m.m_pEvents, nullptr);
  EXPECT_EQ(m.EventCount(), 0);
}

}  // namespace
