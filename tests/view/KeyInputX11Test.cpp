// Playing the keypad with real keys: the view's window on a private Xvfb server, keys
// pressed and released through XTest, the MIDI port a double in the process. Skips
// where no Xvfb can be started.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "tests/platform/JackServer.h"
#include "tests/doubles/ViewHarness.h"
#include "tests/view/XTestKeyboard.h"

using Msg = FakeMidiOut::Msg;

void PrintTo(const Msg& m, std::ostream* out) {
  *out << std::hex << "(" << m.status << " " << m.data1 << " " << m.data2 << ")";
}
using namespace std::chrono_literals;

namespace {

// XKB keycodes of the keys used here (the evdev code + 8): a key's place on the keyboard.
constexpr unsigned kKey7 = 16, kKeyU = 30, kKeyPeriod = 60, kKeyM = 58;
constexpr unsigned kKeypad0 = 90, kKeypadDecimal = 91;
constexpr unsigned kShiftL = 50, kControlL = 37, kAltL = 64;
constexpr unsigned kF5 = 71, kF6 = 72, kF7 = 73, kF8 = 74, kKeyZ = 52;
constexpr unsigned kEscape = 9, kKeyF = 41, kRight = 114;

/// A private Xvfb server for the whole test program; the Qt application of the
/// program runs on it with the xcb platform.
class XServer : public testing::Environment {
 public:
  static XServer* instance;

  void SetUp() override {
    instance = this;
    if (!jacktest::OnPath("Xvfb")) {
      m_problem = "Xvfb is not installed";
      return;
    }
    m_log = testing::TempDir() + "/kanora-xvfb-" + std::to_string(::getpid());
    // -displayfd 1 writes the number of the display it found free to the log.
    if (!m_xvfb.start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                       "800x600x24"},
                      m_log)) {
      m_problem = "Xvfb did not start";
      return;
    }
    // Its warnings go to the same log: the number is the line of digits alone.
    std::string number;
    jacktest::WaitFor(
        [&] {
          std::stringstream lines(m_xvfb.output());
          for (std::string line; std::getline(lines, line) && !lines.eof();)
            if (!line.empty() && std::all_of(line.begin(), line.end(), ::isdigit)) {
              number = line;
              return true;
            }
          return false;
        },
        20000ms);
    if (number.empty()) {
      m_problem = "Xvfb gave no display: " + m_xvfb.output();
      return;
    }
    m_display = ":" + number;
    qputenv("DISPLAY", QByteArray::fromStdString(m_display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    m_problem = m_keyboard.Open(m_display);
  }

  void TearDown() override {
    // The clients go before their server.
    delete QCoreApplication::instance();
    m_keyboard.Close();
    m_xvfb.stop();
    std::remove(m_log.c_str());
  }

  const std::string& problem() const { return m_problem; }
  const std::string& display() const { return m_display; }

  /// Presses or releases the key at an XKB keycode, as the keyboard would.
  void Key(unsigned keycode, bool down) { m_keyboard.Key(keycode, down); }
  XTestKeyboard& input() { return m_keyboard; }

 private:
  jacktest::Child m_xvfb;
  std::string m_log, m_display, m_problem;
  XTestKeyboard m_keyboard;
};
XServer* XServer::instance = nullptr;
[[maybe_unused]] testing::Environment* const kXServer =
    testing::AddGlobalTestEnvironment(new XServer);

/// Keeps both cores busy with spinning processes while it lives.
class BusyCores {
 public:
  BusyCores() {
    for (jacktest::Child& spinner : m_spinners)
      spinner.start({"sh", "-c", "while :; do :; done"}, "/dev/null");
  }

