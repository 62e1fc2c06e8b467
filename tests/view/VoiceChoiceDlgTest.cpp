// ﾌｧｲﾙ › Import of a MIDI file with more than one voice that could be the melody: the
// dialog that lists them, its preview through the program's MIDI port, OK and Cancel.
// Driven through the real view, the file dialog scripted, the voice dialog from inside
// its modal loop.
#include <gtest/gtest.h>

#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <string>
#include <vector>

#include "tests/doubles/ModalDialogs.h"
#include "tests/doubles/ViewHarness.h"
#include "tests/formats/SmfBuilder.h"
#include "view/CommandIds.h"
#include "view/VoiceChoiceDlg.h"

namespace {

using smfbuild::Track;
using Msg = FakeMidiOut::Msg;
using DriveDialog = WhenShown<CVoiceChoiceDlg>;

constexpr int kTune[] = {62, 64, 66, 67, 69, 67, 66, 64};

// A fiddle tune, guitar chords busier than it, drums busier still. The tempo is fast so
// that a preview of its first bars is over soon.
std::string FolkTune(std::uint32_t usPerQuarter = 100000) {
  Track tempo, tune, guitar, drums;
  tempo.Tempo(0, usPerQuarter);
  tune.Name(0, "Fiddle").Program(0, 1, 110);
  for (int bar = 0; bar < 4; ++bar)
    for (int note : kTune) tune.Note(0, 1, note, 48);
  guitar.Name(0, "Guitar").Program(0, 2, 25);
  for (int beat = 0; beat < 16; ++beat) {
    const int root = beat / 4 % 2 ? 55 : 50;
    guitar.On(0, 2, root).On(0, 2, root + 4).On(0, 2, root + 7);
    guitar.Off(96, 2, root).Off(0, 2, root + 4).Off(0, 2, root + 7);
  }
  for (int i = 0; i < 128; ++i) drums.Note(0, 10, 42, 12);
  return smfbuild::File(1, 96, {tempo, tune, guitar, drums});
}

std::vector<int> NoteOns(const std::vector<NoteEvent>& events) {
  std::vector<int> notes;
  for (const NoteEvent& e : events)
    if (e.velocity > 0) notes.push_back(e.note);
  return notes;
}

QStringList Row(const QTreeWidget* list, int row) {
  QStringList cells;
  for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(row)->text(c);
  return cells;
}

void Choose(QTreeWidget* list, int row) {
  list->setCurrentItem(list->topLevelItem(row), 0, QItemSelectionModel::ClearAndSelect);
}

class VoiceChoiceDialogTest : public ::testing::Test {
 protected:
  ViewHarness h;
  CKanoraView& v = *h.view;
  QTemporaryDir dir;

