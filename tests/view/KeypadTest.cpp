// The keypad table and playing it from the keyboard, through a MIDI double.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <map>

#include "view/CommandIds.h"
#include "files/Cp932.h"
#include "view/KeypadTable.h"
#include "view/PanelLayout.h"
#include "tests/doubles/ViewHarness.h"

using Msg = FakeMidiOut::Msg;

namespace {

// Pad labels are held in CP932, so each one is converted to UTF-8 before it is compared with the
// UTF-8 literals in these tests.
std::string Utf8Label(const PadKey& key) { return cp932::ToUtf8(key.label); }

// One row of the table test: the start degree, the octave and the label mode given to
// BuildKeypadTable, and the notes and labels expected on pads 0 to 8.
struct TableCase {
  int keyStart, octave, display;
  std::array<int, 9> notes;
  std::array<const char*, 9> labels;
};

TEST(KeypadTable, NotesAndLabelsFollowStartOctaveAndLabelMode) {
  // The rows show how notes are built. Octave 1 puts pad 0 at 60 and octave 0 at 48, so each
  // octave step moves 12. A start of 3 begins at 65, which is 60 + 5, and pads 1 to 8 climb the
  // same major scale. Label mode 1 and mode 0 give different labels for identical notes, and mode
  // 2 labels each pad with its main-block key.
  const TableCase cases[] = {
      {0, 1, 1, {60, 62, 64, 65, 67, 69, 71, 72, 74},
       {"ド", "レ", "ミ", "ファ", "ソ", "ラ", "シ", "ド", "レ"}},
      {0, 0, 1, {48, 50, 52, 53, 55, 57, 59, 60, 62},
       {"ド", "レ", "ミ", "ファ", "ソ", "ラ", "シ", "ド", "レ"}},
      {6, 2, 1, {83, 84, 86, 88, 89, 91, 93, 95, 96},
       {"シ", "ド", "レ", "ミ", "ファ", "ソ", "ラ", "シ", "ド"}},
      {3, 1, 0, {65, 67, 69, 71, 72, 74, 76, 77, 79},
       {"４", "５", "６", "７", "１", "２", "３", "４", "５"}},
      {3, 1, 1, {65, 67, 69, 71, 72, 74, 76, 77, 79},
       {"ファ", "ソ", "ラ", "シ", "ド", "レ", "ミ", "ファ", "ソ"}},
      // PC keys: the main-block key of each pad, whatever the layout and octave.
      {3, 2, 2, {77, 79, 81, 83, 84, 86, 88, 89, 91},
       {"7", "8", "9", "U", "I", "O", "J", "K", "L"}},
  };
  for (const TableCase& c : cases) {
    KeypadTable keys{};
    BuildKeypadTable(keys, c.display, c.keyStart, c.octave);
    for (int p = 0; p < 9; ++p) {
      SCOPED_TRACE(testing::Message() << "start " << c.keyStart << " octave " << c.octave
                                      << " mode " << c.display << " pad " << p);
      EXPECT_EQ(keys[p].note, c.notes[p]);
      EXPECT_EQ(Utf8Label(keys[p]), c.labels[p]);
    }
    // Pad 9 has note 0 in every mode. Its label and the Clear pad's label depend only on whether
    // the mode is 2.
    EXPECT_EQ(keys[9].note, 0);
    EXPECT_EQ(Utf8Label(keys[9]), c.display == 2 ? "Spc" : "＃");
    EXPECT_STREQ(ClearPadLabel(c.display), c.display == 2 ? "M" : "Clear");
  }
}

// ID_OCTAVE_0 is checked while m_nOctave is 1, and ID_OCTAVE_PLUS1 sets it to 2. The menu octave
// therefore runs one below the stored value.
TEST(KeypadCommands, MoveCheckMarksAndRebuildTheTable) {
  ViewHarness h;
  MenuCommands& m = *h.commands;
  EXPECT_TRUE(m.IsChecked(ID_VIEW_DOREMI));
  EXPECT_TRUE(m.IsChecked(ID_KEY_DO));
  EXPECT_TRUE(m.IsChecked(ID_OCTAVE_0));

  // The key command and the label command each move their own group's check mark and rebuild
  // m_keys. The change of label mode keeps the start of 3 that was set just before it.
  h.view->OnCommand(ID_KEY_FA);
  h.view->OnCommand(ID_VIEW_TEL);
  EXPECT_EQ(h.view->m_nKeyStart, 3);
  EXPECT_EQ(h.view->m_nKeyDisplay, 0);
  EXPECT_TRUE(m.IsChecked(ID_KEY_FA));
  EXPECT_FALSE(m.IsChecked(ID_KEY_DO));
  EXPECT_TRUE(m.IsChecked(ID_VIEW_TEL));
  EXPECT_FALSE(m.IsChecked(ID_VIEW_DOREMI));
  EXPECT_EQ(Utf8Label(h.view->m_keys[0]), "４");

  h.view->OnCommand(ID_OCTAVE_PLUS1);
  EXPECT_EQ(h.view->m_nOctave, 2);
  // Start 3 with stored octave 2 gives 77, the same value as the mode-2 row of the table test.
  EXPECT_EQ(h.view->m_keys[0].note, 77);
  EXPECT_TRUE(m.IsChecked(ID_OCTAVE_PLUS1));
  EXPECT_FALSE(m.IsChecked(ID_OCTAVE_0));
}

// Virtual keys of every pad, both blocks of the keyboard.
struct KeyCase {
  unsigned vk;
  int pad;
};
// Each pad is reached from two keys: the main-block character and the Windows numeric-keypad
// virtual key, for example '7' and 0x67 for pad 0.
const KeyCase kNoteKeys[] = {
    {'7', 0}, {0x67, 0}, {'8', 1}, {0x68, 1}, {'9', 2}, {0x69, 2},
    {'U', 3}, {0x64, 3}, {'I', 4}, {0x65, 4}, {'O', 5}, {0x66, 5},
    {'J', 6}, {0x61, 6}, {'K', 7}, {0x62, 7}, {'L', 8}, {0x63, 8},
};

TEST(KeyDispatch, EveryNoteKeySoundsItsPadAndItsReleaseSilencesIt) {
  ViewHarness h;
  for (const KeyCase& k : kNoteKeys) {
    SCOPED_TRACE(testing::Message() << "vk " << std::hex << k.vk);
    h.midi.sent.clear();
    // The note is read from the table rather than written in, so the expected messages follow the
    // default key and octave.
    const int n = h.view->m_keys[k.pad].note;
    h.view->OnKeyDown(k.vk, 1, 0);
    // 0xC000 is the flags word used for a release throughout these tests. The press is given 0,
    // and the auto-repeat test gives 0x4000 to repeats.
    h.view->OnKeyUp(k.vk, 1, 0xC000);
    // A release turns off the note and its semitone above, except on E and B, where r is 0. For
    // example, pad 0 = 60 gives 60 % 12 = 0, so 60 and 61 are sent. Pad 2 = 64 gives 64 % 12 = 4,
    // so 64 is sent twice.
    const int r = (n % 12 == 4 || n % 12 == 11) ? 0 : 1;
    EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, n, 100}, {0x90, n, 0}, {0x90, n + r, 0}}));
  }
  // Keys that are not pads do nothing.
  h.midi.sent.clear();
  // DispatchPadKey returns false for a key that belongs to no pad.
  EXPECT_FALSE(h.view->DispatchPadKey('A', 1));
  EXPECT_TRUE(h.midi.sent.empty());
}

