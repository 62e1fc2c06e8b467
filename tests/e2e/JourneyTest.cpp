// User journeys through the real program: the application object, the main window,
// the real timer with KANORA.DLL, the real settings store in a temporary
// XDG_CONFIG_HOME and the real MIDI layer. Where a MIDI port is needed it is a JACK
// MIDI monitor on a private JACK server (dummy backend) that the test starts itself.
// Only the prompts (message boxes, file dialogs) are scripted.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <sstream>

#include "app/CKanoraApp.h"
#include "view/CKanoraView.h"
#include "app/CMainFrame.h"
#include "files/Cp932.h"
#include "view/CommandIds.h"
#include "view/CommandTable.h"
#include "tests/platform/JackServer.h"
#include "view/MenuCommands.h"
#include "platform/MidiJackWatch.h"
#include "sound/synth/MidiLibraryLog.h"
#include "tests/doubles/ModalDialogs.h"
#include "view/Persistence.h"
#include "tests/doubles/QtApp.h"
#include "tests/doubles/ScriptedPrompts.h"
#include "tests/support/ConfigHome.h"
#include "sound/SoundSourceDlg.h"

using namespace std::chrono_literals;

namespace {

const QString kSaveQuestion = QStringLiteral("現在のデータをファイル保存しますか？");
const QString kWriteFailed = QStringLiteral("レジストリの書き込みに失敗しました。");

std::ptrdiff_t IndexOf(const std::vector<std::string>& list, const std::string& item,
                       std::size_t from = 0) {
  auto it = std::find(list.begin() + std::ptrdiff_t(std::min(from, list.size())), list.end(), item);
  return it == list.end() ? -1 : it - list.begin();
}

class Journey : public testing::Test {
 protected:
  void SetUp() override {
    EnsureQApplication();
    ASSERT_TRUE(m_data.isValid());
    // The program finds KANORA.DLL in the current folder, as when started beside it.
    m_oldCurrent = QDir::currentPath();
    QDir::setCurrent(QStringLiteral(KANORA_DLL_DIR));
    platform::InstallMidiLibraryLog();
  }

  void TearDown() override {
    m_app.reset();
    ResetTransportState();
    QDir::setCurrent(m_oldCurrent);
  }

  QString settingsFile() const { return m_config.settingsFile(); }

  // Leaves a setting in the store as a user's hand edit would.
  void Store(const QString& name, const QString& value) {
    QSettings file(settingsFile(), QSettings::IniFormat);
    file.setValue(name, value);
    file.sync();
  }
  QString Stored(const QString& name) const {
    return QSettings(settingsFile(), QSettings::IniFormat).value(name).toString();
  }

  // A missing SoundFont: the built-in synth is not offered, the MIDI mapper is the first
  // port, and the start-up says so once.
  QString MissingSoundFont() const { return m_data.filePath(QStringLiteral("missing.sf2")); }

  /// Starts the program as main() does; false when it did not start.
  bool Start() {
    ResetTransportState();  // a new process
    m_app = std::make_unique<CKanoraApp>();
    if (!m_app->InitInstance()) return false;
    QTest::qWait(50);
    return true;
  }
  /// Closes the main window as the close box does and ends the process.
  void Exit() {
    frame()->close();
    m_app.reset();
  }

  CMainFrame* frame() const { return m_app->mainFrame(); }
  CKanoraView* view() const { return frame()->view(); }
  MenuCommands* menu() const { return frame()->commands(); }
  void Command(unsigned id) { menu()->Dispatch(id); }

  void ClickAt(int x, int y) {
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
  }
  void Record() { ClickAt(80, 198); }
  void Stop() { ClickAt(104, 198); }
  void Play() { ClickAt(128, 198); }

  /// Holds a pad key for a moment, with the clock running in between.
  void PlayKey(Qt::Key key, int holdMs = 80, int afterMs = 120) {
    QTest::keyPress(view(), key);
    QTest::qWait(holdMs);
    QTest::keyRelease(view(), key);
    QTest::qWait(afterMs);
  }

  std::vector<unsigned> Checked(const std::vector<unsigned>& group) const {
    std::vector<unsigned> out;
    for (unsigned id : group)
      if (menu()->IsChecked(id)) out.push_back(id);
    return out;
  }