  void Import(const std::string& bytes) {
    const QString path = dir.filePath(QStringLiteral("song.mid"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), qint64(bytes.size()));
    f.close();
    h.prompts.fileChoices.push_back(path);
    h.commands->action(ID_FILE_IMPORT)->trigger();
  }
};

TEST_F(VoiceChoiceDialogTest, ListsTheVoicesBestFirstAndReadsTheOneChosen) {
  QString caption, frame;
  QWidget* owner = nullptr;
  std::vector<QStringList> rows;
  int selected = -1;
  DriveDialog drive([&](CVoiceChoiceDlg& dlg) {
    caption = dlg.windowTitle();
    frame = dlg.voiceFrame()->title();
    owner = dlg.parentWidget();
    QTreeWidget* list = dlg.voiceList();
    for (int r = 0; r < list->topLevelItemCount(); ++r) rows.push_back(Row(list, r));
    selected = list->indexOfTopLevelItem(list->currentItem());
    EXPECT_TRUE(list->currentItem() && list->currentItem()->isSelected());
    EXPECT_TRUE(dlg.okButton()->isDefault());
    EXPECT_TRUE(dlg.voiceFrame()->geometry().contains(list->geometry()));
    Choose(list, 2);  // the guitar
    dlg.okButton()->click();
  });
  Import(FolkTune());
  ASSERT_EQ(drive.runs, 1);
  EXPECT_EQ(caption, QStringLiteral("MIDIインポート"));
  EXPECT_EQ(frame, QStringLiteral("メロディにするパート"));
  EXPECT_EQ(owner, h.frame.get()) << "the main window owns the dialog";
  // The tune first and selected, then the highest line, then the guitar's chords; no
  // drums.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(rows[0], (QStringList{"2", "1", "Fiddle", "Fiddle", "32", "D4-A4", "0%"}));
  EXPECT_EQ(rows[1].mid(0, 3), (QStringList{"-", "-", "全パートの最高音"}));
  EXPECT_EQ(rows[2].mid(0, 4), (QStringList{"3", "2", "Guitar", "Steel-Str.Gt."}));
  EXPECT_EQ(rows[2][6], QStringLiteral("100%"));
  // The guitar chosen: the top note of each chord is the melody read, moved by whole
  // octaves into the notation as every import is.
  const std::vector<int> read = NoteOns(h.Events());
  ASSERT_FALSE(read.empty());
  const int shift = read.front() - 57;
  EXPECT_EQ(shift % 12, 0);
  std::vector<int> guitarTops;
  for (int beat = 0; beat < 16; ++beat) guitarTops.push_back((beat / 4 % 2 ? 62 : 57) + shift);
  EXPECT_EQ(read, guitarTops);
  EXPECT_EQ(v.m_strSongTitle, "Guitar");

  // OK on the voice preselected reads the tune.
  h.prompts.answers.push_back(platform::IDNO);  // the save prompt: do not save
  DriveDialog accept([](CVoiceChoiceDlg& dlg) { dlg.okButton()->click(); });
  Import(FolkTune());
  ASSERT_EQ(accept.runs, 1);
  EXPECT_EQ(NoteOns(h.Events()).size(), 32u);
  EXPECT_EQ(NoteOns(h.Events())[3], 67);
  EXPECT_EQ(v.m_strSongTitle, "Fiddle");
}

TEST_F(VoiceChoiceDialogTest, CancelChangesNothingAndOneVoiceIsReadWithoutAsking) {
  h.RecordKeys({'7', '8', '9'}, 3);
  const std::vector<NoteEvent> before = h.Events();
  const std::string text = v.m_strSongText;
  h.prompts.answers.push_back(platform::IDNO);  // the save prompt, should it come
  DriveDialog cancel([](CVoiceChoiceDlg& dlg) { dlg.cancelButton()->click(); });
  Import(FolkTune());
  ASSERT_EQ(cancel.runs, 1);
  EXPECT_EQ(NoteOns(h.Events()), NoteOns(before));
  EXPECT_EQ(v.m_strSongText, text);
  for (const auto& box : h.prompts.boxes)
    EXPECT_FALSE(box.text.contains(QStringLiteral("インポート"))) << box.text.toStdString();

  // The tune and its drums alone: nothing to choose, no dialog.
  Track tune, drums;
  for (int note : kTune) tune.Note(0, 1, note, 48);
  for (int i = 0; i < 32; ++i) drums.Note(0, 10, 42, 12);
  DriveDialog none([](CVoiceChoiceDlg& dlg) { dlg.cancelButton()->click(); });
  h.prompts.answers.push_back(platform::IDNO);
  Import(smfbuild::File(1, 96, {tune, drums}));
  EXPECT_EQ(none.runs, 0);
  EXPECT_EQ(NoteOns(h.Events()), std::vector<int>(std::begin(kTune), std::end(kTune)));
}

// Every note the preview started has ended, each by a note-on of velocity 0.
void ExpectNothingSounding(const std::vector<Msg>& sent) {
  std::map<int, int> sounding;
  for (const Msg& m : sent) {
    EXPECT_EQ(m.status, 0x90) << "a note-on on channel 1, never a note-off status";
    sounding[m.data1] += m.data2 > 0 ? 1 : -1;
  }
  for (const auto& [note, count] : sounding) EXPECT_LE(count, 0) << "note " << note << " sounds";
}

TEST_F(VoiceChoiceDialogTest, PreviewPlaysTheFirstBarsThroughThePortAndEndsEveryNote) {
  // Played to the end: the first bars of the tune, in order, every note ended.
  std::vector<Msg> played;
  QString during, after;
  DriveDialog toTheEnd([&](CVoiceChoiceDlg& dlg) {
    h.midi.sent.clear();
    dlg.previewButton()->click();
    during = dlg.previewButton()->text();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.Previewing(); }, 10000));
    after = dlg.previewButton()->text();
    played = h.midi.messages();
    dlg.cancelButton()->click();
  });
  Import(FolkTune());
  ASSERT_EQ(toTheEnd.runs, 1);
  EXPECT_EQ(during, QStringLiteral("停止"));
  EXPECT_EQ(after, QStringLiteral("試聴"));
  std::vector<int> heard;
  for (const Msg& m : played)
    if (m.data2 > 0) heard.push_back(m.data1);
  // Four bars of eighth notes, the tune once a bar, and nothing after.
  std::vector<int> expected;
  for (int round = 0; round < 4; ++round) expected.insert(expected.end(), std::begin(kTune), std::end(kTune));
  EXPECT_EQ(heard, expected);
  ExpectNothingSounding(played);

  // Closed while a note sounds: that note ends with the dialog. A slow tempo keeps the
  // first note sounding while the dialog closes.
  std::vector<Msg> cut;
  bool sounded = false;
  DriveDialog closed([&](CVoiceChoiceDlg& dlg) {
    h.midi.sent.clear();
    Choose(dlg.voiceList(), 2);  // the guitar: its chords' top notes
    dlg.previewButton()->click();
    sounded = QTest::qWaitFor([&] { return !h.midi.sent.empty(); }, 5000);
    EXPECT_TRUE(dlg.Previewing());
    dlg.okButton()->click();
    cut = h.midi.messages();
  });
  Import(FolkTune(2000000));
  ASSERT_EQ(closed.runs, 1);
  ASSERT_TRUE(sounded);
  // The preview plays the voice as the import reads it, octave moves included.
  ASSERT_EQ(cut.size(), 2u);
  const int first = NoteOns(h.Events()).front();
  EXPECT_EQ(first % 12, 57 % 12) << "OK read the voice that was playing";
  EXPECT_EQ(cut[0], (Msg{0x90, first, 100}));
  EXPECT_EQ(cut[1], (Msg{0x90, first, 0}));
}

}  // namespace
