// The settings that survive a restart and the shut-down sequence, over an in-memory
// settings store: what start-up reads and applies, what exit writes, and what closing
// the window does with a melody that changed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "view/CommandIds.h"
#include "view/Persistence.h"
#include "platform/Registry.h"
#include "tests/doubles/ViewHarness.h"
#include "tests/support/ConfigHome.h"

namespace {

// The ten values start-up reads, in the order it reads them; exit writes them in this same order
// before the two values of this platform, and reading stops at the first one missing, so any test
// that leaves one out relies on this order.
const std::vector<std::string> kTen = {"tempo", "velocity", "keyset", "teltype", "key_start",
                                       "oct",   "uOtoId",   "InstId", "DLLPATH", "DATAPATH"};

// The question about saving a changed melody; closing shows it with Yes and No only.
const QString kSaveQuestion = QStringLiteral("現在のデータをファイル保存しますか？");
// The box that reports a failed store write. Each exit test expects it at most once, however many
// of the values failed.
const QString kWriteFailed = QStringLiteral("レジストリの書き込みに失敗しました。");

// The items of one check-mark group that carry a check.
std::vector<unsigned> Checked(const ViewHarness& h, const std::vector<unsigned>& group) {
  // Walks the group in its given order. With a single check in the group the result has exactly
  // one element, so comparing it with a one-element vector shows both that the expected item is
  // checked and that no other item is.
  std::vector<unsigned> out;
  for (unsigned id : group)
    if (h.commands->IsChecked(id)) out.push_back(id);
  return out;
}

// One expected checked item for each group, in the order ExpectChecks compares them.
struct Checks {
  unsigned tempo, volume, display, type, keyStart, octave;
};

// Fails once for each group whose checked items are not exactly the expected one, so a group with
// no check or with two checks is caught as well.
void ExpectChecks(const ViewHarness& h, const Checks& c) {
  using V = std::vector<unsigned>;
  EXPECT_EQ(Checked(h, {ID_TEMPO_60, ID_TEMPO_75, ID_TEMPO_100, ID_TEMPO_120, ID_TEMPO_125,
                        ID_TEMPO_150, ID_TEMPO_200}),
            V{c.tempo});
  EXPECT_EQ(Checked(h, {ID_VOLUME_80, ID_VOLUME_100, ID_VOLUME_127}), V{c.volume});
  EXPECT_EQ(Checked(h, {ID_VIEW_DOREMI, ID_VIEW_TEL}), V{c.display});
  // The phone-type group is taken from the command table, so a type added there is covered here
  // without a new list.
  EXPECT_EQ(Checked(h, RadioItems(RadioGroup::PhoneType)), V{c.type});
  EXPECT_EQ(Checked(h, {ID_KEY_DO, ID_KEY_RE, ID_KEY_MI, ID_KEY_FA, ID_KEY_SO, ID_KEY_RA,
                        ID_KEY_SI}),
            V{c.keyStart});
  EXPECT_EQ(Checked(h, {ID_OCTAVE_MINUS1, ID_OCTAVE_0, ID_OCTAVE_PLUS1}), V{c.octave});
}

// Records a short melody: record, one pad, stop.
void RecordOneNote(ViewHarness& h) {
  // Leaves the recording running. A caller that wants a stopped, rendered melody calls ClickStop
  // after this, and the shut-down test for closing mid-recording relies on it still running.
  h.ClickRecord();
  h.Tick(2);
  // A press and a release of the same key play one pad, which adds one note to the recording.
  h.view->OnKeyDown('8', 1, 0);
  h.view->OnKeyUp('8', 1, 0xC000);
  h.Tick(2);
}

}  // namespace

// ---- start-up ------------------------------------------------------------------------

TEST(SettingsFirstStart, DefaultsChecksAndAllTenWrittenAtExit) {
  // An empty in-memory store, as on a first start: every value is missing.
  FakeRegistry store;
  {
    ViewHarness h(true, &store);
    EXPECT_EQ(g_transport.tempo, 120);
    EXPECT_EQ(h.view->m_nVelocity, 100);
    EXPECT_EQ(h.view->m_nKeyDisplay, 1);
    EXPECT_EQ(h.view->m_nPhoneType, 0);
    EXPECT_EQ(h.view->m_nKeyStart, 0);
    EXPECT_EQ(h.view->m_nOctave, 1);
    EXPECT_EQ(g_transport.midiDeviceId, -1);
    EXPECT_EQ(g_transport.instrument, 0);
    ExpectChecks(h, {ID_TEMPO_120, ID_VOLUME_100, ID_VIEW_DOREMI, ID_TYPE_DOREMI, ID_KEY_DO,
                     ID_OCTAVE_0});
    // openKeys counts the keys that are still open, so 0 means each opening was matched by a
    // close.
    EXPECT_EQ(store.openKeys, 0) << "the key is closed after reading";
    // Start-up only reads, so nothing is written before exit.
    EXPECT_TRUE(store.values.empty());

    // Set on the transport before exit because DLLPATH is written from there and has no menu.
    g_transport.dllFolder = "/opt/kanora";
    h.view->OnDestroy();
    EXPECT_TRUE(h.prompts.boxes.empty()) << h.prompts.texts().join('|').toStdString();
  }
  // The defaults written at exit: keyset 1 is the ドレミ display, oct 1 is the 0 octave item, and
  // uOtoId -1 is what is stored when the mapper is chosen. DATAPATH is empty because no folder was
  // used.
  const std::map<std::string, std::string> expected = {
      {"tempo", "120"}, {"velocity", "100"},  {"keyset", "1"}, {"teltype", "0"},
      {"key_start", "0"}, {"oct", "1"},       {"uOtoId", "-1"}, {"InstId", "0"},
      {"DLLPATH", "/opt/kanora"}, {"DATAPATH", ""}};
  for (const auto& [name, text] : expected) {
    EXPECT_EQ(store.Text(name), text) << name;
    // Text values carry their terminating zero.
    EXPECT_EQ(store.values[name], text + '\0') << name;
  }
  EXPECT_EQ(store.openKeys, 0);
}