  testsupport::ConfigHome m_config;
  QTemporaryDir m_data;
  QString m_oldCurrent;
  std::unique_ptr<CKanoraApp> m_app;
};

// ---- with a MIDI port --------------------------------------------------------------

class JackJourney : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    m_monitorName = "kmon" + std::to_string(::getpid());
    const std::string problem =
        m_server.startWithClient(m_monitor, {"jack_midi_dump", m_monitorName}, monitorPort());
    if (!problem.empty()) GTEST_SKIP() << problem;
  }
  void TearDown() override {
    Journey::TearDown();
    m_monitor.stop();
    m_server.stop();
  }

  std::string monitorPort() const { return m_monitorName + ":input"; }
  std::vector<std::string> received() const { return jacktest::MonitorMessages(m_monitor.output()); }
  /// What the monitor printed and who is connected to it, for failure messages.
  std::string seen() const {
    std::string text = m_monitor.output() + "connected to the monitor:";
    for (const std::string& peer : m_server.connections(monitorPort())) text += " " + peer;
    return text;
  }
  /// A message can take seconds to show on a loaded machine: the monitor's output stalls.
  bool awaitMessage(const std::string& message, std::size_t from = 0,
                    std::chrono::milliseconds limit = 10000ms) {
    return jacktest::WaitFor([&] { return IndexOf(received(), message, from) >= 0; }, limit);
  }

  /// Chooses the monitor and an instrument in 設定 › 音源＆楽器 and confirms with OK.
  /// Returns the list index of the monitor, or -1 when the dialog did not list it.
  int ChooseMonitor(int instrument, QStringList* devicesShown = nullptr) {
    return ChoosePort(monitorPort(), instrument, devicesShown);
  }
  /// The same for any port.
  int ChoosePort(const std::string& port, int instrument, QStringList* devicesShown = nullptr) {
    // The program waits half a second at most for its look at the JACK server; on a
    // loaded machine that look can end before the server answered, and the dialog then
    // lists no JACK port. The journeys are about what follows the choice: they wait
    // until the program is in touch with the server.
    jacktest::WaitFor([] { return platform::MidiJackWatch::instance().connectNow() > 0; },
                      10000ms);
    int row = -1;
    WhenShown<CSoundSourceDlg> choose([&](CSoundSourceDlg& dlg) {
      for (int i = 0; i < dlg.deviceList()->count(); ++i) {
        const QString name = dlg.deviceList()->item(i)->text();
        if (devicesShown) *devicesShown << name;
        if (name == QString::fromStdString(port)) row = i;
      }
      if (row >= 0) dlg.deviceList()->setCurrentRow(row);
      dlg.instrumentList()->setCurrentRow(instrument);
      QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    });
    Command(ID_SOUND_SETUP);
    return row;
  }

  /// Starts a monitor for each port, listed after the set-up's one in this order;
  /// empty, or why the server took none.
  std::string StartMonitors(std::initializer_list<std::pair<jacktest::Child*, std::string>> monitors) {
    for (const auto& [child, port] : monitors) {
      const std::string problem = m_server.startClient(
          *child, {"jack_midi_dump", port.substr(0, port.find(':'))}, port);
      if (!problem.empty()) return "the JACK server took no monitor client: " + problem;
    }
    return {};
  }

  /// A run of the program that chooses the port in the sound dialog and ends; the list
  /// index the dialog showed it at, or -1.
  int ChooseInAnEarlierRun(const std::string& port) {
    ScriptedPrompts prompts;
    if (!Start()) return -1;
    const int row = ChoosePort(port, 0);
    Exit();
    return row;
  }

  jacktest::Server m_server;
  jacktest::Child m_monitor;
  std::string m_monitorName;
};

TEST_F(JackJourney, APortChosenInTheDialogGetsTheProgramChangeAndTheNotesAfterIt) {
  Store(QString::fromLatin1(kSoundFontValue), MissingSoundFont());
  ScriptedPrompts prompts;
  ASSERT_TRUE(Start());
  QStringList shown;
  const int row = ChooseMonitor(40, &shown);
  ASSERT_GT(row, 0) << shown.join(", ").toStdString();
  EXPECT_EQ(shown.first(), QStringLiteral("MIDI_MAPPER"));
  EXPECT_FALSE(shown.contains(QStringLiteral("Built-in GM Synth (FluidSynth)")))
      << "the synth is not offered without its SoundFont";
  EXPECT_EQ(g_transport.midiDeviceId, row - 1);
  EXPECT_EQ(g_transport.instrument, 40);

  PlayKey(Qt::Key_8);  // pad 1: レ at key start ド, octave 0
  ASSERT_TRUE(awaitMessage("90 3e 00")) << seen();
  const auto got = received();
  const auto program = IndexOf(got, "c0 28");
  ASSERT_GE(program, 0) << seen();
  const auto on = IndexOf(got, "90 3e 64", std::size_t(program));
  ASSERT_GT(on, program) << "the note comes after the program change";
  EXPECT_GT(IndexOf(got, "90 3e 00", std::size_t(on)), on);
  Exit();
  EXPECT_EQ(Stored("uOtoId"), QString::number(row - 1));
  EXPECT_EQ(Stored("InstId"), QStringLiteral("40"));
}

