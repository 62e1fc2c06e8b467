// The transport: clock periods, the tick handler and the four buttons, with the timer
// fired by hand and a MIDI double.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <algorithm>
#include <chrono>

#include "sound/synth/BuiltinSynth.h"

#include "view/CommandIds.h"
#include "view/PanelArtwork.h"
#include "tests/view/PanelSupport.h"
#include "tests/doubles/ViewHarness.h"

using Msg = FakeMidiOut::Msg;

namespace {

void Load(ViewHarness& h, std::vector<std::array<int, 4>> events) {
  g_transport.eventCount = 0;
  for (auto& e : events)
    h.view->AppendEvent(std::uint8_t(e[0]), std::uint8_t(e[1]), std::uint8_t(e[2]),
                        std::uint32_t(e[3]));
}

TEST(TickClock, PeriodsFollowTempoAndResolution) {
  ViewHarness h;
  const int table[][3] = {{65, 230, 115},  {75, 200, 100}, {100, 150, 75}, {120, 125, 62},
                          {125, 120, 60},  {150, 100, 50}, {200, 75, 37}};
  for (auto& row : table) {
    g_transport.tempo = row[0];
    for (int tps : {1, 2}) {
      h.view->StartTicks(tps);
      const unsigned expected = unsigned(row[tps]);
      EXPECT_EQ(g_transport.periodMs, row[tps]) << "tempo " << row[0] << " tps " << tps;
      ASSERT_FALSE(h.timer.sets.empty());
      const auto& set = h.timer.sets.back();
      EXPECT_EQ(set.delayMs, expected);
      EXPECT_EQ(set.resolutionMs, expected);
      EXPECT_EQ(set.flags, platform::TIME_PERIODIC);
      EXPECT_EQ(set.user, reinterpret_cast<std::uintptr_t>(static_cast<QObject*>(h.view)));
      EXPECT_EQ(h.timer.beginPeriods.back(), expected);
      h.view->StopTicks();
      EXPECT_EQ(h.timer.endPeriods.back(), expected);
      EXPECT_EQ(g_transport.timerId, 0u);
    }
  }
}

TEST(TickClock, NoTimerStartsWithoutACallback) {
  ViewHarness h;
  g_transport.timerCallback = nullptr;
  h.ClickMetronome();
  EXPECT_TRUE(h.timer.sets.empty() || h.timer.setResults.back() == 0);
  EXPECT_FALSE(h.view->TickTimerRunning());
}

TEST(TickClock, AFailedTimerCountsAsStopped) {
  ViewHarness h;
  h.timer.failSet = true;
  h.ClickRecord();
  EXPECT_FALSE(h.view->TickTimerRunning());
  h.ClickStop();  // stop still works and resets the port
  EXPECT_EQ(h.view->m_nRecordButton, ButtonUp);
}

TEST(TickHandler, PlaysOneEventPerTickAndLoops) {
  ViewHarness h;
  Load(h, {{0x90, 60, 100, 0}, {0x90, 60, 0, 1}, {0x90, 62, 100, 4}, {0x90, 62, 0, 5}});
  h.view->m_nPlayButton = ButtonUp;
  h.ClickPlay();
  h.midi.sent.clear();
  h.Tick(6);  // ticks 0..5
  EXPECT_EQ(h.midi.messages(),
            (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 62, 100}, {0x90, 62, 0}}));
  h.Tick(1);  // tick 6 wraps
  EXPECT_EQ(h.midi.sent.size(), 4u);
  h.Tick(1);  // tick 0 again
  EXPECT_EQ(h.midi.messages().back(), (Msg{0x90, 60, 100}));
}