// A Qt key maps to the main-block virtual key by default. With KeypadModifier it maps to the
// numeric-keypad code instead. Keys the keypad never reads, such as F6, give 0.
TEST(KeyDispatch, QtKeysMapToTheVirtualKeysOfBothBlocks) {
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_7, Qt::NoModifier), 0x37u);
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_7, Qt::KeypadModifier), 0x67u);
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_0, Qt::KeypadModifier), 0x60u);
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_U, Qt::NoModifier), 0x55u);
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Space, Qt::NoModifier), 0x20u);
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Period, Qt::NoModifier), 0xBEu);
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Period, Qt::KeypadModifier), 0x6Eu);
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_F6, Qt::NoModifier), 0u);
}

// The mapping goes by physical key position, so pads keep their places whatever characters the
// active layout types.
TEST(KeyDispatch, KeyboardPlacesMapToTheVirtualKeysOfAUsKeyboard) {
  // XKB keycodes (evdev + 8) as X11 and Wayland give them, whatever the layout types.
  const struct {
    unsigned keycode, vk;
  } cases[] = {
      {10, '1'}, {16, '7'}, {17, '8'}, {18, '9'}, {19, '0'},
      {30, 'U'}, {31, 'I'}, {32, 'O'}, {44, 'J'}, {45, 'K'}, {46, 'L'}, {58, 'M'},
      {65, 0x20}, {60, 0xBE},
      {79, 0x67}, {80, 0x68}, {81, 0x69}, {83, 0x64}, {84, 0x65}, {85, 0x66},
      {87, 0x61}, {88, 0x62}, {89, 0x63}, {90, 0x60}, {91, 0x6E},
      // Keys the keypad does not read: A, Shift, Ctrl, the keypad's plus, none.
      {38, 0}, {50, 0}, {37, 0}, {86, 0}, {0, 0}, {255, 0}, {0x10037, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "keycode " << c.keycode);
    EXPECT_EQ(VirtualKeyAtKeycode(c.keycode), c.vk);
  }
}