// With its SoundFont the built-in synth is the MIDI mapper; with no PulseAudio server to
// be found it plays through the JACK server, and the sound dialog says so.
TEST_F(JackJourney, TheSoundDialogShowsTheSynthPlayingThroughJack) {
  const QByteArray oldPulse = qgetenv("PULSE_SERVER");
  qputenv("PULSE_SERVER", QFile::encodeName(m_data.filePath(QStringLiteral("no-pulse"))));
  // The synth's JACK output needs the program in touch with the server (see ChoosePort).
  jacktest::WaitFor([] { return platform::MidiJackWatch::instance().connectNow() > 0; },
                    10000ms);
  ScriptedPrompts prompts;
  const bool started = Start();
  if (oldPulse.isNull())
    qunsetenv("PULSE_SERVER");
  else
    qputenv("PULSE_SERVER", oldPulse);
  ASSERT_TRUE(started);
  ASSERT_EQ(g_transport.midiOpen, 1) << prompts.texts().join('|').toStdString();
  QString line;
  {
    WhenShown<CSoundSourceDlg> look([&](CSoundSourceDlg& dlg) {
      line = dlg.soundOutputLine()->text();
      QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    });
    Command(ID_SOUND_SETUP);
  }
  EXPECT_EQ(line, QStringLiteral("JACK 48000 Hz, 256 フレーム/周期 (5.3 ms)"));
  Exit();
}