 private:
  jacktest::Child m_spinners[2];
};

class RealKeys : public testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::instance->problem().empty()) GTEST_SKIP() << XServer::instance->problem();
    h = std::make_unique<ViewHarness>();
    h->frame->show();
    h->frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h->frame.get()));
    h->view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h->view->hasFocus(); }));
  }

  void TearDown() override {
    if (!h) return;
    h->frame.reset();
    // Nothing of one test reaches the next.
    QTest::qWait(50);
  }

  void Key(unsigned keycode, bool down) { XServer::instance->Key(keycode, down); }
  /// Moves the pointer onto a point of the view, or presses or releases the left button
  /// where it is, and lets the view take it.
  void PointAt(QPoint inView) {
    const QPoint p = h->view->mapToGlobal(inView);
    XServer::instance->input().MovePointer(p.x(), p.y());
    QTest::qWait(30);
  }
  void LeftButton(bool down) {
    XServer::instance->input().Button(1, down);
    QTest::qWait(30);
  }
  /// Presses (or releases) the keys in order, a moment apart, and lets the view take them.
  void Press(std::initializer_list<unsigned> keys) {
    for (unsigned k : keys) {
      Key(k, true);
      QTest::qWait(30);
    }
  }
  void Release(std::initializer_list<unsigned> keys) {
    for (unsigned k : keys) {
      Key(k, false);
      QTest::qWait(30);
    }
  }
  /// The messages of the keypad (channel 1; the metronome clicks on channel 10).
  std::vector<Msg> PadMessages() const {
    std::vector<Msg> pads;
    for (const Msg& m : h->midi.messages())
      if (m.status == 0x90) pads.push_back(m);
    return pads;
  }
  /// Waits until the keypad has sent `count` messages or the time is up.
  std::vector<Msg> AwaitMessages(std::size_t count, int ms = 2000) {
    (void)QTest::qWaitFor([&] { return PadMessages().size() >= count; }, ms);
    QTest::qWait(50);  // and nothing more arrives
    return PadMessages();
  }
  int NoteOns() const {
    const auto sent = PadMessages();
    return int(std::count_if(sent.begin(), sent.end(), [](const Msg& m) { return m.data2 != 0; }));
  }
  bool SetLayout(const char* layout) {
    const std::string command =
        "setxkbmap -display " + XServer::instance->display() + " -layout " + layout;
    return jacktest::OnPath("setxkbmap") && std::system(command.c_str()) == 0;
  }

  std::unique_ptr<ViewHarness> h;
};

TEST_F(RealKeys, AKeyHeldOnABusyMachineStrikesOnceAndIsCapturedOnce) {
  BusyCores busy;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    h->midi.sent.clear();
    h->ClickRecord();
    h->Tick(3);
    Key(kKey7, true);
    // Long past the server's repeat delay: dozens of repeats.
    QTest::qWait(3000);
    Key(kKey7, false);
    EXPECT_EQ(AwaitMessages(3), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));
    EXPECT_EQ(NoteOns(), 1);
    EXPECT_EQ(g_transport.eventCount, 2);
    h->ClickStop();
  }
}

TEST_F(RealKeys, AReleaseUnderShiftEndsThePadItsPressPlayed) {
  // 7, Shift, release 7 (which types "&" by then), release Shift.
  Press({kKey7, kShiftL});
  Release({kKey7, kShiftL});
  EXPECT_EQ(AwaitMessages(3), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));

  // The period held across Shift: the sharp ends with its key, so the next note is not
  // raised.
  h->midi.sent.clear();
  Press({kKeyPeriod, kShiftL});
  Release({kKeyPeriod, kShiftL});
  QTest::qWait(50);
  EXPECT_EQ(g_transport.sharpHeld, 0);
  h->midi.sent.clear();
  Press({kKey7});
  Release({kKey7});
  EXPECT_EQ(AwaitMessages(3), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));

  // Shift held first: the key still plays its pad.
  h->midi.sent.clear();
  Press({kShiftL, kKey7});
  Release({kKey7, kShiftL});
  EXPECT_EQ(AwaitMessages(3), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));
}

TEST_F(RealKeys, CtrlPlaysThePadsAndAFilteredPressEndsNothing) {
  struct Case {
    unsigned key;
    int note;
  } cases[] = {{kKey7, 60}, {kKeyU, 65}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keycode " << c.key);
    h->midi.sent.clear();
    Press({kControlL, c.key});
    Release({c.key, kControlL});
    const int r = c.note % 12 == 4 || c.note % 12 == 11 ? 0 : 1;
    EXPECT_EQ(AwaitMessages(3), (std::vector<Msg>{{0x90, c.note, 100}, {0x90, c.note, 0},
                                                  {0x90, c.note + r, 0}}));
  }

  // Alt makes a system key, which the keypad does not read: neither its press nor its
  // release sends anything.
  h->midi.sent.clear();
  Press({kAltL, kKey7});
  Release({kKey7, kAltL});
  QTest::qWait(200);
  EXPECT_TRUE(h->midi.sent.empty());
  // With Num Lock off the keypad's 0 and "." type Insert and Delete: Ctrl+Insert and
  // Shift+Delete are accelerators, which take the press before the keypad; its release
  // then ends nothing either, and the Clear pad is not pressed.
  const auto resets = h->midi.resets;
  Press({kControlL, kKeypad0});
  Release({kKeypad0, kControlL});
  Press({kShiftL, kKeypadDecimal});
  Release({kKeypadDecimal, kShiftL});
  QTest::qWait(200);
  EXPECT_TRUE(h->midi.sent.empty());
  EXPECT_EQ(h->midi.resets, resets);

  // Nor does a pad key that went down while another widget had the focus.
  h->midi.sent.clear();
  h->view->clearFocus();
  Press({kKey7});
  h->view->setFocus();
  QTest::qWait(50);
  Release({kKey7});
  QTest::qWait(200);
  EXPECT_TRUE(h->midi.sent.empty());
}

