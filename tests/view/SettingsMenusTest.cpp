// The phone type, tempo and volume menus, their check marks, and the greying of the
// commands that must not run while the transport does (menu items and shortcut keys).
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QTest>
#include <map>

#include "view/CommandIds.h"
#include "view/CommandTable.h"
#include "notation/Notation.h"
#include "notation/PhoneTypes.h"
#include "tests/doubles/ViewHarness.h"

namespace {

const unsigned kTempoIds[] = {ID_TEMPO_60,  ID_TEMPO_75,  ID_TEMPO_100, ID_TEMPO_120,
                              ID_TEMPO_125, ID_TEMPO_150, ID_TEMPO_200};
const unsigned kVolumeIds[] = {ID_VOLUME_80, ID_VOLUME_100, ID_VOLUME_127};
const std::vector<unsigned> kTypeIds = RadioItems(RadioGroup::PhoneType);

// The commands greyed while the transport runs, and those that stay available.
const std::vector<unsigned> kGreyed = [] {
  std::vector<unsigned> ids = kTypeIds;
  ids.insert(ids.end(), {ID_TEMPO_60,  ID_TEMPO_75,  ID_TEMPO_100, ID_TEMPO_120, ID_TEMPO_125,
                         ID_TEMPO_150, ID_TEMPO_200, ID_FILE_NEW,  ID_FILE_OPEN, ID_FILE_SAVE,
                         ID_FILE_SAVE_AS, ID_FILE_IMPORT, ID_FILE_EXPORT});
  return ids;
}();
const unsigned kAvailable[] = {ID_VOLUME_80,    ID_VOLUME_100,  ID_VOLUME_127, ID_VIEW_DOREMI,
                               ID_VIEW_TEL,     ID_KEY_DO,      ID_KEY_RE,     ID_KEY_MI,
                               ID_KEY_FA,       ID_KEY_SO,      ID_KEY_RA,     ID_KEY_SI,
                               ID_OCTAVE_MINUS1, ID_OCTAVE_0,   ID_OCTAVE_PLUS1, ID_SOUND_SETUP,
                               ID_APP_EXIT,     ID_APP_ABOUT,   ID_HELP_CONTENTS, ID_HELP_HOMEPAGE};

class SettingsMenusTest : public ::testing::Test {
 protected:
  ViewHarness h;
  CKanoraView& v = *h.view;

  // Chooses a menu item as the user does.
  void Choose(unsigned id) { h.commands->action(id)->trigger(); }

  void ExpectOnlyChecked(const unsigned* group, std::size_t n, unsigned id) {
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(h.commands->IsChecked(group[i]), group[i] == id) << group[i];
  }