TEST(KeyDispatch, SharpRaisesAllButEAndB) {
  // With the sharp held, pad 0 sounds 61, while E (64) and B (71) sound unraised. This follows the
  // same E/B rule as the release pair.
  ViewHarness h;  // key start ド, octave 0: pad 0 is 60, pad 2 is 64 (E), pad 6 is 71 (B)
  struct Case {
    unsigned sharpKey, noteKey;
    std::vector<Msg> expected;
  } cases[] = {
      {' ', '7', {{0x90, 61, 100}, {0x90, 60, 0}, {0x90, 61, 0}}},
      {0xBE, '9', {{0x90, 64, 100}, {0x90, 64, 0}, {0x90, 64, 0}}},
      {0x6E, 'J', {{0x90, 71, 100}, {0x90, 71, 0}, {0x90, 71, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "note key " << char(c.noteKey));
    // Both the space and the two period keys act as the sharp pad and set g_transport.sharpHeld.
    h.view->OnKeyDown(c.sharpKey, 1, 0);
    EXPECT_EQ(g_transport.sharpHeld, 1);
    h.midi.sent.clear();
    h.view->OnKeyDown(c.noteKey, 1, 0);
    // The sharp released before the note key: the release still ends the raised note.
    h.view->OnKeyUp(c.sharpKey, 1, 0xC000);
    EXPECT_EQ(g_transport.sharpHeld, 0);
    // The first message is the note key's press. The rest come from the sharp pad's release, which
    // treats the pad's note 0 like any other note and ends 0 and 1.
    auto sent = h.midi.messages();
    // The sharp pad's own release sends velocity-0 note-ons of notes 0 and 1.
    EXPECT_EQ(std::vector<Msg>(sent.begin(), sent.begin() + 1), std::vector<Msg>{c.expected[0]});
    EXPECT_EQ(std::vector<Msg>(sent.begin() + 1, sent.end()),
              (std::vector<Msg>{{0x90, 0, 0}, {0x90, 1, 0}}));
    h.midi.sent.clear();
    h.view->OnKeyUp(c.noteKey, 1, 0xC000);
    // The note's release still ends the pair chosen at press time, 60 and 61, even though the
    // sharp is already up.
    EXPECT_EQ(h.midi.messages(), std::vector<Msg>(c.expected.begin() + 1, c.expected.end()));
  }
}

TEST(KeyDispatch, AutoRepeatIsIgnoredSoAHeldKeySoundsAndIsCapturedOnce) {
  ViewHarness h;
  h.ClickRecord();
  // Recording is started and the transport advanced first, so the press lands in the capture
  // buffer.
  h.Tick(3);
  h.midi.sent.clear();
  h.view->OnKeyDown('8', 1, 0);
  for (int i = 0; i < 5; ++i) h.view->OnKeyDown('8', 1, 0x4000);  // repeats
  EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 62, 100}}));
  // One press is captured as two events, a note-on and its velocity-0 pair. The five calls flagged
  // 0x4000 add nothing, neither sound nor events.
  EXPECT_EQ(g_transport.eventCount, 2);
}

// Qt delivers X11 auto-repeat as a release/press pair both marked autoRepeat. The view must skip
// the marked release, or the held note would end early.
TEST(KeyDispatch, XAutoRepeatReleaseDoesNotCutTheNoteShort) {
  ViewHarness h;
  h.frame->show();
  h.view->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), false);
  QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), true);
  QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), true);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), false);
  QCoreApplication::sendEvent(h.view, &press);
  QCoreApplication::sendEvent(h.view, &repeatRelease);
  QCoreApplication::sendEvent(h.view, &repeatPress);
  EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 60, 100}}));
  QCoreApplication::sendEvent(h.view, &release);
  // Only the unmarked release sends the ending pair.
  EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));
}