TEST_F(JackJourney, SettingsPlayRecordSaveCloseAndStartAgain) {
  Store(QString::fromLatin1(kSoundFontValue), MissingSoundFont());
  const QString song = m_data.filePath(QStringLiteral("song.txt"));
  std::string savedText;
  int monitorDevice = -1;
  {
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start());
    // The missing SoundFont is reported once, at start-up.
    ASSERT_FALSE(prompts.boxes.empty());
    EXPECT_TRUE(prompts.boxes.front().text.contains(MissingSoundFont()))
        << prompts.boxes.front().text.toStdString();
    EXPECT_EQ(std::count_if(prompts.boxes.begin(), prompts.boxes.end(),
                            [&](const auto& b) { return b.text.contains(MissingSoundFont()); }),
              1);
    prompts.boxes.clear();

    // Settings.
    for (unsigned id : {ID_TEMPO_200, ID_VOLUME_127, ID_KEY_RE, ID_OCTAVE_PLUS1, ID_VIEW_TEL})
      Command(id);
    const int row = ChooseMonitor(40);
    ASSERT_GT(row, 0);
    monitorDevice = row - 1;
    const std::size_t afterDialog = received().size();

    // Play a key: pad 1 is ミ at key start レ, raised an octave: 76 at velocity 127.
    PlayKey(Qt::Key_8);
    ASSERT_TRUE(awaitMessage("90 4c 00", afterDialog)) << seen();
    EXPECT_GE(IndexOf(received(), "90 4c 7f", afterDialog), 0) << seen();

    // Record two notes over the metronome, then stop.
    Record();
    EXPECT_TRUE(g_transport.recording);
    QTest::qWait(150);
    PlayKey(Qt::Key_8);
    PlayKey(Qt::Key_9);
    Stop();
    EXPECT_FALSE(g_transport.recording);
    ASSERT_EQ(g_transport.eventCount, 4);
    EXPECT_TRUE(awaitMessage("99 2a 7f")) << "the metronome clicks";
    const std::string doremi = view()->m_strSongText;
    EXPECT_FALSE(doremi.empty());
    EXPECT_EQ(view()->m_bModified, 1);

    // Play it back once round.
    Play();
    QTest::qWait(300);
    Stop();

    // Another phone type renders the same performance anew.
    Command(ID_TYPE_P207);
    EXPECT_EQ(view()->m_nPhoneType, 2);
    EXPECT_NE(view()->m_strSongText, doremi);
    savedText = view()->m_strSongText;

    // Save under a name.
    prompts.fileChoices = {song};
    Command(ID_FILE_SAVE_AS);
    ASSERT_TRUE(QFile::exists(song));
    EXPECT_EQ(view()->m_bModified, 0);
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("Kanora - [song.txt]"));

    // Close: nothing unsaved, nothing to ask; the settings are written.
    Exit();
    EXPECT_FALSE(prompts.texts().contains(kSaveQuestion));
    EXPECT_FALSE(prompts.texts().contains(kWriteFailed));
  }

  // What the user finds in the settings file.
  EXPECT_EQ(Stored("tempo"), QStringLiteral("200"));
  EXPECT_EQ(Stored("velocity"), QStringLiteral("127"));
  EXPECT_EQ(Stored("keyset"), QStringLiteral("0"));
  EXPECT_EQ(Stored("teltype"), QStringLiteral("2"));
  EXPECT_EQ(Stored("key_start"), QStringLiteral("1"));
  EXPECT_EQ(Stored("oct"), QStringLiteral("2"));
  EXPECT_EQ(Stored("uOtoId"), QString::number(monitorDevice));
  EXPECT_EQ(Stored("InstId"), QStringLiteral("40"));
  EXPECT_EQ(Stored("DLLPATH"), QDir(QStringLiteral(KANORA_DLL_DIR)).absolutePath());
  EXPECT_EQ(Stored("SoundFont"), MissingSoundFont());

  // Start again: every setting as left, the port on the monitor, the melody loads.
  {
    ScriptedPrompts prompts;
    const std::size_t before = received().size();
    ASSERT_TRUE(Start());
    EXPECT_EQ(g_transport.tempo, 200);
    EXPECT_EQ(view()->m_nVelocity, 127);
    EXPECT_EQ(view()->m_nKeyDisplay, 0);
    EXPECT_EQ(view()->m_nPhoneType, 2);
    EXPECT_EQ(view()->m_nKeyStart, 1);
    EXPECT_EQ(view()->m_nOctave, 2);
    EXPECT_EQ(g_transport.midiDeviceId, monitorDevice);
    EXPECT_EQ(g_transport.instrument, 40);
    using V = std::vector<unsigned>;
    EXPECT_EQ(Checked({ID_TEMPO_60, ID_TEMPO_75, ID_TEMPO_100, ID_TEMPO_120, ID_TEMPO_125,
                       ID_TEMPO_150, ID_TEMPO_200}),
              V{ID_TEMPO_200});
    EXPECT_EQ(Checked({ID_VOLUME_80, ID_VOLUME_100, ID_VOLUME_127}), V{ID_VOLUME_127});
    EXPECT_EQ(Checked({ID_VIEW_DOREMI, ID_VIEW_TEL}), V{ID_VIEW_TEL});
    EXPECT_EQ(Checked(RadioItems(RadioGroup::PhoneType)), V{ID_TYPE_P207});
    EXPECT_EQ(Checked({ID_KEY_DO, ID_KEY_RE, ID_KEY_MI}), V{ID_KEY_RE});
    EXPECT_EQ(Checked({ID_OCTAVE_MINUS1, ID_OCTAVE_0, ID_OCTAVE_PLUS1}), V{ID_OCTAVE_PLUS1});

    // The stored device sounds the keypad; no program change at start-up. The port's new
    // link to the monitor carries data only once the server has taken it into its graph,
    // later on a loaded machine: the key is played until the monitor hears it.
    ASSERT_TRUE(jacktest::WaitFor(
        [&] {
          PlayKey(Qt::Key_8);
          return awaitMessage("90 4c 00", before, 3000ms);
        },
        15000ms))
        << seen();
    EXPECT_LT(IndexOf(received(), "c0 28", before), 0);

    prompts.fileChoices = {song};
    Command(ID_FILE_OPEN);
    EXPECT_EQ(view()->m_strSongText, savedText);
    EXPECT_EQ(view()->m_nPhoneType, 2);
    // The melody plays from the file, both recorded notes of it: the last key of the
    // text is read too.
    ASSERT_EQ(g_transport.eventCount, 4);
    const std::size_t beforePlay = received().size();
    Play();
    // The ticks reach the view through its event loop, which must run while waiting.
    const bool heard = QTest::qWaitFor(
        [&] { return IndexOf(received(), "90 58 7f", beforePlay) >= 0; }, 5000);
    Stop();
    EXPECT_TRUE(heard) << seen();
    EXPECT_EQ(g_transport.dataFolder, QDir(m_data.path()).absolutePath().toStdString());
    Exit();
    EXPECT_FALSE(prompts.texts().contains(kSaveQuestion));
  }
  EXPECT_EQ(Stored("DATAPATH"), QDir(m_data.path()).absolutePath());
}