TEST(TickHandler, SendsEveryEventOfATickNoteOffFirst) {
  ViewHarness h;
  // An imported run of one-tick notes: each note-off shares the tick of the next note-on.
  // The fault: playback sent one event a tick and then waited for ever on a tick gone by.
  const NoteEvent events[] = {{0x90, 60, 100, 0}, {0x90, 60, 0, 1}, {0x90, 60, 100, 1},
                              {0x90, 60, 0, 2},   {0x90, 62, 100, 2}, {0x90, 62, 0, 4}};
  std::copy(std::begin(events), std::end(events), h.view->m_pEvents);
  g_transport.eventCount = 6;
  h.view->m_nPlayButton = ButtonUp;
  h.ClickPlay();
  h.midi.sent.clear();
  h.Tick(5);  // ticks 0..4
  EXPECT_EQ(h.midi.messages(),
            (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 60, 100}, {0x90, 60, 0},
                              {0x90, 62, 100}, {0x90, 62, 0}}));
  h.Tick(2);  // tick 5 wraps, tick 0 plays again
  EXPECT_EQ(h.midi.messages().size(), 7u);
}

TEST(TickHandler, EmptyBufferWrapsEveryTickAndNeverDrawsTheCounterPastZero) {
  ViewHarness h;
  h.view->m_nPlayButton = ButtonUp;
  h.ClickPlay();
  h.midi.sent.clear();
  h.Tick(10);
  EXPECT_TRUE(h.midi.sent.empty());
  EXPECT_EQ(g_transport.tick, 0u);
}

TEST(TickHandler, WrappedTicksLeavePlaybackWaiting) {
  ViewHarness h;
  // A recording past tick 65535: the last note's ticks wrapped to small values.
  Load(h, {{0x90, 60, 100, 0}, {0x90, 60, 0, 1}});
  h.view->m_pEvents[2] = {0x90, 62, 100, 3};
  h.view->m_pEvents[3] = {0x90, 62, 0, 4};
  g_transport.eventCount = 4;
  h.view->m_pEvents[2].tick = 65534;
  h.view->m_pEvents[3].tick = 2;  // wrapped
  h.view->m_nPlayButton = ButtonUp;
  h.ClickPlay();
  h.midi.sent.clear();
  h.Tick(70000);
  // 60 on and off, then 62 at 65534; its off at tick 2 lies behind the clock forever.
  EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 62, 100}}));
  EXPECT_EQ(g_transport.playIndex, 3);
}

TEST(TickHandler, MetronomeClicksEveryQuarterAndEndsEachClickATickLater) {
  ViewHarness h;
  h.view->m_nTicksPerSixteenth = 1;
  h.ClickMetronome();
  h.midi.sent.clear();
  h.Tick(9);
  EXPECT_EQ(h.midi.messages(),
            (std::vector<Msg>{{0x99, 42, 100}, {0x99, 42, 0}, {0x99, 42, 100}, {0x99, 42, 0},
                              {0x99, 42, 100}}));
  // At 2 ticks per sixteenth the metronome alone clicks every 8 ticks of its clock.
  h.ClickStop();
  h.view->m_nTicksPerSixteenth = 2;
  h.ClickMetronome();
  h.midi.sent.clear();
  h.Tick(9);
  EXPECT_EQ(h.midi.messages(),
            (std::vector<Msg>{{0x99, 42, 100}, {0x99, 42, 0}, {0x99, 42, 100}}));
}

TEST(TickHandler, CounterShowsTickDividedByFourEveryFourTicks) {
  ViewHarness h;
  h.ClickMetronome();
  h.view->UpdateWindow();
  h.Tick(400);
  const QImage before = h.view->surface().copy();
  h.Tick(1);  // tick 400: count 100 drawn
  const QImage at400 = h.view->surface().copy();
  EXPECT_NE(before, at400);
  // The band shows the count, not the tick: the same band painted from the text the
  // counter must show at tick 400 matches it pixel for pixel.
  QImage expected = before.copy();
  {
    QPainter dc(&expected);
    dc.setFont(h.view->m_font);
    DrawTextOpaque(dc, 150, 55, QStringLiteral("count:   100  "), QColor(0, 255, 255), Qt::black);
  }
  const QRect band(150, 55, 78, 14);
  EXPECT_EQ(panel::Region(at400, band), panel::Region(expected, band));
  h.Tick(3);  // 401..403 leave it
  EXPECT_EQ(h.view->surface(), at400);
}