TEST_F(RealKeys, APadHeldWhenTheFocusGoesEndsThenAndPlaysAgainAfterwards) {
  Press({kKey7});
  h->view->clearFocus();
  EXPECT_EQ(AwaitMessages(3), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));
  Release({kKey7});
  h->view->setFocus();
  h->midi.sent.clear();
  Press({kKey7});
  Release({kKey7});
  EXPECT_EQ(AwaitMessages(3), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));
}

TEST_F(RealKeys, APadHeldByTheMouseAndByItsKeyEndsWithEachAndWhenTheFocusGoes) {
  const std::vector<Msg> on{{0x90, 60, 100}}, off{{0x90, 60, 0}, {0x90, 61, 0}};
  auto concat = [](std::initializer_list<std::vector<Msg>> parts) {
    std::vector<Msg> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The mouse on the first pad and its key 7, let go in the other order: each press
  // sounds the note, each release ends it.
  PointAt(QPoint(68, 244));
  LeftButton(true);
  Press({kKey7});
  LeftButton(false);
  Release({kKey7});
  EXPECT_EQ(AwaitMessages(6), concat({on, on, off, off}));

  // A pad held by the mouse when the focus goes ends then; the button's release later
  // ends nothing more, and the next press plays again.
  h->midi.sent.clear();
  LeftButton(true);
  h->view->clearFocus();
  EXPECT_EQ(AwaitMessages(3), concat({on, off}));
  LeftButton(false);
  h->view->setFocus();
  QTest::qWait(100);
  EXPECT_EQ(PadMessages().size(), 3u);
  h->midi.sent.clear();
  LeftButton(true);
  LeftButton(false);
  EXPECT_EQ(AwaitMessages(3), concat({on, off}));
}

TEST_F(RealKeys, OnAFrenchLayoutTheDigitRowStillPlaysItsPads) {
  if (!SetLayout("fr")) GTEST_SKIP() << "setxkbmap cannot set a French layout here";
  // The key of 7 types "è" unshifted on this layout; the key of U is still U.
  Press({kKey7});
  Release({kKey7});
  Press({kKeyU});
  Release({kKeyU});
  EXPECT_EQ(AwaitMessages(6), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0},
                                                {0x90, 65, 100}, {0x90, 65, 0}, {0x90, 66, 0}}));
  SetLayout("us");
}

/// The text of the last key press the view was given.
class LastKeyText : public QObject {
 public:
  explicit LastKeyText(QWidget* view) : m_view(view) { view->installEventFilter(this); }
  ~LastKeyText() override { m_view->removeEventFilter(this); }
  QString text;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) text = static_cast<QKeyEvent*>(e)->text();
    return false;
  }

 private:
  QWidget* m_view;
};

// The server announces a new keymap (a layout changed, or the first key of another
// keyboard) just before the keys it applies to, as several notices. The pads play by
// the place of a key whatever the keymap, and the keys after the notices are read with
// the new layout: a keymap left stale would type the old layout's characters.
TEST_F(RealKeys, WithANewLayoutThePadsPlayAndTheKeysAreReadWithItAfterwards) {
  LastKeyText typed(h->view);
  Press({kKey7});
  Release({kKey7});
  ASSERT_EQ(AwaitMessages(3).size(), 3u);
  EXPECT_EQ(typed.text, QStringLiteral("7"));
  if (!SetLayout("fr")) GTEST_SKIP() << "setxkbmap cannot set a French layout here";
  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(testing::Message() << "press " << press);
    h->midi.sent.clear();
    Press({kKey7});
    Release({kKey7});
    EXPECT_EQ(AwaitMessages(3), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));
    // The key of 7 types "è" unshifted on this layout.
    EXPECT_EQ(typed.text, QString::fromUtf8("\u00e8"));
  }
  // The same while the key comes right behind the announcement.
  SetLayout("us");
  h->midi.sent.clear();
  Key(kKey7, true);
  Key(kKey7, false);
  EXPECT_EQ(AwaitMessages(3), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));
  Press({kKey7});
  Release({kKey7});
  EXPECT_EQ(typed.text, QStringLiteral("7"));
}