// Twelve writes in all: this count is the 12u that the other exit tests expect.
TEST(SettingsExit, WritesTheTenInOrderThenThisPlatformsOwn) {
  ViewHarness h;
  h.view->OnDestroy();
  std::vector<std::string> order = kTen;
  order.push_back(kSoundFontValue);
  order.push_back(kHomePageValue);
  EXPECT_EQ(h.registry.writeOrder, order);
}

// Each menu choice is made through its command and then read back from a second harness over the
// same store, which stands for the next start.
TEST(SettingsRestart, MenuChoicesAreWhatTheNextStartShows) {
  FakeRegistry store;
  {
    ViewHarness h(true, &store);
    for (unsigned id : {ID_TEMPO_60, ID_VOLUME_127, ID_VIEW_TEL, ID_TYPE_P207, ID_KEY_SO,
                        ID_OCTAVE_PLUS1})
      h.view->OnCommand(id);
    // The device, the instrument and the folder have no menu here, so they are set on the
    // transport directly.
    g_transport.midiDeviceId = 0;
    g_transport.instrument = 40;
    g_transport.dataFolder = "/home/user/melodies";
    h.view->OnDestroy();
  }
  // The tempo item labelled 60 sets tempo 65, and 65 is what gets stored.
  EXPECT_EQ(store.Text("tempo"), "65") << "the item \"60\" is tempo 65";
  EXPECT_EQ(store.Text("velocity"), "127");
  // The stored numbers follow the item's place in its group: the telephone display is keyset 0,
  // the P207 type is teltype 2, ソ is key_start 4 (ド is 0), and +1 is oct 2.
  EXPECT_EQ(store.Text("keyset"), "0");
  EXPECT_EQ(store.Text("teltype"), "2");
  EXPECT_EQ(store.Text("key_start"), "4");
  EXPECT_EQ(store.Text("oct"), "2");
  EXPECT_EQ(store.Text("uOtoId"), "0");
  EXPECT_EQ(store.Text("InstId"), "40");

  // Constructed after the first harness is gone, over the same store, so start-up reads what the
  // exit wrote.
  ViewHarness again(true, &store);
  EXPECT_EQ(g_transport.tempo, 65);
  EXPECT_EQ(again.view->m_nVelocity, 127);
  EXPECT_EQ(again.view->m_nKeyDisplay, 0);
  EXPECT_EQ(again.view->m_nPhoneType, 2);
  EXPECT_EQ(again.view->m_nKeyStart, 4);
  EXPECT_EQ(again.view->m_nOctave, 2);
  EXPECT_EQ(g_transport.midiDeviceId, 0);
  EXPECT_EQ(g_transport.instrument, 40);
  EXPECT_EQ(g_transport.dataFolder, "/home/user/melodies");
  ExpectChecks(again, {ID_TEMPO_60, ID_VOLUME_127, ID_VIEW_TEL, ID_TYPE_P207, ID_KEY_SO,
                       ID_OCTAVE_PLUS1});
  // The port is opened on the stored device at the first update.
  EXPECT_EQ(again.midi.opens, std::vector<int>{0});
  // The keypad table is built from the stored layout: ソ at octave +1.
  EXPECT_EQ(again.view->m_keys[0].note, 79);
}

// Values as a hand edit or an older program may have left them, and what start-up
// makes of them once it has applied them.
struct StoredCase {
  // One hand-edited store: what the case shows, the raw texts set by name, the values expected on
  // the view and transport once they are applied, and the checks expected in each menu group.
  const char* what;
  std::map<std::string, std::string> stored;
  int tempo, velocity, keyDisplay, phoneType, keyStart, octave;
  Checks checks;
};

// Parameterised over StoredCase; each case gets its own empty store.
class SettingsApplied : public testing::TestWithParam<StoredCase> {};

// The expected tempo and velocity are also what exit writes back, so a corrected value replaces
// the bad one for the next start.
TEST_P(SettingsApplied, AreReadAsAtoiAndCorrectedToTheMenusChoices) {
  const StoredCase& c = GetParam();
  FakeRegistry store;
  // Only the names in the case are set. Reading stops at the first missing one, so in a case that
  // stores tempo alone, velocity and every value after it keep their defaults.
  for (const auto& [name, text] : c.stored) store.Set(name, text);
  ViewHarness h(true, &store);
  EXPECT_EQ(g_transport.tempo, c.tempo);
  EXPECT_EQ(h.view->m_nVelocity, c.velocity);
  EXPECT_EQ(h.view->m_nKeyDisplay, c.keyDisplay);
  EXPECT_EQ(h.view->m_nPhoneType, c.phoneType);
  EXPECT_EQ(h.view->m_nKeyStart, c.keyStart);
  EXPECT_EQ(h.view->m_nOctave, c.octave);
  ExpectChecks(h, c.checks);
  // The corrected values are what the next start finds.
  h.view->OnDestroy();
  EXPECT_EQ(store.Text("tempo"), std::to_string(c.tempo));
  EXPECT_EQ(store.Text("velocity"), std::to_string(c.velocity));
}