// Another program's port goes while the program runs: the ports after it move up one
// place in the list, and the index the port was opened on now names the next port.
TEST_F(JackJourney, ThePortChosenStaysChosenWhenAnotherProgramsPortGoes) {
  Store(QString::fromLatin1(kSoundFontValue), MissingSoundFont());
  // Listed in the order they came: the monitor of the set-up, then these two.
  jacktest::Child chosen, next;
  const std::string chosenPort = "kmonB" + std::to_string(::getpid()) + ":input";
  const std::string nextPort = "kmonC" + std::to_string(::getpid()) + ":input";
  for (auto [child, port] : {std::pair{&chosen, &chosenPort}, std::pair{&next, &nextPort}}) {
    const std::string problem = m_server.startClient(
        *child, {"jack_midi_dump", port->substr(0, port->find(':'))}, *port);
    if (!problem.empty()) GTEST_SKIP() << "the JACK server took no monitor client: " << problem;
  }
  auto heard = [](const jacktest::Child& monitor) {
    return jacktest::MonitorMessages(monitor.output());
  };
  auto awaitAt = [&](const jacktest::Child& monitor, const std::string& message) {
    return jacktest::WaitFor([&] { return IndexOf(heard(monitor), message) >= 0; }, 10000ms);
  };

  ScriptedPrompts prompts;
  ASSERT_TRUE(Start());
  prompts.boxes.clear();  // the missing SoundFont, said at start-up
  const int row = ChoosePort(chosenPort, 40);
  ASSERT_GT(row, 0);
  ASSERT_TRUE(awaitAt(chosen, "c0 28")) << chosen.output();

  // The monitor listed before the chosen port goes.
  m_monitor.stop();
  ASSERT_TRUE(jacktest::WaitFor([&] { return !m_server.hasPort(monitorPort()); }, 5000ms));

  Stop();  // the stop button resets the port: close, then open again
  PlayKey(Qt::Key_8);
  EXPECT_TRUE(awaitAt(chosen, "90 3e 64")) << "the chosen port: " << chosen.output();
  EXPECT_LT(IndexOf(heard(next), "90 3e 64"), 0) << "the port after it: " << next.output();
  EXPECT_EQ(g_transport.midiDeviceId, row - 2);
  Exit();
  EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts().join('|').toStdString();
  // What the next start opens is the chosen port, at its place now.
  EXPECT_EQ(Stored("uOtoId"), QString::number(row - 2));
}

TEST_F(JackJourney, TheIndexStoredAtExitFollowsThePortOpened) {
  Store(QString::fromLatin1(kSoundFontValue), MissingSoundFont());
  jacktest::Child chosen;
  const std::string chosenPort = "kmonB" + std::to_string(::getpid()) + ":input";
  const std::string problem = m_server.startClient(
      chosen, {"jack_midi_dump", chosenPort.substr(0, chosenPort.find(':'))}, chosenPort);
  if (!problem.empty()) GTEST_SKIP() << "the JACK server took no monitor client: " << problem;

  ScriptedPrompts prompts;
  ASSERT_TRUE(Start());
  const int row = ChoosePort(chosenPort, 0);
  ASSERT_GT(row, 0);
  // The port before it goes while the program runs; no reset follows before the exit.
  m_monitor.stop();
  ASSERT_TRUE(jacktest::WaitFor([&] { return !m_server.hasPort(monitorPort()); }, 5000ms));
  Exit();
  EXPECT_EQ(Stored("uOtoId"), QString::number(row - 2));
}