TEST(KeyDispatch, ClearResetsThePortOnPressOnly) {
  ViewHarness h;
  ASSERT_EQ(h.midi.opens.size(), 1u);
  // 'M' and 0x60 (numeric-keypad 0) are the two keys of the Clear pad.
  for (unsigned key : {unsigned('M'), 0x60u}) {
    const auto resetsBefore = h.midi.resets, opensBefore = int(h.midi.opens.size());
    h.view->OnKeyDown(key, 1, 0);
    EXPECT_EQ(h.midi.resets, resetsBefore + 1);
    // Each Clear press resets the port and opens it again, and the release changes neither count.
    EXPECT_EQ(int(h.midi.opens.size()), opensBefore + 1);
    h.view->OnKeyUp(key, 1, 0xC000);
    EXPECT_EQ(h.midi.resets, resetsBefore + 1);
    EXPECT_EQ(int(h.midi.opens.size()), opensBefore + 1);
  }
  EXPECT_TRUE(h.midi.sent.empty());
  // Clear sends no message and captures nothing.
  EXPECT_EQ(g_transport.eventCount, 0);
}

// Ticks are stored relative to recordStart, the transport tick of the first press. A press takes
// the even tick at or below its relative time, and its off takes the next tick. A press whose pair
// would not stay after the last event is moved up by 2.
TEST(KeyCapture, TicksAreRelativeToTheFirstPressAndLiftedToStayIncreasing) {
  ViewHarness h;
  h.ClickRecord();
  h.Tick(37);  // transport tick 37
  h.view->OnKeyDown('7', 1, 0);
  h.view->OnKeyUp('7', 1, 0);
  EXPECT_EQ(g_transport.recordStart, 37u);
  h.Tick(5);   // tick 42: relative 5, even part 4
  h.view->OnKeyDown('8', 1, 0);
  h.view->OnKeyDown('9', 1, 0);  // the same pair of ticks: moved to 6 and 7
  auto ev = h.Events();
  ASSERT_EQ(ev.size(), 6u);
  const int expected[][4] = {{0x90, 60, 100, 0}, {0x90, 60, 0, 1}, {0x90, 62, 100, 4},
                             {0x90, 62, 0, 5},   {0x90, 64, 100, 6}, {0x90, 64, 0, 7}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ev[i].status, expected[i][0]);
    EXPECT_EQ(ev[i].note, expected[i][1]);
    EXPECT_EQ(ev[i].velocity, expected[i][2]);
    EXPECT_EQ(ev[i].tick, expected[i][3]);
  }
}

// With no tick elapsed, both presses fall at relative 0. The second pair is lifted from 0,1 to
// 2,3.
TEST(KeyCapture, PressesBeforeTheFirstTickBothStartAtZero) {
  ViewHarness h;
  h.ClickRecord();
  h.view->OnKeyDown('7', 1, 0);
  EXPECT_EQ(g_transport.recordStart, 0u);
  h.view->OnKeyDown('8', 1, 0);
  auto ev = h.Events();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[2].tick, 2);
  EXPECT_EQ(ev[3].tick, 3);
}

TEST(KeyCapture, AFullBufferStillSoundsButAddsNothing) {
  ViewHarness h;
  h.ClickRecord();
  // 1000 held-down presses fill the buffer with 2000 events. No release is needed, because each
  // press records its own off.
  for (int i = 0; i < 1000; ++i) h.view->OnKeyDown('7', 1, 0);
  EXPECT_EQ(g_transport.eventCount, 2000);
  h.midi.sent.clear();
  h.view->OnKeyDown('8', 1, 0);
  EXPECT_EQ(g_transport.eventCount, 2000);
  // Once the count stops at 2000, a further press still sounds.
  EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 62, 100}}));
}

TEST(KeyCapture, PlayingTheKeypadDuringPlaybackIsNotCaptured) {
  ViewHarness h;
  h.ClickRecord();
  h.view->OnKeyDown('7', 1, 0);
  // Stopping and then playing leaves recording off, so the second press adds no events to the two
  // already captured.
  h.ClickStop();
  h.ClickPlay();
  h.view->OnKeyDown('8', 1, 0);
  EXPECT_EQ(g_transport.eventCount, 2);
}

// ---- the pads under the mouse -----------------------------------------------------------