// Worked cases: velocity 336 keeps its low 8 bits, 336-256=80, which is a menu value, so the 80
// item is checked. Velocity 300 becomes 44, which is no menu value, so it falls back to 100. Tempo
// 60 is no menu value either, since the item labelled 60 stores 65, so it becomes 120. In the atoi
// case, "  +75bpm" reads 75, "0127" reads 127, "6x" reads 6 (シ), and "-0" reads oct 0, which is
// the -1 item.
INSTANTIATE_TEST_SUITE_P(
    HandEdited, SettingsApplied,
    testing::Values(
        StoredCase{"tempo 60 is no menu value",
                   {{"tempo", "60"}},
                   120, 100, 1, 0, 0, 1,
                   {ID_TEMPO_120, ID_VOLUME_100, ID_VIEW_DOREMI, ID_TYPE_DOREMI, ID_KEY_DO, ID_OCTAVE_0}},
        StoredCase{"tempo 125 checks 125",
                   {{"tempo", "125"}},
                   125, 100, 1, 0, 0, 1,
                   {ID_TEMPO_125, ID_VOLUME_100, ID_VIEW_DOREMI, ID_TYPE_DOREMI, ID_KEY_DO, ID_OCTAVE_0}},
        StoredCase{"velocity 336 keeps its low 8 bits: 80",
                   {{"tempo", "200"}, {"velocity", "336"}},
                   200, 80, 1, 0, 0, 1,
                   {ID_TEMPO_200, ID_VOLUME_80, ID_VIEW_DOREMI, ID_TYPE_DOREMI, ID_KEY_DO, ID_OCTAVE_0}},
        StoredCase{"velocity 300 is 44, not a menu value",
                   {{"tempo", "120"}, {"velocity", "300"}},
                   120, 100, 1, 0, 0, 1,
                   {ID_TEMPO_120, ID_VOLUME_100, ID_VIEW_DOREMI, ID_TYPE_DOREMI, ID_KEY_DO, ID_OCTAVE_0}},
        StoredCase{"teltype abc reads as 0",
                   {{"tempo", "120"}, {"velocity", "100"}, {"keyset", "1"}, {"teltype", "abc"}},
                   120, 100, 1, 0, 0, 1,
                   {ID_TEMPO_120, ID_VOLUME_100, ID_VIEW_DOREMI, ID_TYPE_DOREMI, ID_KEY_DO, ID_OCTAVE_0}},
        StoredCase{"atoi: blanks, sign, digits up to the first non-digit",
                   {{"tempo", "  +75bpm"}, {"velocity", "0127"}, {"keyset", "7"}, {"teltype", "3 "},
                    {"key_start", "6x"}, {"oct", "-0"}},
                   75, 127, 1, 3, 6, 0,
                   {ID_TEMPO_75, ID_VOLUME_127, ID_VIEW_DOREMI, ID_TYPE_T, ID_KEY_SI, ID_OCTAVE_MINUS1}},
        StoredCase{"out of range layout, octave and type are corrected",
                   {{"tempo", "150"}, {"velocity", "80"}, {"keyset", "0"}, {"teltype", "9"},
                    {"key_start", "7"}, {"oct", "3"}},
                   150, 80, 0, 0, 0, 1,
                   {ID_TEMPO_150, ID_VOLUME_80, ID_VIEW_TEL, ID_TYPE_DOREMI, ID_KEY_DO, ID_OCTAVE_0}},
        StoredCase{"negative layout and octave",
                   {{"tempo", "100"}, {"velocity", "80"}, {"keyset", "1"}, {"teltype", "1"},
                    {"key_start", "-1"}, {"oct", "-1"}},
                   100, 80, 1, 1, 0, 1,
                   {ID_TEMPO_100, ID_VOLUME_80, ID_VIEW_DOREMI, ID_TYPE_P206, ID_KEY_DO, ID_OCTAVE_0}}),
    [](const testing::TestParamInfo<StoredCase>& info) {
      // Test names are built from the index because gtest does not accept the spaces and
      // punctuation in the what texts.
      return "Case" + std::to_string(info.index);
    });

