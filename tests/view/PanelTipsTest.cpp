// The tooltips of the panel: what each spot says, through the view's help events, and
// the areas they cover.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "view/CommandIds.h"
#include "view/KeypadTable.h"
#include "view/PanelTips.h"
#include "tests/doubles/ViewHarness.h"

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Asks the view for the tooltip at a point, as the application does after a hover.
// Empty when the view declines to show one there.
QString TipAt(ViewHarness& h, int x, int y) {
  QHelpEvent e(QEvent::ToolTip, QPoint(x, y), h.view->mapToGlobal(QPoint(x, y)));
  QCoreApplication::sendEvent(h.view, &e);
  if (!e.isAccepted()) return {};
  EXPECT_TRUE(QToolTip::isVisible());
  return QToolTip::text();
}

const QString kNumLock = QStringLiteral("（NumLock オン）");

TEST(PanelTips, EachSpotOfTheViewSaysWhatItIsAndWhichKeyPlaysIt) {
  ViewHarness h;
  h.frame->show();
  const struct {
    int x, y;
    QString text;
  } cases[] = {
      {68, 244, "音: ド (C4)\n電話のキー: １\nPCキー: 7 / テンキーの 7" + kNumLock},
      {139, 315, "音: ソ (G4)\n電話のキー: ５\nPCキー: I / テンキーの 5" + kNumLock},
      {187, 363, "音: レ (D5)\n電話のキー: ２\nPCキー: L / テンキーの 3" + kNumLock},
      {140, 364,
       "＃: 押している間、弾いた音を半音上げます（ミとシはそのまま）\n電話のキー: ＃\n"
       "PCキー: Space または . / テンキーの ." + kNumLock},
      {60, 400, "Clear: 鳴っている音をすべて止めます\nPCキー: M / テンキーの 0" + kNumLock},
      {80, 198, "録音 (F5)"},
      {104, 198, "停止 (F6)"},
      {128, 198, "再生 (F7)"},
      {152, 198, "メトロノーム (F8)"},
      {100, 100, "クリックするとメロディを編集します（録音・再生・メトロノームが止まっているとき）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(TipAt(h, c.x, c.y), c.text);
  }
  // Nothing to explain on the body, nor on the line between two buttons.
  for (QPoint p : {QPoint(20, 300), QPoint(92, 198), QPoint(200, 400), QPoint(140, 412)})
    EXPECT_EQ(TipAt(h, p.x(), p.y()), QString()) << p.x() << ", " << p.y();
}

TEST(PanelTips, ANotePadNamesTheNoteOfTheLayoutAndOctaveInForce) {
  ViewHarness h;
  h.frame->show();
  h.view->OnCommand(ID_KEY_FA);
  h.view->OnCommand(ID_OCTAVE_PLUS1);
  h.view->OnCommand(ID_VIEW_PC);  // the label mode changes no note
  EXPECT_EQ(TipAt(h, 100, 280), "音: ド (C6)\n電話のキー: １\nPCキー: I / テンキーの 5" + kNumLock);
  EXPECT_EQ(TipAt(h, 52, 228), "音: ファ (F5)\n電話のキー: ４\nPCキー: 7 / テンキーの 7" + kNumLock);
}

TEST(PanelTips, EachTipCoversItsOwnAreaAndThePadsLeaveNoGap) {
  KeypadTable keys{};
  BuildKeypadTable(keys, kSolfegeLabels, 0, 1);
  // The pads touch: a pad's right and bottom lines are its neighbour's.
  const struct {
    int x, y;
    ViewRect area;
  } cases[] = {
      {91, 267, {44, 220, 92, 268}},    {92, 267, {92, 220, 140, 268}},
      {91, 268, {44, 268, 92, 316}},    {139, 411, {44, 364, 140, 412}},
      {140, 411, {140, 364, 188, 412}}, {69, 187, {68, 186, 92, 210}},
      {11, 31, {10, 30, 220, 170}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
    const PanelTip tip = PanelTipAt(c.x, c.y, keys, 0);
    EXPECT_FALSE(tip.text.empty());
    EXPECT_EQ(tip.area.left, c.area.left);
    EXPECT_EQ(tip.area.top, c.area.top);
    EXPECT_EQ(tip.area.right, c.area.right);
    EXPECT_EQ(tip.area.bottom, c.area.bottom);
  }
}

TEST(PanelTips, NoteNamesCountOctavesFromMiddleC) {
  const std::pair<int, const char*> cases[] = {{60, "C4"}, {48, "C3"}, {71, "B4"},
                                               {96, "C7"}, {61, "C#4"}, {0, "C-1"}};
  for (const auto& [note, name] : cases) EXPECT_EQ(NoteName(note), name) << note;
}

}  // namespace