QPoint CentreOf(int pad) {
  // Integer division rounds the centre toward the pad's top-left corner.
  const ViewRect r = layout::PadRect(pad);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The pad's pixels are cut from the view's drawn surface, so pads can be compared as pressed or
// released by picture alone.
QImage PadOnScreen(const ViewHarness& h, int pad) {
  const ViewRect r = layout::PadRect(pad);
  return h.view->surface().copy(QRect(r.left, r.top, r.width(), r.height()));
}

// What a pad press and its release did while recording: sound, port resets, capture,
// the sharp state and the pad's picture after each.
struct Played {
  std::vector<Msg> atPress, atRelease;
  int resets;
  std::vector<std::array<int, 4>> events;
  int sharpHeldWhilePressed;
  QImage pressed, released;
};

// A fresh harness on each call keeps the key run and the mouse run from sharing port, transport or
// picture state.
Played PlayPadOnce(int pad, bool withMouse) {
  ViewHarness h;
  h.frame->show();
  h.view->setFocus();
  h.view->UpdateWindow();
  // Recording runs, started by a click on its button through the same mouse events.
  QTest::mouseClick(h.view, Qt::LeftButton, Qt::NoModifier, QPoint(80, 198));
  EXPECT_EQ(g_transport.recording, 1);
  h.Tick(3);
  h.midi.sent.clear();
  const int resetsBefore = h.midi.resets;
  Played out;
  if (withMouse)
    QTest::mousePress(h.view, Qt::LeftButton, Qt::NoModifier, CentreOf(pad));
  else
    h.view->DispatchPadKey(KeysOfPad(pad).mainKey, 1);
  out.atPress = h.midi.messages();
  out.sharpHeldWhilePressed = g_transport.sharpHeld;
  out.pressed = PadOnScreen(h, pad);
  h.midi.sent.clear();
  if (withMouse)
    QTest::mouseRelease(h.view, Qt::LeftButton, Qt::NoModifier, CentreOf(pad));
  else
    h.view->DispatchPadKey(KeysOfPad(pad).mainKey, 0);
  out.atRelease = h.midi.messages();
  out.released = PadOnScreen(h, pad);
  out.resets = h.midi.resets - resetsBefore;
  for (const NoteEvent& e : h.Events()) out.events.push_back({e.status, e.note, e.velocity, e.tick});
  // The record button stays drawn held after the pad's press and release.
  EXPECT_EQ(h.view->m_nRecordButton, ButtonHeld) << "a pad press leaves the buttons alone";
  return out;
}

TEST(MousePads, APressAndReleaseOnAPadDoWhatItsKeyDoes) {
  for (int pad = 0; pad < layout::kPadCount; ++pad) {
    SCOPED_TRACE(testing::Message() << "pad " << pad);
    const Played byKey = PlayPadOnce(pad, false);
    const Played byMouse = PlayPadOnce(pad, true);
    EXPECT_EQ(byMouse.atPress, byKey.atPress);
    EXPECT_EQ(byMouse.atRelease, byKey.atRelease);
    EXPECT_EQ(byMouse.resets, byKey.resets);
    EXPECT_EQ(byMouse.events, byKey.events);
    EXPECT_EQ(byMouse.sharpHeldWhilePressed, byKey.sharpHeldWhilePressed);
    EXPECT_EQ(byMouse.pressed, byKey.pressed);
    EXPECT_EQ(byMouse.released, byKey.released);
    // Matching the key path alone would also pass if nothing were drawn. This line requires the
    // pad's picture to change between press and release.
    EXPECT_NE(byMouse.pressed, byMouse.released) << "drawn down, then up";
  }
  // What the key path does, spelled out for a note pad, Clear and the sharp pad.
  const Played note = PlayPadOnce(0, true);
  EXPECT_EQ(note.atPress, (std::vector<Msg>{{0x90, 60, 100}}));
  EXPECT_EQ(note.atRelease, (std::vector<Msg>{{0x90, 60, 0}, {0x90, 61, 0}}));
  EXPECT_EQ(note.events, (std::vector<std::array<int, 4>>{{0x90, 60, 100, 0}, {0x90, 60, 0, 1}}));
  const Played clear = PlayPadOnce(layout::kClearPad, true);
  EXPECT_EQ(clear.resets, 1);
  EXPECT_TRUE(clear.events.empty());
  const Played sharp = PlayPadOnce(layout::kSharpPad, true);
  EXPECT_EQ(sharp.sharpHeldWhilePressed, 1);
  EXPECT_TRUE(sharp.events.empty());
}

// Each case drags the held button from pad 0 somewhere else: onto another pad, off the keypad, or
// outside the view.
TEST(MousePads, LeavingThePadWithTheButtonHeldEndsItsNote) {
  const struct {
    const char* where;
    QPoint to;
  } cases[] = {{"onto the next pad", CentreOf(1)},
               {"off the keypad", QPoint(20, 300)},
               {"out of the view", QPoint(-10, 240)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    ViewHarness h;
    h.frame->show();
    QTest::mousePress(h.view, Qt::LeftButton, Qt::NoModifier, CentreOf(0));
    // A move that stays inside the pad must not end the note.
    QTest::mouseMove(h.view, QPoint(46, 222));  // still on the pad, near its corner
    EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 60, 100}}));
    QTest::mouseMove(h.view, c.to);
    EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 0}}));
    // Coming back while held starts nothing; the release ends nothing more.
    QTest::mouseMove(h.view, CentreOf(0));
    QTest::mouseRelease(h.view, Qt::LeftButton, Qt::NoModifier, CentreOf(0));
    // Three messages in all means neither the return to the pad nor the release sent anything
    // after the note was ended.
    EXPECT_EQ(h.midi.sent.size(), 3u);
  }
}