TEST(StopTicks, AfterAnEmptyRecordingRendersAndMakesPlayAvailable) {
  ViewHarness h;
  h.view->m_strSongText = "old";
  h.ClickRecord();
  h.Tick(5);
  h.ClickStop();
  EXPECT_EQ(h.view->m_strSongText, "");
  EXPECT_EQ(h.view->m_bModified, 1);
  EXPECT_EQ(h.view->m_nPlayButton, ButtonUp);
}

TEST(StopTicks, MetronomeAloneMakesPlayAvailableOnlyWithEvents) {
  for (bool withEvents : {false, true}) {
    ViewHarness h;
    if (withEvents) Load(h, {{0x90, 60, 100, 0}, {0x90, 60, 0, 1}});
    h.ClickMetronome();
    h.Tick(3);
    h.ClickStop();
    EXPECT_EQ(h.view->m_nPlayButton, withEvents ? ButtonUp : ButtonHeld) << withEvents;
    EXPECT_EQ(h.view->m_bModified, 0);
  }
}

TEST(StopTicks, AStaleTickQueuedBeforeTheStopIsNotHandled) {
  ViewHarness h;
  h.ClickMetronome();
  h.timer.fire(1);  // posted, not yet handled
  h.ClickStop();
  h.ClickMetronome();
  h.midi.sent.clear();
  QCoreApplication::sendPostedEvents(h.view, platform::WindowMessageEvent::kType);
  EXPECT_EQ(g_transport.tick, 0u);
  EXPECT_TRUE(h.midi.sent.empty());
}

// The button state table: (record, stop, play, metronome) after each step.
struct Buttons {
  int record, stop, play, metronome;
  bool operator==(const Buttons&) const = default;
};
Buttons State(const ViewHarness& h) {
  return {h.view->m_nRecordButton, h.view->m_nStopButton, h.view->m_nPlayButton,
          h.view->m_nMetronomeButton};
}
std::ostream& operator<<(std::ostream& os, const Buttons& b) {
  return os << "{" << b.record << "," << b.stop << "," << b.play << "," << b.metronome << "}";
}

TEST(TransportButtons, StateTable) {
  constexpr int U = ButtonUp, P = ButtonPressed, H = ButtonHeld;
  struct Step {
    const char* what;
    std::function<void(ViewHarness&)> act;
    Buttons expected;
    int recording, playing, metronome;
  };
  const std::vector<Step> steps = {
      {"program start", [](ViewHarness&) {}, {U, U, H, U}, 0, 0, 0},
      {"press record", [](ViewHarness& h) { h.view->OnLButtonDown(0, {80, 198}); }, {P, U, H, U}, 0, 0, 0},
      {"release outside cancels", [](ViewHarness& h) { h.view->OnLButtonUp(0, {150, 300}); }, {U, U, H, U}, 0, 0, 0},
      {"press on the border hits nothing", [](ViewHarness& h) { h.view->OnLButtonDown(0, {92, 198}); }, {U, U, H, U}, 0, 0, 0},
      {"release on record, one note played",
       [](ViewHarness& h) { h.ClickRecord(); h.view->OnKeyDown('7', 1, 0); }, {H, U, H, U}, 1, 0, 1},
      {"press on held record does nothing", [](ViewHarness& h) { h.view->OnLButtonDown(0, {80, 198}); }, {H, U, H, U}, 1, 0, 1},
      {"stop ends the recording", [](ViewHarness& h) { h.view->OnLButtonUp(0, {80, 198}); h.ClickStop(); }, {U, U, U, U}, 0, 0, 0},
      {"release on play", [](ViewHarness& h) { h.ClickPlay(); }, {H, U, H, H}, 0, 1, 0},
      {"stop", [](ViewHarness& h) { h.ClickStop(); }, {U, U, U, U}, 0, 0, 0},
      {"release on metronome", [](ViewHarness& h) { h.ClickMetronome(); }, {H, U, H, H}, 0, 0, 1},
      {"stop after counting with events", [](ViewHarness& h) { h.ClickStop(); }, {U, U, U, U}, 0, 0, 0},
      {"record again", [](ViewHarness& h) { h.ClickRecord(); }, {H, U, U, U}, 1, 0, 1},
      {"play during recording ends it and counts silently",
       [](ViewHarness& h) { h.ClickPlay(); }, {H, U, H, H}, 0, 0, 0},
      {"stop leaves play held", [](ViewHarness& h) { h.ClickStop(); }, {U, U, H, U}, 0, 0, 0},
  };
  ViewHarness h;
  for (const Step& s : steps) {
    s.act(h);
    EXPECT_EQ(State(h), s.expected) << s.what;
    EXPECT_EQ(g_transport.recording, s.recording) << s.what;
    EXPECT_EQ(g_transport.playing, s.playing) << s.what;
    EXPECT_EQ(g_transport.metronome, s.metronome) << s.what;
  }
}