// A keyboard on the MIDI input: jack_midiseq plays C4 (note 60) twice a second. Chosen
// in the sound dialog, it is linked to the program's own JACK port; its notes sound on
// the output (the monitor) at the pads' velocity and are recorded as pad presses. The
// choice is stored by name and taken up again at the next start; when the keyboard goes,
// one box says so and the input is none from then on.
TEST_F(JackJourney, AKeyboardOnTheMidiInputSoundsOnTheOutputAndIsRecorded) {
  Store(QString::fromLatin1(kSoundFontValue), MissingSoundFont());
  jacktest::Child keyboard;
  const std::string keyboardPort = "kseq" + std::to_string(::getpid()) + ":out";
  const std::string problem = m_server.startClient(
      keyboard, {"jack_midiseq", keyboardPort.substr(0, keyboardPort.find(':')), "24000", "0",
                 "60", "8000"},
      keyboardPort);
  if (!problem.empty()) GTEST_SKIP() << "the JACK server took no sequencer client: " << problem;
  // What the keyboard is linked to, as a patchbay shows it.
  const auto linkedToOwnPort = [&] {
    for (const std::string& peer : m_server.connections(keyboardPort))
      if (peer.ends_with(":midi_in") && peer.starts_with("Kanora")) return true;
    return false;
  };

  ScriptedPrompts prompts;
  ASSERT_TRUE(Start());
  jacktest::WaitFor([] { return platform::MidiJackWatch::instance().connectNow() > 0; },
                    10000ms);
  int outputRow = -1, inputRow = -1;
  QString ownPort;
  QStringList inputs;
  WhenShown<CSoundSourceDlg> choose([&](CSoundSourceDlg& dlg) {
    for (int i = 0; i < dlg.deviceList()->count(); ++i)
      if (dlg.deviceList()->item(i)->text() == QString::fromStdString(monitorPort())) outputRow = i;
    for (int i = 0; i < dlg.midiInputList()->count(); ++i) {
      inputs << dlg.midiInputList()->item(i)->text();
      if (inputs.last() == QString::fromStdString(keyboardPort)) inputRow = i;
    }
    ownPort = dlg.midiInputPortLine()->text();
    dlg.deviceList()->setCurrentRow(outputRow);
    dlg.midiInputList()->setCurrentRow(inputRow);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
  });
  Command(ID_SOUND_SETUP);
  ASSERT_GT(outputRow, 0);
  ASSERT_GT(inputRow, 0) << inputs.join(", ").toStdString();
  EXPECT_EQ(inputs.first(), QStringLiteral("なし"));
  EXPECT_FALSE(inputs.filter(QStringLiteral(":midi_in")).size()) << "its own port is no source";
  EXPECT_TRUE(ownPort.startsWith(QStringLiteral("Kanora")) && ownPort.endsWith(QStringLiteral(":midi_in")))
      << ownPort.toStdString();
  EXPECT_TRUE(m_server.hasPort(ownPort.toStdString()));
  EXPECT_TRUE(linkedToOwnPort());

  // Heard: the note at the pads' velocity (100), then its end. The notes reach the view
  // through its event loop, which must run while waiting.
  const auto heard = [&](const std::string& message, std::size_t from = 0) {
    return QTest::qWaitFor([&] { return IndexOf(received(), message, from) >= 0; }, 10000);
  };
  ASSERT_TRUE(heard("90 3c 64")) << seen();
  ASSERT_TRUE(heard("90 3c 00", std::size_t(IndexOf(received(), "90 3c 64")))) << seen();

  // Recorded: every note the keyboard played while recording, as pad presses.
  Record();
  QTest::qWait(1600);
  Stop();
  const std::vector<NoteEvent> events(view()->m_pEvents,
                                      view()->m_pEvents + g_transport.eventCount);
  ASSERT_GE(events.size(), 4u) << "at least two notes in 1.6 s";
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].note, 60);
    EXPECT_EQ(events[i].velocity, i % 2 == 0 ? 100 : 0);
  }
  EXPECT_NE(QString::fromStdString(cp932::ToUtf8(view()->m_strSongText)).indexOf(QStringLiteral("ド")), -1)
      << cp932::ToUtf8(view()->m_strSongText);
  prompts.answers = {platform::IDNO};  // the melody is not saved
  Exit();
  EXPECT_EQ(Stored("MidiInName"), QString::fromStdString(keyboardPort));

  // The next start listens to it again, found by its name.
  {
    ScriptedPrompts again;
    ASSERT_TRUE(Start());
    EXPECT_EQ(view()->m_strMidiInput, keyboardPort);
    EXPECT_TRUE(jacktest::WaitFor(linkedToOwnPort, 5000ms));

    // The keyboard goes: one box, and none from then on. (The start told about the
    // missing SoundFont before.)
    const auto inputBoxes = [&] { return again.texts().filter(QStringLiteral("MIDI入力")); };
    keyboard.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inputBoxes().empty(); }, 5000));
    QTest::qWait(2500);
    EXPECT_EQ(inputBoxes(),
              QStringList{QStringLiteral("MIDI入力ポート「%1」が見つかりません。MIDI入力は「なし」になります。")
                              .arg(QString::fromStdString(keyboardPort))});
    EXPECT_EQ(view()->m_strMidiInput, "");
    Exit();
  }
  EXPECT_EQ(Stored("MidiInName"), QString());
}

// Two more monitors after the set-up's one, and a run of the program that chose the
// first of them (listed at `row` in the sound dialog) and ended.
class EarlierRun : public JackJourney {
 protected:
  void SetUp() override {
    JackJourney::SetUp();
    if (IsSkipped()) return;
    Store(QString::fromLatin1(kSoundFontValue), MissingSoundFont());
    chosenPort = "kmonB" + std::to_string(::getpid()) + ":input";
    nextPort = "kmonC" + std::to_string(::getpid()) + ":input";
    if (const std::string problem = StartMonitors({{&chosen, chosenPort}, {&next, nextPort}});
        !problem.empty())
      GTEST_SKIP() << problem;
    row = ChooseInAnEarlierRun(chosenPort);
    ASSERT_GT(row, 0);
  }
  void TearDown() override {
    chosen.stop();
    next.stop();
    JackJourney::TearDown();
  }

  jacktest::Child chosen, next;
  std::string chosenPort, nextPort;
  int row = -1;
};

// Between two runs another program's port goes: the chosen port moves up one place,
// and the next port takes the index stored for it. The next start opens the chosen one,
// found by its name.
TEST_F(EarlierRun, ThePortChosenIsOpenedByItsNameAtTheNextStart) {
  EXPECT_EQ(Stored("uOtoId"), QString::number(row - 1));
  EXPECT_EQ(Stored(kDeviceNameValue), QString::fromStdString(chosenPort));

  m_monitor.stop();
  ASSERT_TRUE(jacktest::WaitFor([&] { return !m_server.hasPort(monitorPort()); }, 5000ms));

  ScriptedPrompts prompts;
  ASSERT_TRUE(Start());
  EXPECT_EQ(g_transport.midiDeviceId, row - 2);
  // The new link carries data once the server has taken it into its graph.
  ASSERT_TRUE(jacktest::WaitFor(
      [&] {
        PlayKey(Qt::Key_8);
        return jacktest::WaitFor(
            [&] { return IndexOf(jacktest::MonitorMessages(chosen.output()), "90 3e 64") >= 0; },
            3000ms);
      },
      15000ms))
      << "the chosen port: " << chosen.output();
  EXPECT_LT(IndexOf(jacktest::MonitorMessages(next.output()), "90 3e 64"), 0)
      << "the port at its old index: " << next.output();
  Stop();
  Exit();
  // Only the missing SoundFont, said at start-up.
  EXPECT_EQ(prompts.boxes.size(), 1u) << prompts.texts().join('|').toStdString();
  EXPECT_EQ(Stored("uOtoId"), QString::number(row - 2));
}