// The device of uOtoId is stored with the name it was listed under: other programs'
// ports come and go between runs and move it in the list. The next start opens it by
// that name, or, while it is missing, the mapper with one box.
TEST(SettingsRestart, TheDeviceIsFoundByItsNameOrTheMapperSoundsWithOneBox) {
  // The runs below share one store, so each one starts from what the run before it wrote at exit.
  FakeRegistry store;
  {
    // Constructed with false, the harness leaves OnInitialUpdate to the test, so the device list
    // can be set before the port is opened.
    ViewHarness h(false, &store);
    h.midi.deviceNames = {"Synth", "Monitor A", "Monitor B"};
    // Index 2 is "Monitor B" in this list; exit stores both the index and that name.
    g_transport.midiDeviceId = 2;
    h.view->OnInitialUpdate();
    h.view->OnDestroy();
  }
  EXPECT_EQ(store.Text("uOtoId"), "2");
  EXPECT_EQ(store.Text(kDeviceNameValue), "Monitor B");

  // One later start: the devices listed then, the id expected to be opened, whether the one box
  // about a missing device shows, and the uOtoId written at exit.
  struct Run {
    std::vector<std::string> listed;
    int opened;          // the device the start opens
    bool missing;        // one box says the device is missing and what sounds instead
    std::string stored;  // uOtoId at exit
  };
  // "Monitor B" is now listed first, so index 0 opens and 0 is stored. Then it is missing: the
  // mapper sounds, one box shows, and the stored 0 stays as it was. Then it is back at index 3,
  // which opens and is stored.
  const Run runs[] = {
      {{"Monitor B", "Synth", "Monitor A"}, 0, false, "0"},  // listed first now
      {{"Synth", "Monitor A"}, platform::MIDI_MAPPER, true, "0"},
      {{"Synth", "Monitor A", "Monitor C", "Monitor B"}, 3, false, "3"},  // back
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.listed.size());
    ViewHarness h(false, &store);
    h.midi.deviceNames = run.listed;
    h.view->OnInitialUpdate();
    // The first open is the one made at start-up from the stored name.
    ASSERT_FALSE(h.midi.opens.empty());
    EXPECT_EQ(h.midi.opens.front(), run.opened);
    // Pads, the stop button's reset, playback: nothing more to say.
    h.view->OnKeyDown('8', 1, 0);
    h.view->OnKeyUp('8', 1, 0xC000);
    h.ClickStop();
    h.RecordKeys({'8', '9'});
    h.ClickPlay();
    h.Tick(6);
    h.ClickStop();
    EXPECT_EQ(h.midi.opens.back(), run.opened);
    const QString missingBox =
        QStringLiteral("MIDI出力デバイス「Monitor B」が見つかりません。代わりに「Synth」を使います。");
    EXPECT_EQ(h.prompts.texts(), run.missing ? QStringList{missingBox} : QStringList{});
    // Cleared so that exit does not ask about the notes recorded above.
    h.view->m_bModified = 0;
    h.view->OnDestroy();
    EXPECT_EQ(store.Text("uOtoId"), run.stored);
    // The name stays even while the device is missing, which is how the third run finds it again.
    EXPECT_EQ(store.Text(kDeviceNameValue), "Monitor B");
  }

  // The mapper chosen: the name stored before goes.
  {
    // Choosing the mapper stores -1 and empties the stored name.
    ViewHarness h(true, &store);
    g_transport.midiDeviceId = platform::MIDI_MAPPER;
    h.view->OnDestroy();
  }
  EXPECT_EQ(store.Text("uOtoId"), "-1");
  EXPECT_EQ(store.Text(kDeviceNameValue), "");
}

// The PC-key labels are a third display mode, stored as keyset 2.
TEST(SettingsRestart, PcKeyLabelsAreStoredAsKeysetTwoAndComeBack) {
  FakeRegistry store;
  {
    ViewHarness h(true, &store);
    h.view->OnCommand(ID_VIEW_PC);
    EXPECT_EQ(Checked(h, {ID_VIEW_DOREMI, ID_VIEW_TEL, ID_VIEW_PC}), std::vector<unsigned>{ID_VIEW_PC});
    h.view->OnDestroy();
  }
  EXPECT_EQ(store.Text("keyset"), "2");
  ViewHarness again(true, &store);
  EXPECT_EQ(again.view->m_nKeyDisplay, 2);
  EXPECT_EQ(Checked(again, {ID_VIEW_DOREMI, ID_VIEW_TEL, ID_VIEW_PC}), std::vector<unsigned>{ID_VIEW_PC});
  // With PC labels the first pad reads "7".
  EXPECT_STREQ(again.view->m_keys[0].label, "7");
  // A value beside the three modes still falls back to ドレミ表示, and is stored so.
  for (const char* stored : {"3", "-2"}) {
    // "3" and "-2" are not among the three modes; they fall back to ドレミ (keyset 1), and exit
    // writes 1.
    FakeRegistry other;
    other.Set("keyset", stored);
    ViewHarness h(true, &other);
    EXPECT_EQ(h.view->m_nKeyDisplay, 1) << stored;
    EXPECT_EQ(Checked(h, {ID_VIEW_DOREMI, ID_VIEW_TEL, ID_VIEW_PC}),
              std::vector<unsigned>{ID_VIEW_DOREMI});
    h.view->OnDestroy();
    EXPECT_EQ(other.Text("keyset"), "1");
  }
}

// Constructed with false, so the settings are read but not yet applied: 300 is already cut to its
// low 8 bits (44), and replacing a value that is not on the menu happens only when the settings
// are applied.
TEST(SettingsRead, VelocityIsTakenAsReadBeforeItIsApplied) {
  FakeRegistry store;
  store.Set("tempo", "120");
  store.Set("velocity", "300");
  ViewHarness h(false, &store);
  EXPECT_EQ(h.view->m_nVelocity, 44);
}