TEST(TransportButtons, PlayDuringRecordingRendersTheRecordingFirst) {
  ViewHarness h;
  h.view->m_nPlayButton = ButtonUp;
  h.ClickRecord();
  h.view->OnKeyDown('7', 1, 0);
  h.ClickPlay();
  EXPECT_EQ(h.view->m_strSongText, "\x83\x68--");  // ド, the last note lasting 4 ticks
  EXPECT_EQ(h.view->m_bModified, 1);
  EXPECT_TRUE(h.view->TickTimerRunning());
  h.midi.sent.clear();
  h.Tick(8);  // the clock counts without sound: playing was cleared by the stop
  for (const auto& m : h.midi.messages()) EXPECT_NE(m.status, 0x90);
}

// A press hits a button only strictly inside it; the release still counts on its
// border lines, and no further.
TEST(TransportButtons, PressesHitInsideAndReleasesCountUpToTheBorder) {
  struct Case {
    const char* what;
    QPoint press, release;
    bool records;
  };
  const Case cases[] = {
      {"press on the top border", {80, 186}, {80, 198}, false},
      {"press on the bottom border", {80, 210}, {80, 198}, false},
      {"press on the left border", {68, 198}, {80, 198}, false},
      {"release on the top left corner", {69, 187}, {68, 186}, true},
      {"release on the bottom right corner", {91, 209}, {92, 210}, true},
      {"release one pixel right of it", {80, 198}, {93, 198}, false},
      {"release one pixel below it", {80, 198}, {80, 211}, false},
  };
  for (const Case& c : cases) {
    ViewHarness h;
    h.view->OnLButtonDown(0, c.press);
    h.view->OnLButtonUp(0, c.release);
    EXPECT_EQ(g_transport.recording, c.records ? 1 : 0) << c.what;
  }
}

// Counts the view's paints.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Tick 0 falls due one period after the clock starts: the repaint of the buttons a
// start leaves behind must be done by then, not queued in front of tick 0.
TEST(TransportButtons, EachStartPaintsThePanelBeforeTheClockStarts) {
  struct Case {
    const char* what;
    void (ViewHarness::*click)();
  };
  const Case cases[] = {{"record", &ViewHarness::ClickRecord},
                        {"play", &ViewHarness::ClickPlay},
                        {"metronome", &ViewHarness::ClickMetronome}};
  for (const Case& c : cases) {
    ViewHarness h;
    Load(h, {{0x90, 60, 100, 0}, {0x90, 60, 0, 1}});
    h.view->m_nPlayButton = ButtonUp;
    h.frame->show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    h.view->installEventFilter(&counter);
    int paintsWhenStarted = -1;
    Buttons shownWhenStarted{};
    h.timer.onSet = [&] {
      paintsWhenStarted = counter.paints;
      shownWhenStarted = State(h);
    };
    (h.*c.click)();
    EXPECT_EQ(h.timer.sets.size(), 1u) << c.what;
    EXPECT_GT(paintsWhenStarted, 0) << c.what;
    EXPECT_EQ(shownWhenStarted, State(h)) << c.what;
    h.view->removeEventFilter(&counter);
  }
}

TEST(TransportButtons, StopWhileIdleResetsThePortOnly) {
  ViewHarness h;
  const int opens = int(h.midi.opens.size());
  h.ClickStop();
  EXPECT_EQ(h.midi.resets, 1);
  EXPECT_EQ(int(h.midi.opens.size()), opens + 1);
  EXPECT_TRUE(h.timer.sets.empty());
  EXPECT_EQ(State(h), (Buttons{ButtonUp, ButtonUp, ButtonHeld, ButtonUp}));
}