// The chosen port's program has ended by the next start: one box names the port and the
// device that sounds instead, and the stop button, playback and the keypad add none.
TEST_F(EarlierRun, APortMissingAtTheNextStartIsToldOnceAndStaysChosen) {
  chosen.stop();
  ASSERT_TRUE(jacktest::WaitFor([&] { return !m_server.hasPort(chosenPort); }, 5000ms));

  ScriptedPrompts prompts;
  // The program's look at the server must have found it for the port to be missing
  // from a list that has JACK ports at all (see ChoosePort).
  jacktest::WaitFor([] { return platform::MidiJackWatch::instance().connectNow() > 0; },
                    10000ms);
  ASSERT_TRUE(Start());
  ASSERT_EQ(prompts.boxes.size(), 2u) << prompts.texts().join('|').toStdString();
  const QString box = prompts.boxes[1].text;
  const QString named =
      QStringLiteral("MIDI出力デバイス「%1」が見つかりません。代わりに「").arg(QString::fromStdString(chosenPort));
  EXPECT_TRUE(box.startsWith(named)) << box.toStdString();
  EXPECT_TRUE(box.endsWith(QStringLiteral("」を使います。"))) << box.toStdString();
  // What sounds instead is the first device the sound dialog lists.
  QString first;
  {
    WhenShown<CSoundSourceDlg> look([&](CSoundSourceDlg& dlg) {
      if (dlg.deviceList()->count() > 1) first = dlg.deviceList()->item(1)->text();
      EXPECT_EQ(dlg.deviceList()->currentRow(), -1) << "the missing port has no entry";
      QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    });
    Command(ID_SOUND_SETUP);
  }
  EXPECT_EQ(box, named + first + QStringLiteral("」を使います。"));
  EXPECT_EQ(g_transport.midiOpen, 1);

  PlayKey(Qt::Key_8);
  Stop();
  Play();
  QTest::qWait(200);
  Stop();
  Record();
  PlayKey(Qt::Key_9);
  Stop();
  Play();
  QTest::qWait(300);
  Stop();
  view()->m_bModified = 0;
  Exit();
  EXPECT_EQ(prompts.boxes.size(), 2u) << prompts.texts().join('|').toStdString();
  // Not the port that now stands at the chosen one's index.
  EXPECT_LT(IndexOf(jacktest::MonitorMessages(next.output()), "90 3e 64"), 0) << next.output();
  // Still the choice: the next start opens it when it is back.
  EXPECT_EQ(Stored(kDeviceNameValue), QString::fromStdString(chosenPort));
}

// A JACK server record whose server does not answer (here a server stopped where it
// stands): libjack waits for it, on its own thread; the window must not.
TEST_F(Journey, AJackServerThatDoesNotAnswerDoesNotHoldUpTheWindow) {
  jacktest::Server server;
  const std::string problem = server.start();
  if (!problem.empty()) GTEST_SKIP() << "no JACK server for this test: " << problem;
  server.freeze();

  ScriptedPrompts prompts;
  ResetTransportState();
  QElapsedTimer clock;
  clock.start();
  m_app = std::make_unique<CKanoraApp>();
  ASSERT_TRUE(m_app->InitInstance());
  const qint64 shownAfter = clock.elapsed();
  EXPECT_TRUE(frame()->isVisible());
  EXPECT_LT(shownAfter, 1000) << "the window came after " << shownAfter << " ms";
  // The program goes on without JACK: the keypad plays, the port resets, it closes.
  PlayKey(Qt::Key_8);
  Stop();
  clock.restart();
  Exit();
  EXPECT_LT(clock.elapsed(), 1000);
}

// ---- whatever MIDI the machine has ---------------------------------------------------