// Two of the ten are stored, so reading stops at keyset; everything from there on keeps its
// default.
TEST(SettingsRead, OnlyTwoStoredApplyAndTheRestKeepDefaults) {
  FakeRegistry store;
  store.Set("tempo", "75");
  store.Set("velocity", "127");
  ViewHarness h(false, &store);
  EXPECT_EQ(g_transport.tempo, 75);
  EXPECT_EQ(h.view->m_nVelocity, 127);
  EXPECT_EQ(h.view->m_nKeyDisplay, 1);
  EXPECT_EQ(h.view->m_nPhoneType, 0);
  EXPECT_EQ(h.view->m_nKeyStart, 0);
  EXPECT_EQ(h.view->m_nOctave, 1);
  EXPECT_EQ(g_transport.midiDeviceId, -1);
  EXPECT_EQ(g_transport.instrument, 0);
  EXPECT_EQ(store.openKeys, 0);
  // LoadSettings reads the same store again and returns 0 because not all ten were found.
  EXPECT_EQ(h.view->LoadSettings(), 0) << "not all ten were read";
}

// keyset, the third value, is missing, so the values set after it are never read even though they
// are present.
TEST(SettingsRead, ReadingStopsAtTheFirstMissingValue) {
  FakeRegistry store;
  store.Set("tempo", "200");
  store.Set("velocity", "80");
  // keyset missing: teltype and everything after stay at their defaults.
  store.Set("teltype", "3");
  store.Set("key_start", "5");
  store.Set("oct", "2");
  store.Set("uOtoId", "1");
  store.Set("InstId", "9");
  ViewHarness h(false, &store);
  EXPECT_EQ(g_transport.tempo, 200);
  EXPECT_EQ(h.view->m_nVelocity, 80);
  EXPECT_EQ(h.view->m_nPhoneType, 0);
  EXPECT_EQ(h.view->m_nKeyStart, 0);
  EXPECT_EQ(h.view->m_nOctave, 1);
  EXPECT_EQ(g_transport.midiDeviceId, -1);
  EXPECT_EQ(g_transport.instrument, 0);
}

// Each value stored as "1": the two folders are taken as their text.
TEST(SettingsRead, AllTenReadReturnsOne) {
  FakeRegistry store;
  for (const auto& name : kTen) store.Set(name, "1");
  ViewHarness h(false, &store);
  EXPECT_EQ(h.view->LoadSettings(), 1);
  EXPECT_EQ(g_transport.dllFolder, "1");
  EXPECT_EQ(g_transport.dataFolder, "1");
}

// A folder of length n fits only if n plus its terminating zero fits 256 bytes: 255 is read, while
// 256 and 300 leave the folder empty. The folder is "/" plus n-1 letters, so its length is exactly
// n.
TEST(SettingsRead, AFolderMustFitThe256ByteBuffer) {
  struct Row {
    std::size_t length;
    bool read;
  };
  for (const Row row : {Row{255, true}, Row{256, false}, Row{300, false}}) {
    FakeRegistry store;
    const std::map<std::string, std::string> nine = {
        {"tempo", "150"}, {"velocity", "127"}, {"keyset", "0"}, {"teltype", "1"},
        {"key_start", "3"}, {"oct", "0"}, {"uOtoId", "0"}, {"InstId", "12"},
        {"DLLPATH", "/opt/kanora"}};
    for (const auto& [name, text] : nine) store.Set(name, text);
    const std::string folder = "/" + std::string(row.length - 1, 'd');
    store.Set("DATAPATH", folder);
    ViewHarness h(true, &store);
    EXPECT_EQ(g_transport.dataFolder, row.read ? folder : std::string()) << row.length;
    // The nine before it apply either way.
    EXPECT_EQ(g_transport.tempo, 150);
    EXPECT_EQ(h.view->m_nVelocity, 127);
    EXPECT_EQ(h.view->m_nKeyDisplay, 0);
    EXPECT_EQ(h.view->m_nPhoneType, 1);
    EXPECT_EQ(h.view->m_nKeyStart, 3);
    EXPECT_EQ(h.view->m_nOctave, 0);
    EXPECT_EQ(g_transport.midiDeviceId, 0);
    EXPECT_EQ(g_transport.instrument, 12);
    EXPECT_EQ(g_transport.dllFolder, "/opt/kanora");
    // A failed query still closes the key.
    EXPECT_EQ(store.openKeys, 0) << "closed after the failed query too";
  }
}

// If the key cannot be opened, start-up keeps every default and shows no box.
TEST(SettingsRead, AKeyThatCannotBeOpenedLeavesEveryDefaultSilently) {
  FakeRegistry store;
  store.Set("tempo", "200");
  store.refuseOpen = true;
  ViewHarness h(true, &store);
  EXPECT_EQ(g_transport.tempo, 120);
  EXPECT_TRUE(h.prompts.boxes.empty());
}

// Only these two values are stored, yet both are read. They do not depend on the ten and are not
// held to the 256-byte buffer: the address here is longer than 300 characters.
TEST(SettingsPlatform, SoundFontAndHomePageAreReadWhateverBecameOfTheTen) {
  FakeRegistry store;
  store.Set(kSoundFontValue, "/srv/sf2/piano.sf2");
  // Longer than the ten's buffer: an address may well be.
  const std::string address = "https://www.vestrel.example/" + std::string(300, 'p');
  store.Set(kHomePageValue, address);
  ViewHarness h(true, &store);
  EXPECT_EQ(h.view->m_strSoundFontPath, "/srv/sf2/piano.sf2");
  EXPECT_EQ(h.view->m_strHomePageUrl, address);
  EXPECT_EQ(LoadSoundFontSetting(&store), "/srv/sf2/piano.sf2");
  h.view->OnDestroy();
  EXPECT_EQ(store.Text(kSoundFontValue), "/srv/sf2/piano.sf2");
  EXPECT_EQ(store.Text(kHomePageValue), address);
  EXPECT_EQ(store.Text("tempo"), "120");
}