TEST(TransportButtons, RecordPlayThreeNotesStop) {
  ViewHarness h;
  h.ClickRecord();
  for (unsigned key : {unsigned('7'), unsigned('8'), unsigned('9')}) {
    h.view->OnKeyDown(key, 1, 0);
    h.view->OnKeyUp(key, 1, 0);
    h.Tick(4);
  }
  const int resets = h.midi.resets;
  h.ClickStop();
  EXPECT_EQ(g_transport.eventCount, 6);
  EXPECT_FALSE(h.view->m_strSongText.empty());
  EXPECT_EQ(h.view->m_bModified, 1);
  EXPECT_EQ(h.midi.resets, resets + 1);
  EXPECT_EQ(State(h), (Buttons{ButtonUp, ButtonUp, ButtonUp, ButtonUp}));
}

// F5 record, F6 stop, F7 play and F8 metronome, pressed in the main window, act as a
// click on their button under the same rules.
TEST(TransportKeys, ActAsAClickOnTheirButton) {
  constexpr int U = ButtonUp, P = ButtonPressed, H = ButtonHeld;
  auto keys = [](std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> pressed) {
    return [pressed](ViewHarness& h) {
      for (auto [key, modifiers] : pressed) QTest::keyClick(h.view, key, modifiers);
    };
  };
  constexpr auto none = Qt::NoModifier;
  struct Step {
    const char* what;
    std::function<void(ViewHarness&)> act;
    Buttons expected;
    int recording, playing, metronome, eventCount;
    bool startsClock, resetsPort;
  };
  const std::vector<Step> steps = {
      {"F7 with nothing to play does nothing", keys({{Qt::Key_F7, none}}), {U, U, H, U}, 0, 0, 0, 0, false, false},
      {"F5 records, 7 plays a note into it", keys({{Qt::Key_F5, none}, {Qt::Key_7, none}}),
       {H, U, H, U}, 1, 0, 1, 2, true, false},
      {"F5 on held record neither restarts nor empties it", keys({{Qt::Key_F5, none}}),
       {H, U, H, U}, 1, 0, 1, 2, false, false},
      {"Shift+F6 does nothing", keys({{Qt::Key_F6, Qt::ShiftModifier}}), {H, U, H, U}, 1, 0, 1, 2, false, false},
      {"F6 stops", keys({{Qt::Key_F6, none}}), {U, U, U, U}, 0, 0, 0, 2, false, true},
      {"F7 plays", keys({{Qt::Key_F7, none}}), {H, U, H, H}, 0, 1, 0, 2, true, false},
      {"F7 and F5 on held buttons do nothing", keys({{Qt::Key_F7, none}, {Qt::Key_F5, none}}),
       {H, U, H, H}, 0, 1, 0, 2, false, false},
      {"F6 stops playback", keys({{Qt::Key_F6, none}}), {U, U, U, U}, 0, 0, 0, 2, false, true},
      {"F8 counts", keys({{Qt::Key_F8, none}}), {H, U, H, H}, 0, 0, 1, 2, true, false},
      {"F6 stops the metronome", keys({{Qt::Key_F6, none}}), {U, U, U, U}, 0, 0, 0, 2, false, true},
      {"the mouse holds record pressed", [](ViewHarness& h) { h.view->OnLButtonDown(0, {80, 198}); },
       {P, U, U, U}, 0, 0, 0, 2, false, false},
      {"F6 lets go of record as a click on stop does", keys({{Qt::Key_F6, none}}),
       {U, U, U, U}, 0, 0, 0, 2, false, true},
      {"the mouse let go on record then starts nothing",
       [](ViewHarness& h) { h.view->OnLButtonUp(0, {80, 198}); }, {U, U, U, U}, 0, 0, 0, 2, false, false},
  };
  ViewHarness h;
  h.frame->show();
  h.frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.frame.get()));
  h.view->setFocus();
  for (const Step& s : steps) {
    const std::size_t clocks = h.timer.sets.size();
    const int resets = h.midi.resets;
    s.act(h);
    EXPECT_EQ(State(h), s.expected) << s.what;
    EXPECT_EQ(g_transport.recording, s.recording) << s.what;
    EXPECT_EQ(g_transport.playing, s.playing) << s.what;
    EXPECT_EQ(g_transport.metronome, s.metronome) << s.what;
    EXPECT_EQ(g_transport.eventCount, s.eventCount) << s.what;
    EXPECT_EQ(h.timer.sets.size() > clocks, s.startsClock) << s.what;
    EXPECT_EQ(h.midi.resets > resets, s.resetsPort) << s.what;
  }
  EXPECT_FALSE(h.view->m_strSongText.empty()) << "F6 rendered the recording";
}