TEST_F(RealKeys, FunctionKeysRunTheTransportAndCtrlZTakesTheRecordingBack) {
  auto tap = [&](unsigned key) {
    Press({key});
    Release({key});
  };
  auto until = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 2000); };
  tap(kF5);
  ASSERT_TRUE(until([] { return g_transport.recording == 1; })) << "F5 records";
  h->Tick(2);
  tap(kKey7);
  EXPECT_EQ(AwaitMessages(3).size(), 3u);
  tap(kF6);
  ASSERT_TRUE(until([] { return g_transport.recording == 0; })) << "F6 stops";
  const std::string recorded = h->view->m_strSongText;
  EXPECT_FALSE(recorded.empty());
  EXPECT_EQ(g_transport.eventCount, 2);

  tap(kF7);
  EXPECT_TRUE(until([] { return g_transport.playing == 1; })) << "F7 plays";
  tap(kF6);
  EXPECT_TRUE(until([] { return g_transport.playing == 0; }));
  tap(kF8);
  EXPECT_TRUE(until([] { return g_transport.metronome == 1; })) << "F8 counts";
  tap(kF6);
  EXPECT_TRUE(until([] { return g_transport.metronome == 0; }));

  Press({kControlL, kKeyZ});
  Release({kKeyZ, kControlL});
  EXPECT_TRUE(until([&] { return h->view->m_strSongText.empty(); })) << "Ctrl+Z undoes the recording";
  EXPECT_EQ(g_transport.eventCount, 0);
  Press({kControlL, kKeyZ});
  Release({kKeyZ, kControlL});
  EXPECT_TRUE(until([&] { return h->view->m_strSongText == recorded; })) << "and again brings it back";
  EXPECT_EQ(g_transport.eventCount, 2);
}

// Whatever a menu or a lone Alt did before, the focus is back on the view: the pads
// sound, and a take recorded with F5 holds what they played.
TEST_F(RealKeys, AfterAMenuClosedWithEscOrALoneAltThePadsPlayAndRecord) {
  QMenuBar* bar = h->frame->menuBar();
  auto tap = [&](unsigned key) {
    Press({key});
    Release({key});
  };
  auto awaitMenu = [&](QMenu* menu) {
    return QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 2000);
  };
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a menu opened with the mouse, then Esc",
       [&] {
         const QPoint at = bar->mapToGlobal(bar->actionGeometry(bar->actions().at(0)).center());
         XServer::instance->input().MovePointer(at.x(), at.y());
         QTest::qWait(30);
         LeftButton(true);
         LeftButton(false);
         ASSERT_TRUE(awaitMenu(h->commands->menu(0)));
         tap(kEscape);
       }},
      {"Alt+F, then Esc",
       [&] {
         Press({kAltL, kKeyF});
         Release({kKeyF, kAltL});
         ASSERT_TRUE(awaitMenu(h->commands->menu(0)));
         tap(kEscape);
       }},
      {"Alt+F, the arrow to the next menu, then Esc",
       [&] {
         Press({kAltL, kKeyF});
         Release({kKeyF, kAltL});
         ASSERT_TRUE(awaitMenu(h->commands->menu(0)));
         tap(kRight);
         ASSERT_TRUE(awaitMenu(h->commands->menu(1))) << "the keys still reach every menu";
         tap(kEscape);
       }},
      {"a lone Alt", [&] { tap(kAltL); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h->midi.sent.clear();
    c.act();
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), h->view);
    tap(kKey7);
    EXPECT_EQ(AwaitMessages(3), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));

    c.act();
    tap(kF5);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_transport.recording == 1; }, 2000)) << "F5 records";
    h->Tick(2);
    tap(kKey7);
    tap(kF6);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_transport.recording == 0; }, 2000)) << "F6 stops";
    EXPECT_EQ(g_transport.eventCount, 2) << "the take holds the note played";
    EXPECT_EQ(h->view->m_strSongText, "\x83\x68--");  // ド
  }
}

}  // namespace