  // Three notes captured from the keypad.
  void Record() { h.RecordKeys({'7', '9', 'K'}); }
};

TEST_F(SettingsMenusTest, TempoItemsSetTheirTempoAndMoveTheCheckMark) {
  const int tempos[] = {65, 75, 100, 120, 125, 150, 200};  // the item "60" means 65
  for (std::size_t i = 0; i < std::size(kTempoIds); ++i) {
    Choose(kTempoIds[i]);
    EXPECT_EQ(g_transport.tempo, tempos[i]);
    ExpectOnlyChecked(kTempoIds, std::size(kTempoIds), kTempoIds[i]);
  }
}

TEST_F(SettingsMenusTest, VolumeItemsSetTheVelocityOfTheNextNote) {
  const int velocities[] = {80, 100, 127};
  for (std::size_t i = 0; i < std::size(kVolumeIds); ++i) {
    Choose(kVolumeIds[i]);
    EXPECT_EQ(v.m_nVelocity, velocities[i]);
    ExpectOnlyChecked(kVolumeIds, std::size(kVolumeIds), kVolumeIds[i]);
    h.midi.sent.clear();
    v.OnKeyDown('8', 1, 0);
    ASSERT_FALSE(h.midi.sent.empty());
    EXPECT_EQ((h.midi.sent.front() >> 16) & 0x7F, unsigned(velocities[i]));
    v.OnKeyUp('8', 1, 0xC000);
  }
}

TEST_F(SettingsMenusTest, PhoneTypeRewritesTheTextOfTheSameEvents) {
  Record();
  ASSERT_GT(g_transport.eventCount, 0);
  const std::vector<NoteEvent> events = h.Events();
  struct Case {
    unsigned id;
    int type;
    bool setsTwoTicks;
    std::string (*render)(const NoteEvent*, int);
  } cases[] = {{ID_TYPE_P206, 1, false, notation::RenderP206},
               {ID_TYPE_T, 3, false, notation::RenderTSeries},
               {ID_TYPE_P207, 2, true, notation::RenderP207},
               {ID_TYPE_DOREMI, 0, true, notation::RenderDoremi}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    v.m_nTicksPerSixteenth = 1;
    v.m_bModified = c.type % 2;  // either value must survive
    const int modified = v.m_bModified;
    Choose(c.id);
    EXPECT_EQ(v.m_nPhoneType, c.type);
    EXPECT_EQ(v.m_strSongText, c.render(events.data(), int(events.size())));
    EXPECT_EQ(v.m_nTicksPerSixteenth, c.setsTwoTicks ? 2 : 1);
    EXPECT_EQ(v.m_bModified, modified);
    ExpectOnlyChecked(kTypeIds.data(), kTypeIds.size(), c.id);
  }

  // With an empty buffer the text becomes empty.
  g_transport.eventCount = 0;
  Choose(ID_TYPE_T);
  EXPECT_TRUE(v.m_strSongText.empty());
}

// Every row of the phone-type table is an item of 携帯機種, and its command chooses
// that type.
TEST_F(SettingsMenusTest, EachPhoneTypeOfTheTableHasItsItem) {
  for (const notation::PhoneTypeInfo& row : notation::PhoneTypes()) {
    SCOPED_TRACE(row.type);
    QAction* item = h.commands->action(row.command);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString::fromUtf8(row.menuCaption));
    Choose(row.command);
    EXPECT_EQ(v.m_nPhoneType, row.type);
    ExpectOnlyChecked(kTypeIds.data(), kTypeIds.size(), row.command);
  }
}

// The keys of the command table: each text names one key as Qt writes it (a misspelt
// one would make no shortcut at all), no key runs two commands, and no id has two rows.
TEST(CommandTable, EachKeyIsOneKeyOfOneCommandAndEachIdOneRow) {
  std::map<QString, unsigned> keys;
  std::map<unsigned, int> rows;
  for (const CommandRow& row : CommandTable()) {
    if (row.id != 0) EXPECT_EQ(++rows[row.id], 1) << "id " << row.id;
    for (const char* text : row.keys) {
      if (!text) continue;
      const QKeySequence key(QString::fromLatin1(text), QKeySequence::PortableText);
      EXPECT_EQ(key.count(), 1) << text;
      EXPECT_EQ(key.toString(QKeySequence::PortableText).toStdString(), text);
      EXPECT_TRUE(keys.emplace(key.toString(), row.id).second) << text << " runs two commands";
    }
  }
}

class GreyingTest : public SettingsMenusTest {
 protected:
  void SetUp() override {
    // Shortcut keys reach only the active window.
    h.frame->show();
    h.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.frame.get()));
    v.setFocus();
  }

  void ExpectGreyed(bool greyed) {
    for (unsigned id : kGreyed) EXPECT_EQ(h.commands->IsEnabled(id), !greyed) << id;
    for (unsigned id : kAvailable) EXPECT_TRUE(h.commands->IsEnabled(id)) << id;
  }

  // Presses Ctrl+N, Ctrl+O and Ctrl+S and tells which of them did something: New
  // empties the title, Open shows its dialog, Save asks before it writes.
  struct Effects {
    bool newRan, openRan, saveRan;
  };
  Effects PressFileKeys() {
    v.m_strSongTitle = "keep";
    v.m_bModified = 0;
    v.m_strPathName = "/nonexistent/kept.txt";
    h.prompts.boxes.clear();
    h.prompts.dialogs.clear();
    h.prompts.answers = {platform::IDNO};
    QTest::keyClick(&v, Qt::Key_N, Qt::ControlModifier);
    const bool newRan = v.m_strSongTitle.empty();
    QTest::keyClick(&v, Qt::Key_O, Qt::ControlModifier);
    const bool openRan = !h.prompts.dialogs.empty();
    v.m_strPathName = "/nonexistent/kept.txt";
    QTest::keyClick(&v, Qt::Key_S, Qt::ControlModifier);
    const bool saveRan = !h.prompts.boxes.empty();
    return {newRan, openRan, saveRan};
  }
};