// With nothing stored, the sound font reads empty, and reading it from a null store gives the
// same. Exit then writes the default sound font and home page, so they appear in the store.
TEST(SettingsPlatform, NothingStoredWritesTheDefaultsForUsersToFind) {
  ViewHarness h;
  EXPECT_EQ(LoadSoundFontSetting(&h.registry), "") << "the synth takes its default";
  EXPECT_EQ(LoadSoundFontSetting(nullptr), "");
  h.view->OnDestroy();
  EXPECT_EQ(h.registry.Text(kSoundFontValue), platform::DefaultSoundFontPath());
  EXPECT_EQ(h.registry.Text(kHomePageValue), "https://www.vestrel.example/");
}

// ---- exit ----------------------------------------------------------------------------

TEST(SettingsExit, AStoreThatRefusesWritesIsReportedOnceAfterTryingEveryValue) {
  // Two ways to fail. Refused writes still try all twelve values, and a key that cannot be opened
  // also fails. Either way there is one box, and no key is left open.
  for (bool refuseOpen : {false, true}) {
    ViewHarness h;
    h.registry.refuseWrites = !refuseOpen;
    h.registry.refuseOpen = refuseOpen;
    h.view->OnDestroy();
    ASSERT_EQ(h.prompts.boxes.size(), 1u) << h.prompts.texts().join('|').toStdString();
    EXPECT_EQ(h.prompts.boxes[0].text, kWriteFailed);
    EXPECT_EQ(h.prompts.boxes[0].caption, QStringLiteral("Kanora"));
    EXPECT_EQ(h.prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONHAND);
    if (!refuseOpen) {
      EXPECT_EQ(h.registry.writeOrder.size(), 12u);
    }
    EXPECT_EQ(h.registry.openKeys, 0);
  }
}

// Every opening of the key costs the real store a read of its file, and every close a
// write of it with a flush to the disk: the exit goes through one of each.
TEST(SettingsExit, AllTwelveValuesGoThroughOneOpeningOfTheKey) {
  // Start-up has already opened the key once, so only the openings made during exit are counted.
  ViewHarness h;
  const int opensBefore = h.registry.opens;
  h.view->OnDestroy();
  EXPECT_EQ(h.registry.opens - opensBefore, 1);
  EXPECT_EQ(h.registry.openKeys, 0);
  EXPECT_EQ(h.registry.writeOrder.size(), 12u);
  EXPECT_TRUE(h.prompts.boxes.empty());
}

// All twelve writes succeed and only the close fails; that is still reported, once.
TEST(SettingsExit, AStoreThatFailsToWriteAtTheCloseIsReportedOnce) {
  ViewHarness h;
  h.registry.refuseClose = true;
  h.view->OnDestroy();
  EXPECT_EQ(h.registry.writeOrder.size(), 12u);
  ASSERT_EQ(h.prompts.boxes.size(), 1u) << h.prompts.texts().join('|').toStdString();
  EXPECT_EQ(h.prompts.boxes[0].text, kWriteFailed);
  EXPECT_EQ(h.prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONHAND);
}

// WriteSetting returns 0 on success and 1 on failure, stores the text with its zero byte ("75\0",
// 3 bytes), and opens and closes the key on every call, including a failed one.
TEST(SettingsExit, WriteSettingOpensTheKeyForEveryValueAndReportsFailure) {
  ViewHarness h;
  EXPECT_EQ(h.view->WriteSetting("tempo", "75"), 0);
  EXPECT_EQ(h.registry.values["tempo"], std::string("75\0", 3));
  EXPECT_EQ(h.registry.openKeys, 0);
  h.registry.refuseWrites = true;
  EXPECT_EQ(h.view->WriteSetting("tempo", "100"), 1);
  EXPECT_EQ(h.registry.openKeys, 0);
  h.registry.refuseOpen = true;
  EXPECT_EQ(h.view->WriteSetting("tempo", "100"), 1);
}

// ---- shut-down -----------------------------------------------------------------------

TEST(Shutdown, ClosingDuringARecordingRendersItThenAsks) {
  // Closing while recording stops the recording, renders it into the song text, and marks the
  // melody changed. It then asks with Yes and No only, and after the answer closes the port, gives
  // back the event buffer and stores the settings.
  ViewHarness h;
  RecordOneNote(h);
  ASSERT_TRUE(g_transport.recording);
  ASSERT_EQ(h.view->m_strSongText, "");
  h.prompts.answers = {platform::IDNO};
  EXPECT_TRUE(h.Close());

  EXPECT_FALSE(g_transport.recording);
  EXPECT_FALSE(h.view->TickTimerRunning());
  EXPECT_FALSE(h.timer.running());
  EXPECT_NE(h.view->m_strSongText, "") << "the recording was rendered";
  EXPECT_EQ(h.view->m_bModified, 1);
  EXPECT_FALSE(h.midi.isOpen);
  ASSERT_EQ(h.prompts.boxes.size(), 1u);
  EXPECT_EQ(h.prompts.boxes[0].text, kSaveQuestion);
  EXPECT_EQ(h.prompts.boxes[0].flags, platform::MB_YESNO | platform::MB_ICONINFORMATION);
  EXPECT_EQ(h.view->m_pEvents, nullptr) << "the buffer is given back";
  EXPECT_EQ(h.registry.Text("tempo"), "120");
}

