// A MIDI keyboard playing the view, through a MIDI input double that delivers its
// messages from a thread of its own, as the MIDI library does.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "files/Cp932.h"
#include "view/PanelLayout.h"
#include "tests/doubles/ViewHarness.h"

using Msg = FakeMidiOut::Msg;

namespace {

QImage PadOnScreen(const ViewHarness& h, int pad) {
  const ViewRect r = layout::PadRect(pad);
  return h.view->surface().copy(QRect(r.left, r.top, r.width(), r.height()));
}

// Sends a message from the keyboard and lets the UI thread handle what it posted.
void Play(ViewHarness& h, std::vector<std::uint8_t> bytes) {
  h.midiIn.Send(std::move(bytes));
  QCoreApplication::sendPostedEvents();
}

std::vector<std::array<int, 4>> Events(const ViewHarness& h) {
  std::vector<std::array<int, 4>> out;
  for (const NoteEvent& e : h.Events()) out.push_back({e.status, e.note, e.velocity, e.tick});
  return out;
}

}  // namespace

TEST(MidiInput, ANoteIsHandedToTheUiThreadSoundsAtThePadVelocityAndIsCapturedAsAPress) {
  ViewHarness h;
  h.frame->show();
  h.view->UpdateWindow();
  // The pictures of pad 0 (note 60) pressed and released by its key.
  h.view->DispatchPadKey(KeysOfPad(0).mainKey, 1);
  const QImage down = PadOnScreen(h, 0);
  h.view->DispatchPadKey(KeysOfPad(0).mainKey, 0);
  const QImage up = PadOnScreen(h, 0);
  ASSERT_NE(down, up);

  h.ClickRecord();
  h.Tick(3);
  h.midi.sent.clear();
  // Velocity 37 from the keyboard: the pad's velocity (the volume menu's 100) sounds.
  h.midiIn.Send({0x90, 60, 37});
  EXPECT_TRUE(h.midi.sent.empty()) << "nothing is played on the library's thread";
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 60, 100}}));
  EXPECT_EQ(PadOnScreen(h, 0), down) << "the note's pad lights as if pressed";
  // Both ways a keyboard ends a note end it as a pad's release does, with a
  // velocity-0 note-on; the pad goes up.
  for (const std::vector<std::uint8_t> off : {std::vector<std::uint8_t>{0x80, 60, 64},
                                              std::vector<std::uint8_t>{0x90, 60, 0}}) {
    Play(h, {0x90, 60, 90});
    h.midi.sent.clear();
    Play(h, off);
    EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 60, 0}})) << int(off[0]);
    EXPECT_EQ(PadOnScreen(h, 0), up);
  }
  // Three presses at transport tick 3: pairs at 0, 2 and 4, as three pad presses.
  EXPECT_EQ(Events(h), (std::vector<std::array<int, 4>>{{0x90, 60, 100, 0},
                                                         {0x90, 60, 0, 1},
                                                         {0x90, 60, 100, 2},
                                                         {0x90, 60, 0, 3},
                                                         {0x90, 60, 100, 4},
                                                         {0x90, 60, 0, 5}}));
}

TEST(MidiInput, AnyKeyRecordsAtItsOwnPitchAndLightsThePadThatPlaysIt) {
  struct Case {
    std::uint8_t note;
    int pad;     // -1: no pad plays it at octave 0 from ド
    bool sharp;  // the sharp pad lights with it
  };
  // Pads 0..8 play 60 62 64 65 67 69 71 72 74.
  for (const Case c : {Case{60, 0, false}, Case{61, 0, true}, Case{65, 3, false},
                       Case{66, 3, true}, Case{74, 8, false}, Case{75, 8, true},
                       Case{59, -1, false}, Case{30, -1, false}, Case{100, -1, false}}) {
    SCOPED_TRACE(int(c.note));
    ViewHarness h;
    h.frame->show();
    h.view->UpdateWindow();
    std::array<QImage, layout::kPadCount> before;
    for (int pad = 0; pad < layout::kPadCount; ++pad) before[pad] = PadOnScreen(h, pad);
    h.ClickRecord();
    h.Tick(1);
    Play(h, {0x91, c.note, 100});  // any channel plays
    for (int pad = 0; pad < layout::kPadCount; ++pad) {
      const bool lit = pad == c.pad || (c.sharp && pad == layout::kSharpPad);
      EXPECT_EQ(PadOnScreen(h, pad) != before[pad], lit) << "pad " << pad;
    }
    Play(h, {0x81, c.note, 0});
    for (int pad = 0; pad < layout::kPadCount; ++pad)
      EXPECT_EQ(PadOnScreen(h, pad), before[pad]) << "pad " << pad << " back up";
    h.ClickStop();
    EXPECT_EQ(Events(h), (std::vector<std::array<int, 4>>{{0x90, c.note, 100, 0},
                                                           {0x90, c.note, 0, 1}}));
    EXPECT_FALSE(h.view->m_strSongText.empty()) << "the writer renders it as it renders any note";
  }
}

TEST(MidiInput, ControllersPitchBendAndTheRestAreIgnored) {
  ViewHarness h;
  h.ClickRecord();
  h.Tick(2);
  h.midi.sent.clear();
  const std::vector<std::vector<std::uint8_t>> ignored = {
      {0xB0, 64, 127},  // sustain pedal
      {0xB0, 64, 0},   {0xB0, 1, 90},  // modulation
      {0xE0, 0, 96},                   // pitch bend
      {0xA0, 60, 50},                  // key pressure
      {0xD0, 40},                      // channel pressure
      {0xC0, 5},                       // program change
      {0xF8},                          // clock
  };
  for (const auto& message : ignored) Play(h, message);
  EXPECT_TRUE(h.midi.sent.empty());
  EXPECT_TRUE(h.Events().empty());
}

TEST(MidiInput, NothingReachesTheViewOnceItsWindowIsGone) {
  ViewHarness h;
  h.view->OnDestroy();
  h.midi.sent.clear();
  Play(h, {0x90, 60, 100});
  EXPECT_TRUE(h.midi.sent.empty());
}