TEST_F(GreyingTest, IdleEverythingIsAvailableAndTheFileKeysWork) {
  ExpectGreyed(false);
  const Effects e = PressFileKeys();
  EXPECT_TRUE(e.newRan);
  EXPECT_TRUE(e.openRan);
  EXPECT_TRUE(e.saveRan);
}

TEST_F(GreyingTest, WhileTheTransportRunsTheFileTypeAndTempoCommandsAreGreyed) {
  Record();  // so that playback has something to play
  struct Case {
    const char* name;
    void (ViewHarness::*start)();
  } cases[] = {{"recording", &ViewHarness::ClickRecord},
               {"playback", &ViewHarness::ClickPlay},
               {"metronome", &ViewHarness::ClickMetronome}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (h.*c.start)();
    h.Tick(4);
    ASSERT_TRUE(g_transport.recording || g_transport.playing || g_transport.metronome);
    ExpectGreyed(true);

    const Effects e = PressFileKeys();
    EXPECT_FALSE(e.newRan);
    EXPECT_FALSE(e.openRan);
    EXPECT_FALSE(e.saveRan);
    // A greyed item chosen anyway does nothing either.
    const int tempo = g_transport.tempo;
    Choose(ID_TEMPO_200);
    Choose(ID_TYPE_P206);
    EXPECT_EQ(g_transport.tempo, tempo);
    EXPECT_EQ(v.m_nPhoneType, 0);
    // The volume stays available.
    Choose(ID_VOLUME_127);
    EXPECT_EQ(v.m_nVelocity, 127);

    h.ClickStop();
    ExpectGreyed(false);
  }
}

TEST_F(GreyingTest, OpeningAMenuAsksTheUpdateHandler) {
  // The flags changed behind the menu's back: opening the menu greys it all the same.
  g_transport.playing = 1;
  emit h.commands->menu(0)->aboutToShow();
  EXPECT_FALSE(h.commands->IsEnabled(ID_FILE_NEW));
  g_transport.playing = 0;
  emit h.commands->menu(1)->aboutToShow();
  EXPECT_TRUE(h.commands->IsEnabled(ID_FILE_NEW));
  EXPECT_TRUE(h.commands->IsEnabled(ID_TEMPO_60));
}

// Every item and its state in the menu: checked, enabled.
std::map<unsigned, std::pair<bool, bool>> MenuState(const MenuCommands& commands) {
  std::map<unsigned, std::pair<bool, bool>> state;
  for (const CommandRow& row : CommandTable())
    if (row.id != 0 && row.menu != MenuId::None)
      state[row.id] = {commands.IsChecked(row.id), commands.IsEnabled(row.id)};
  return state;
}

TEST_F(SettingsMenusTest, EveryRadioItemChosenCarriesTheOnlyCheckOfItsGroup) {
  for (const CommandRow& row : CommandTable()) {
    if (row.group == RadioGroup::None) continue;
    SCOPED_TRACE(row.id);
    Choose(row.id);
    for (const CommandRow& other : CommandTable()) {
      if (other.group != row.group) continue;
      EXPECT_EQ(h.commands->IsChecked(other.id), other.id == row.id) << other.id;
    }
    // Deriving the whole menu from the view finds it as the commands left it.
    const auto before = MenuState(*h.commands);
    v.UpdateCommandUI();
    EXPECT_EQ(MenuState(*h.commands), before);
  }
}

TEST(CommandUI, TheGreyingNeverMovesACheckMark) {
  ViewHarness h(false);
  // Before the stored settings are applied the menu shows the one check it was built with.
  const auto built = MenuState(*h.commands);
  for (const auto& [id, state] : built) EXPECT_EQ(state.first, id == ID_VIEW_DOREMI) << id;
  for (int playing : {1, 0}) {
    g_transport.playing = playing;
    emit h.commands->menu(1)->aboutToShow();
    for (const auto& [id, state] : MenuState(*h.commands)) {
      EXPECT_EQ(state.first, built.at(id).first) << id;
    }
  }
  EXPECT_TRUE(h.commands->IsEnabled(ID_TEMPO_120));

  // A tempo set behind the menu's back leaves the item that was chosen checked.
  h.view->OnInitialUpdate();
  ASSERT_TRUE(h.commands->IsChecked(ID_TEMPO_120));
  g_transport.tempo = 90;
  h.view->OnUpdateWhenIdle();
  EXPECT_TRUE(h.commands->IsChecked(ID_TEMPO_120));
}

}  // namespace