// No writes no melody file even though a path is set, shows no file dialog, and still stores all
// twelve settings, including the tempo chosen before.
TEST(Shutdown, NoSavesNoMelodyButStoresTheSettings) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("song.txt"));
  ViewHarness h;
  h.view->OnCommand(ID_TEMPO_150);
  RecordOneNote(h);
  h.ClickStop();
  ASSERT_EQ(h.view->m_bModified, 1);
  h.view->m_strPathName = path.toStdString();
  h.prompts.answers = {platform::IDNO};
  EXPECT_TRUE(h.Close());
  EXPECT_EQ(h.prompts.texts(), QStringList{kSaveQuestion});
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(h.prompts.dialogs.empty());
  EXPECT_EQ(h.registry.Text("tempo"), "150");
  EXPECT_EQ(h.registry.writeOrder.size(), 12u);
}

// With no current file, Yes opens Save As; cancelling it keeps the window open. The melody, the
// port and the event buffer stay, and nothing is written to the store.
TEST(Shutdown, YesWithoutAFileAndACancelledDialogKeepsTheWindowAsItWas) {
  ViewHarness h;
  h.view->OnCommand(ID_VOLUME_80);
  RecordOneNote(h);
  h.ClickStop();
  const std::string text = h.view->m_strSongText;
  ASSERT_FALSE(text.empty());
  h.prompts.answers = {platform::IDYES};
  h.prompts.fileChoices = {std::nullopt};
  EXPECT_FALSE(h.Close());
  ASSERT_GE(h.prompts.boxes.size(), 1u);
  EXPECT_EQ(h.prompts.boxes[0].text, kSaveQuestion);
  ASSERT_EQ(h.prompts.dialogs.size(), 1u) << "Save As asks for a name";
  EXPECT_FALSE(h.prompts.dialogs[0].open);
  EXPECT_EQ(h.view->m_strPathName, "");
  // Nothing went: the melody, the port, the buffer; nothing was stored yet.
  EXPECT_EQ(h.view->m_strSongText, text);
  EXPECT_EQ(h.view->m_bModified, 1);
  EXPECT_TRUE(h.midi.isOpen);
  EXPECT_NE(h.view->m_pEvents, nullptr);
  EXPECT_GT(g_transport.eventCount, 0);
  EXPECT_TRUE(h.registry.writeOrder.empty());

  // The next close, answered No, ends and stores.
  h.prompts.answers = {platform::IDNO};
  EXPECT_TRUE(h.Close());
  EXPECT_EQ(h.registry.Text("velocity"), "80");
  EXPECT_EQ(h.registry.writeOrder.size(), 12u);
  EXPECT_EQ(h.view->m_pEvents, nullptr);
}

// Each case starts with Yes to the save question, followed by its own answers and file names. The
// check that every scripted answer and name was used shows each case asked exactly what its path
// needs. The file "song" is saved as song.txt, which already exists, so declining to replace it
// saves nothing.
TEST(Shutdown, YesThatDoesNotSaveKeepsTheWindowAndASaveThatWritesEndsIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString plain = dir.filePath(QStringLiteral("plain"));
  const QString taken = dir.filePath(QStringLiteral("song.txt"));
  for (const QString& name : {plain, taken}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
  }
  const struct Case {
    const char* what;
    QString currentFile;
    std::deque<int> answers;  // after Yes to the question
    std::deque<std::optional<QString>> names;
  } cases[] = {
      {"Save As cancelled", "", {}, {std::nullopt}},
      {"the added extension's file not replaced", "", {platform::IDNO}, {dir.filePath("song")}},
      {"the current file not overwritten", taken, {platform::IDNO}, {}},
      // A file cannot be made under a plain file, even by root.
      {"the write failed", plain + "/song.txt", {platform::IDYES}, {}},
  };
  ViewHarness h;
  RecordOneNote(h);
  h.ClickStop();
  const std::string text = h.view->m_strSongText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.view->m_strPathName = c.currentFile.toStdString();
    h.prompts.answers = c.answers;
    h.prompts.answers.push_front(platform::IDYES);
    h.prompts.fileChoices = c.names;
    EXPECT_FALSE(h.Close());
    EXPECT_TRUE(h.prompts.answers.empty() && h.prompts.fileChoices.empty());
    EXPECT_EQ(h.view->m_strSongText, text);
    EXPECT_EQ(h.view->m_bModified, 1);
    EXPECT_TRUE(h.midi.isOpen);
    EXPECT_NE(h.view->m_pEvents, nullptr);
    EXPECT_TRUE(h.registry.writeOrder.empty());
  }
  QFile f(taken);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "keep");
  f.close();

  h.view->m_strPathName = taken.toStdString();
  h.prompts.answers = {platform::IDYES, platform::IDYES};
  EXPECT_TRUE(h.Close());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The saved file holds the song text as its tail, after other content, so only its end is
  // compared.
  EXPECT_TRUE(f.readAll().endsWith(QByteArray::fromStdString(text)));
  EXPECT_FALSE(h.midi.isOpen);
  EXPECT_EQ(h.registry.Text("tempo"), "120") << "the settings were stored";
}