// Every note that went on has gone off again, in the order sent.
void ExpectNothingSounds(const std::vector<Msg>& sent) {
  // Only the last velocity seen for each note number is kept. A note whose final message was not
  // velocity 0 is reported as still sounding.
  std::map<int, int> velocity;
  for (const Msg& m : sent) velocity[m.data1] = m.data2;
  for (const auto& [note, v] : velocity) EXPECT_EQ(v, 0) << "note " << note << " still sounds";
}

// The four orders interleave a mouse hold and a key hold on pad 0. Each holder's press sounds, and
// however the releases fall, every note ends.
TEST(MousePads, MouseAndKeyOnTheSamePadLeaveNoNoteSounding) {
  enum Step { MouseDown, MouseUp, KeyDown, KeyUp };
  const std::vector<Step> orders[] = {
      {MouseDown, KeyDown, MouseUp, KeyUp},
      {MouseDown, KeyDown, KeyUp, MouseUp},
      {KeyDown, MouseDown, KeyUp, MouseUp},
      {KeyDown, MouseDown, MouseUp, KeyUp},
  };
  for (const auto& order : orders) {
    ViewHarness h;
    h.frame->show();
    h.view->setFocus();
    for (Step step : order) {
      switch (step) {
        case MouseDown: QTest::mousePress(h.view, Qt::LeftButton, Qt::NoModifier, CentreOf(0)); break;
        case MouseUp: QTest::mouseRelease(h.view, Qt::LeftButton, Qt::NoModifier, CentreOf(0)); break;
        case KeyDown: QTest::keyPress(h.view, Qt::Key_7); break;
        case KeyUp: QTest::keyRelease(h.view, Qt::Key_7); break;
      }
    }
    SCOPED_TRACE(testing::Message() << "order starting with " << order[0] << ", then " << order[1]);
    // The raw sent words are counted for pad 0's press, so both holders must have sounded.
    EXPECT_EQ(std::count(h.midi.sent.begin(), h.midi.sent.end(), 0x643C90u), 2) << "two presses";
    ExpectNothingSounds(h.midi.messages());
    // Neither holds the pad now: another press plays it afresh.
    h.midi.sent.clear();
    QTest::mousePress(h.view, Qt::LeftButton, Qt::NoModifier, CentreOf(0));
    EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 60, 100}}));
  }
}

TEST(PortErrors, NoDeviceShowsTheOpenMessageThenOneInvalidHandleUntilTheNextOpen) {
  // The harness is built without the initial update, so the no-device mode is in place before
  // OnInitialUpdate opens the port.
  ViewHarness h(false);
  h.midi.mode = FakeMidiOut::Mode::NoDevice;
  h.view->OnInitialUpdate();
  ASSERT_EQ(h.prompts.texts(), QStringList{QStringLiteral("MIDI出力デバイスがありません。")});
  h.prompts.boxes.clear();
  h.view->OnKeyDown('7', 1, 0);
  // The first failing send shows one box.
  EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("指定されたデバイスハンドルが無効です。")});
  h.view->OnKeyUp('7', 1, 0);  // its two note-offs fail too, without a box
  // The release's two failing sends add no box, so only one box appears until the port is next
  // opened.
  EXPECT_EQ(h.prompts.boxes.size(), 1u);
  for (const auto& box : h.prompts.boxes) {
    EXPECT_EQ(box.caption, QStringLiteral("Kanora"));
    EXPECT_EQ(box.flags, platform::MB_OK | platform::MB_ICONHAND);
  }
}

}  // namespace