// A device id no list has an entry for, as a hand edit can leave it: the dialog shows
// no device chosen, and OK without a choice falls back to the MIDI mapper.
TEST_F(Journey, TheLargestDeviceIdInTheSettingsLeavesTheDialogWithoutAChoice) {
  // The values are read in order up to the first one missing: those before it are there.
  for (const char* value : {"tempo", "velocity", "keyset", "teltype", "key_start", "oct"})
    Store(QString::fromLatin1(value), QStringLiteral("1"));
  Store(QStringLiteral("uOtoId"), QStringLiteral("2147483647"));
  ScriptedPrompts prompts;
  ASSERT_TRUE(Start());
  EXPECT_EQ(g_transport.midiDeviceId, 2147483647);
  int selected = -2;
  {
    WhenShown<CSoundSourceDlg> confirm([&](CSoundSourceDlg& dlg) {
      const auto rows = dlg.deviceList()->selectionModel()->selectedRows();
      selected = rows.isEmpty() ? -1 : rows.first().row();
      QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    });
    Command(ID_SOUND_SETUP);
  }
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(g_transport.midiDeviceId, -1);
  Exit();
  EXPECT_EQ(Stored("uOtoId"), QStringLiteral("-1"));
}

TEST_F(Journey, ClosingDuringARecordingAsksAndNoKeepsTheSettingsButNoMelody) {
  Store(QString::fromLatin1(kSoundFontValue), MissingSoundFont());
  {
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start());
    Command(ID_TEMPO_75);
    Command(ID_TYPE_T);
    Record();
    QTest::qWait(120);
    PlayKey(Qt::Key_J);
    ASSERT_TRUE(g_transport.recording);
    prompts.boxes.clear();
    prompts.answers = {platform::IDNO};
    Exit();
    // The recording was ended and rendered, then the question came.
    EXPECT_TRUE(prompts.texts().contains(kSaveQuestion)) << prompts.texts().join('|').toStdString();
    EXPECT_FALSE(prompts.texts().contains(kWriteFailed));
    EXPECT_TRUE(prompts.dialogs.empty());
  }
  EXPECT_TRUE(QDir(m_data.path()).entryList(QDir::Files).isEmpty()) << "no melody written";
  EXPECT_EQ(Stored("tempo"), QStringLiteral("75"));
  EXPECT_EQ(Stored("teltype"), QStringLiteral("3"));

  ScriptedPrompts prompts;
  ASSERT_TRUE(Start());
  EXPECT_EQ(g_transport.tempo, 75);
  EXPECT_TRUE(menu()->IsChecked(ID_TEMPO_75));
  EXPECT_TRUE(menu()->IsChecked(ID_TYPE_T));
  EXPECT_EQ(view()->m_strSongText, "") << "a new start has no melody";
  Exit();
}

TEST_F(Journey, YesWithoutAFileAndACancelledSaveDialogKeepsTheWindowUntilNo) {
  Store(QString::fromLatin1(kSoundFontValue), MissingSoundFont());
  ScriptedPrompts prompts;
  ASSERT_TRUE(Start());
  Command(ID_VOLUME_80);
  Record();
  QTest::qWait(120);
  PlayKey(Qt::Key_K);
  Stop();
  const std::string recorded = view()->m_strSongText;
  ASSERT_FALSE(recorded.empty());

  // Ctrl+S on a melody that has no file yet asks for a name; cancelled, nothing changes.
  frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
  prompts.fileChoices = {std::nullopt};
  QTest::keyClick(view(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(prompts.dialogs.size(), 1u);
  EXPECT_FALSE(prompts.dialogs[0].open);
  EXPECT_EQ(view()->m_bModified, 1);

  prompts.answers = {platform::IDYES};
  prompts.fileChoices = {std::nullopt};
  frame()->close();
  EXPECT_TRUE(prompts.texts().contains(kSaveQuestion));
  ASSERT_EQ(prompts.dialogs.size(), 2u);
  EXPECT_FALSE(prompts.dialogs[1].open);
  EXPECT_TRUE(frame()->isVisible()) << "the window stays";
  EXPECT_EQ(view()->m_strSongText, recorded);
  EXPECT_EQ(view()->m_bModified, 1);
  EXPECT_TRUE(Stored("velocity").isEmpty()) << "nothing stored yet";

  // No: the program ends without the melody and stores the settings.
  prompts.answers = {platform::IDNO};
  Exit();
  EXPECT_EQ(prompts.dialogs.size(), 2u);
  EXPECT_TRUE(QDir(m_data.path()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(Stored("velocity"), QStringLiteral("80"));
}

TEST_F(Journey, ASettingsFolderThatCannotBeWrittenIsReportedOnceAtExit) {
  // The settings folder's place is taken by a plain file.
  QFile plain(m_config.path() + QStringLiteral("/Vestrel"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  ScriptedPrompts prompts;
  ASSERT_TRUE(Start());
  EXPECT_EQ(g_transport.tempo, 120);
  prompts.boxes.clear();
  Exit();
  EXPECT_EQ(prompts.texts().count(kWriteFailed), 1);
}

}  // namespace