// An unchanged melody closes with no question and no dialog.
TEST(Shutdown, AnUnchangedMelodyIsNotAskedAbout) {
  ViewHarness h;
  EXPECT_TRUE(h.Close());
  EXPECT_TRUE(h.prompts.boxes.empty());
  EXPECT_TRUE(h.prompts.dialogs.empty());
}

// The second close finds shut-down already done: still one box and twelve writes.
TEST(Shutdown, RunsOnceEvenWhenTheWindowClosesTwice) {
  ViewHarness h;
  RecordOneNote(h);
  h.prompts.answers = {platform::IDNO};
  EXPECT_TRUE(h.Close());
  EXPECT_TRUE(h.Close());
  EXPECT_EQ(h.prompts.boxes.size(), 1u);
  EXPECT_EQ(h.registry.writeOrder.size(), 12u);
}

TEST(Shutdown, TheQuestionComesBeforeThePortClosesAndTheSettingsAfterIt) {
  ViewHarness h;
  RecordOneNote(h);
  h.ClickStop();
  bool portOpenWhenAsked = true;
  std::size_t writesWhenAsked = 99;
  // The scripted answer is read when the box is shown: look at the state then.
  struct Watch : ScriptedPrompts {
    std::function<void()> onBox;
    int MessageBox(QWidget* w, const QString& t, const QString& c, unsigned f) override {
      if (onBox) onBox();
      return ScriptedPrompts::MessageBox(w, t, c, f);
    }
  } watch;
  watch.answers = {platform::IDNO};
  watch.onBox = [&] {
    portOpenWhenAsked = h.midi.isOpen;
    writesWhenAsked = h.registry.writeOrder.size();
  };
  EXPECT_TRUE(h.Close());
  EXPECT_TRUE(portOpenWhenAsked) << "nothing is torn down before the answer";
  EXPECT_EQ(writesWhenAsked, 0u);
  // After the answer, the port is closed and all twelve settings are stored.
  EXPECT_FALSE(h.midi.isOpen);
  EXPECT_EQ(h.registry.writeOrder.size(), 12u);
}

// ---- the view over the real settings store, in a temporary XDG_CONFIG_HOME ----------

namespace {

using platform::CreateSettingsRegistry;
using platform::DefaultSoundFontPath;

using SettingsStore = testsupport::ConfigHomeTest;

}  // namespace

// The real store writes a file in the temporary config home. Tempo item 60 stores 65, type T
// stores teltype 3, and ラ stores key_start 5; a non-ASCII folder survives the round trip. Only the
// presence of DLLPATH is checked.
TEST_F(SettingsStore, FirstStartLeavesTheFileWithAllTenAndTheNextStartReadsThem) {
  auto store = CreateSettingsRegistry();
  {
    ViewHarness h(true, store.get());
    EXPECT_TRUE(QFile::exists(file())) << "the first start makes the (empty) store";
    EXPECT_EQ(g_transport.tempo, 120);
    h.view->OnCommand(ID_TEMPO_60);
    h.view->OnCommand(ID_TYPE_T);
    h.view->OnCommand(ID_KEY_RA);
    g_transport.dataFolder = "/home/user/着メロ";
    h.view->OnDestroy();
    EXPECT_TRUE(h.prompts.boxes.empty()) << h.prompts.texts().join('|').toStdString();
  }
  {
    // What a user finds in the file.
    QSettings file(this->file(), QSettings::IniFormat);
    const std::map<QString, QString> expected = {
        {"tempo", "65"}, {"velocity", "100"}, {"keyset", "1"}, {"teltype", "3"},
        {"key_start", "5"}, {"oct", "1"}, {"uOtoId", "-1"}, {"InstId", "0"},
        {"DATAPATH", QStringLiteral("/home/user/着メロ")},
        {"HomePage", "https://www.vestrel.example/"}};
    for (const auto& [name, text] : expected)
      EXPECT_EQ(file.value(name).toString(), text) << name.toStdString();
    EXPECT_TRUE(file.contains("DLLPATH"));
    EXPECT_EQ(file.value("SoundFont").toString().toStdString(), DefaultSoundFontPath());
  }
  auto next = CreateSettingsRegistry();
  ViewHarness again(true, next.get());
  EXPECT_EQ(g_transport.tempo, 65);
  EXPECT_EQ(again.view->m_nPhoneType, 3);
  EXPECT_EQ(again.view->m_nKeyStart, 5);
  EXPECT_EQ(g_transport.dataFolder, "/home/user/着メロ");
  EXPECT_TRUE(again.commands->IsChecked(ID_TEMPO_60));
  EXPECT_TRUE(again.commands->IsChecked(ID_TYPE_T));
}

// The config home is moved under a plain file, so the store file cannot be made. Reading that
// missing store shows nothing, while writing at exit shows the one failure box.
TEST_F(SettingsStore, AStoreThatCannotBeWrittenIsReportedOnceAtExit) {
  QFile plain(home() + QStringLiteral("/plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  SetHome(home() + QStringLiteral("/plain"));
  auto store = CreateSettingsRegistry();
  ViewHarness h(true, store.get());
  EXPECT_EQ(g_transport.tempo, 120);
  EXPECT_TRUE(h.prompts.boxes.empty()) << "reading a store that is not there says nothing";
  h.view->OnDestroy();
  EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("レジストリの書き込みに失敗しました。")});
}