// A recording at the shortest tick, on a scripted clock. The built-in synth sounds
// what a tick sends one audio period after the tick is due; a key struck on a click
// heard then comes after that tick and before the next, and is captured on the click's
// tick, as a key struck on the tick itself. What the ticks send carries their due time
// and the run of the clock; what the keys send carries none.
TEST(Capture, AKeyStruckOnAHeardClickLandsOnThatClicksTick) {
  using namespace std::chrono_literals;
  const auto delay = std::chrono::nanoseconds(std::int64_t(platform::BuiltinSynth::kPeriodFrames) *
                                              1'000'000'000 / platform::BuiltinSynth::kSampleRate);
  for (auto heardAfter : {std::chrono::nanoseconds(0), delay}) {
    SCOPED_TRACE(heardAfter.count());
    ViewHarness h;
    h.view->OnCommand(ID_TEMPO_200);
    h.view->m_nTicksPerSixteenth = 2;
    const auto t0 = std::chrono::steady_clock::time_point(1000s);
    h.timer.due = t0 + 37ms;  // one period after the start, as the real timer
    h.ClickRecord();
    ASSERT_EQ(h.timer.sets.back().delayMs, 37u) << "the shortest tick";
    const auto period = 37ms;
    ASSERT_LT(delay, period / 4);

    // The clicks are on ticks 0, 8 and 16; a key is struck as each one is heard.
    struct Happening {
      std::chrono::steady_clock::time_point at;
      bool press;
    };
    std::vector<Happening> timeline;
    for (int n = 0; n < 20; ++n) timeline.push_back({t0 + (n + 1) * period, false});
    for (int click : {0, 8, 16}) timeline.push_back({t0 + (click + 1) * period + heardAfter, true});
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const Happening& a, const Happening& b) { return a.at < b.at; });
    for (const Happening& happening : timeline) {
      if (!happening.press) {
        ASSERT_EQ(h.Tick(1), 1);
        continue;
      }
      h.view->OnKeyDown('7', 1, 0);
      h.view->OnKeyUp('7', 1, 0);
    }
    std::vector<unsigned> captured;
    for (const NoteEvent& e : h.Events())
      if (e.velocity > 0) captured.push_back(e.tick);
    EXPECT_EQ(captured, (std::vector<unsigned>{0, 8, 16}));

    const auto messages = h.midi.messages();
    int clicks = 0, keys = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (messages[i] == Msg{0x99, 42, h.view->m_nVelocity}) {
        ASSERT_TRUE(h.midi.sentFor[i].has_value());
        EXPECT_EQ(h.midi.sentFor[i]->due, t0 + (8 * clicks + 1) * period);
        EXPECT_EQ(h.midi.sentFor[i]->run, g_transport.timerId);
        // And the clock's period, by which a tick handled too late is known as missed.
        EXPECT_EQ(h.midi.sentFor[i]->period, period);
        ++clicks;
      } else if (messages[i].status == 0x90) {
        EXPECT_FALSE(h.midi.sentFor[i].has_value());
        ++keys;
      }
    }
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(keys, 9);  // a note-on and, at the release, two velocity-0 note-ons each
  }
}

// The same on a device that sounds each tick a lookahead after it is due, longer than a
// tick: the built-in synth at its usual period, and at a long one. While a click waits
// to be heard, the clock has already moved on by a tick or more; a key struck at any
// moment of the tick after a heard click still lands on that click's tick, exactly as
// with a device that plays at once. Every message of the run carries the lookahead the
// run started with.
TEST(Capture, KeysLandOnTheHeardClicksTickWhateverTheLookahead) {
  using namespace std::chrono_literals;
  const auto synthLookahead =
      std::chrono::nanoseconds(std::int64_t(platform::BuiltinSynth::kPeriodFrames) *
                               1'000'000'000 / platform::BuiltinSynth::kSampleRate) +
      platform::BuiltinSynth::kUiLateness;
  const auto period = 37ms;
  for (std::chrono::nanoseconds lookahead : {std::chrono::nanoseconds(0), synthLookahead,
                                            std::chrono::nanoseconds(100ms)}) {
    SCOPED_TRACE(testing::Message() << "lookahead " << lookahead.count() << " ns");
    ViewHarness h;
    h.midi.lookahead = lookahead;
    h.view->OnCommand(ID_TEMPO_200);
    h.view->m_nTicksPerSixteenth = 2;
    const auto t0 = std::chrono::steady_clock::time_point(1000s);
    h.timer.due = t0 + period;
    h.ClickRecord();
    ASSERT_EQ(h.timer.sets.back().delayMs, 37u);

    // The clicks of ticks 0, 8, 16 and 24, each heard `lookahead` after it is due; a key
    // is struck late in the tick after the first, at once on the second, and in between
    // on the others.
    struct Happening {
      std::chrono::steady_clock::time_point at;
      bool press;
    };
    std::vector<Happening> timeline;
    for (int n = 0; n < 32; ++n) timeline.push_back({t0 + (n + 1) * period, false});
    const std::pair<int, std::chrono::milliseconds> presses[] = {
        {0, 36ms}, {8, 0ms}, {16, 20ms}, {24, 1ms}};
    for (const auto& [click, after] : presses)
      timeline.push_back({t0 + (click + 1) * period + lookahead + after, true});
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const Happening& a, const Happening& b) { return a.at < b.at; });
    for (const Happening& happening : timeline) {
      h.now = happening.at;
      if (!happening.press) {
        ASSERT_EQ(h.Tick(1), 1);
        continue;
      }
      h.view->OnKeyDown('7', 1, 0);
      h.view->OnKeyUp('7', 1, 0);
    }
    std::vector<unsigned> captured;
    for (const NoteEvent& e : h.Events())
      if (e.velocity > 0) captured.push_back(e.tick);
    EXPECT_EQ(captured, (std::vector<unsigned>{0, 8, 16, 24}));

    int clicks = 0;
    const auto messages = h.midi.messages();
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (messages[i].status != 0x99) continue;
      ASSERT_TRUE(h.midi.sentFor[i].has_value());
      EXPECT_EQ(h.midi.sentFor[i]->lookahead, lookahead);
      ++clicks;
    }
    EXPECT_EQ(clicks, 8) << "four clicks, each ended a tick later";
  }
}

// A press before the first tick message starts the recording at tick 0; a press some
// ticks later keeps the gap after it, in the events and in the text.
TEST(Capture, APressBeforeTheFirstTickKeepsTheGapAfterIt) {
  ViewHarness h;  // ドレミデータ: two ticks per sixteenth
  ASSERT_EQ(h.view->m_nPhoneType, 0);
  h.ClickRecord();
  h.view->OnKeyDown('7', 1, 0);  // ド, before the clock has ticked
  h.Tick(1);
  h.view->OnKeyUp('7', 1, 0xC000);
  h.Tick(8);
  h.view->OnKeyDown('9', 1, 0);  // ミ at tick 9: relative 9, even part 8
  h.Tick(1);
  h.view->OnKeyUp('9', 1, 0xC000);
  h.ClickStop();
  std::vector<unsigned> captured;
  for (const NoteEvent& e : h.Events()) captured.push_back(e.tick);
  EXPECT_EQ(captured, (std::vector<unsigned>{0, 1, 8, 9}));
  EXPECT_EQ(h.view->m_strSongText, "\x83\x68----\x83\x7e--");  // ド----ミ--
}

}  // namespace
