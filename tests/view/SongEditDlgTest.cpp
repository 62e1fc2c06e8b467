// The song edit dialog: its controls, the byte limits as the user types and on OK, the
// characters code page 932 cannot store, and what OK and Cancel do to the melody.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "view/CSongEditDlg.h"
#include "view/CommandIds.h"
#include "files/Cp932.h"
#include "tests/doubles/ModalDialogs.h"
#include "notation/Notation.h"
#include "tests/doubles/ViewHarness.h"
#include "tests/support/Events.h"
#include "tests/support/Sjis.h"

namespace {

using testsupport::SameEvents;

std::string Sjis(const QString& text) { return testsupport::Sjis(text.toStdString()); }

// Installs what a test does with the dialog once it is up; runs counts the dialogs shown.
using OnDialogShown = WhenShown<CSongEditDlg>;

// Types text as the keyboard (or an input method) delivers it: one key per character.
void Type(QWidget* field, const QString& text) {
  for (QChar c : text) {
    const Qt::Key key = c.unicode() < 0x80 && c.isLetterOrNumber()
                            ? Qt::Key(c.toUpper().unicode())
                            : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, field, key, QString(c), Qt::NoModifier);
  }
}

void ClickOk(CSongEditDlg& dlg) { QTest::mouseClick(dlg.okButton(), Qt::LeftButton); }
void ClickCancel(CSongEditDlg& dlg) { QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton); }

std::vector<NoteEvent> ReadBack(const CKanoraView& view, int phoneType, const std::string& text) {
  std::vector<NoteEvent> storage(kEventCapacity);
  int count = 0, ticks = 1;
  notation::ParseSongText(phoneType, text, EventBuffer{storage.data(), &count},
                          notation::ReaderSettings{view.m_nOctave, view.m_nVelocity}, ticks);
  storage.resize(std::size_t(count));
  return storage;
}

// ---- the dialog alone --------------------------------------------------------------

class SongEditDlgTest : public ::testing::Test {
 protected:
  SongEditDlgTest() { EnsureQApplication(); }
  ScriptedPrompts prompts;

  // Runs a dialog filled with text and title and hands it to `run`.
  int Run(CSongEditDlg& dlg, const std::function<void(CSongEditDlg&)>& run) {
    OnDialogShown hook(run);
    const int result = dlg.DoModal();
    EXPECT_EQ(hook.runs, 1);
    return result;
  }
};

TEST_F(SongEditDlgTest, ShowsItsControlsAsTheDialogResourceHasThem) {
  CSongEditDlg dlg;
  dlg.m_strText = Sjis("ドレミ\r\nファ");
  dlg.m_strTitle = Sjis("春");
  dlg.m_nType = 2;
  Run(dlg, [](CSongEditDlg& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("編集"));
    EXPECT_EQ(d.okButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(d.okButton()->isDefault());
    EXPECT_EQ(d.cancelButton()->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    QStringList labels;
    for (QLabel* l : d.findChildren<QLabel*>()) labels << l->text();
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"タイプ", "曲名"}));

    // The type list: entry index = phone type; the current one selected.
    ASSERT_EQ(d.m_cbType->count(), 4);
    EXPECT_EQ(d.m_cbType->itemText(0), QStringLiteral("ドレミ"));
    EXPECT_EQ(d.m_cbType->itemText(1), QStringLiteral("P206"));
    EXPECT_EQ(d.m_cbType->itemText(2), QStringLiteral("P207"));
    EXPECT_EQ(d.m_cbType->itemText(3), QStringLiteral("T"));
    EXPECT_FALSE(d.m_cbType->isEditable());
    EXPECT_EQ(d.m_cbType->currentIndex(), 2);

    // Line breaks show as lines.
    EXPECT_EQ(d.textEdit()->document()->blockCount(), 2);
    EXPECT_EQ(d.textEdit()->toPlainText(), QStringLiteral("ドレミ\nファ"));
    EXPECT_EQ(d.titleEdit()->text(), QStringLiteral("春"));

    // Tab order, and the focus on the first control in it.
    EXPECT_EQ(d.focusWidget(), d.okButton());
    EXPECT_EQ(d.okButton()->nextInFocusChain(), d.cancelButton());
    EXPECT_EQ(d.cancelButton()->nextInFocusChain(), d.textEdit());
    QWidget* afterText = d.textEdit()->nextInFocusChain();
    while (afterText && afterText->focusPolicy() == Qt::NoFocus) afterText = afterText->nextInFocusChain();
    EXPECT_EQ(afterText, d.titleEdit());

    // 155 x 151 dialog units of a 9-point font, and the controls inside it.
    EXPECT_EQ(d.font().pointSize(), 9);
    EXPECT_GE(d.width(), 155 * 5 / 4);
    EXPECT_LE(d.width(), 155 * 2);
    EXPECT_GE(d.height(), 151 * 11 / 8);
    EXPECT_LE(d.height(), 151 * 2);
    for (QWidget* w : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      EXPECT_TRUE(d.rect().contains(w->geometry())) << w->metaObject()->className();
    EXPECT_LT(d.titleEdit()->geometry().bottom(), d.textEdit()->geometry().top());
    EXPECT_LT(d.textEdit()->geometry().bottom(), d.okButton()->geometry().top());
    ClickCancel(d);
  });
}

TEST_F(SongEditDlgTest, TypingStopsAtTheByteLimits) {
  CSongEditDlg dlg;
  dlg.m_strText = std::string(997, 'a');
  Run(dlg, [](CSongEditDlg& d) {
    // Title: 49 full-width characters (98 bytes), one more fits, then nothing.
    d.titleEdit()->setFocus();
    Type(d.titleEdit(), QString(49, QChar(u'あ')));
    Type(d.titleEdit(), QStringLiteral("い"));
    Type(d.titleEdit(), QStringLiteral("うa"));
    EXPECT_EQ(d.titleEdit()->text(), QString(49, QChar(u'あ')) + QStringLiteral("い"));

    // Melody text: 997 bytes; a line break counts two, a full-width character no
    // longer fits in the last byte, a half-width one does.
    d.textEdit()->setFocus();
    d.textEdit()->moveCursor(QTextCursor::End);
    QTest::keyClick(d.textEdit(), Qt::Key_Return);
    Type(d.textEdit(), QStringLiteral("ドb"));
    Type(d.textEdit(), QStringLiteral("c"));
    EXPECT_EQ(d.textEdit()->toPlainText(), QString(997, QChar(u'a')) + QStringLiteral("\nb"));

    // Deleting is always possible, and makes room again.
    QTest::keyClick(d.textEdit(), Qt::Key_Backspace);
    Type(d.textEdit(), QStringLiteral("ｱ"));  // half-width: one byte
    EXPECT_TRUE(d.textEdit()->toPlainText().endsWith(QStringLiteral("\nｱ")));
    ClickOk(d);
  });
  EXPECT_EQ(dlg.m_strText, std::string(997, 'a') + "\r\n" + Sjis("ｱ"));
  EXPECT_EQ(dlg.m_strTitle, Sjis(QString(49, QChar(u'あ')) + QStringLiteral("い")));
}

TEST_F(SongEditDlgTest, APasteIsCutAtACharacterBoundary) {
  CSongEditDlg dlg;
  dlg.m_strText = std::string(995, 'a');
  dlg.m_strTitle = std::string(96, 't');
  Run(dlg, [](CSongEditDlg& d) {
    // Into the middle of the text: "bかきくけ" would take 9 bytes, 5 are left.
    QTextCursor c = d.textEdit()->textCursor();
    c.setPosition(10);
    d.textEdit()->setTextCursor(c);
    d.textEdit()->insertPlainText(QStringLiteral("bかきくけ"));
    const QString text = d.textEdit()->toPlainText();
    EXPECT_EQ(text.mid(10, 4), QStringLiteral("bかきa"));
    EXPECT_EQ(text.size(), 995 + 3);
    EXPECT_EQ(d.textEdit()->textCursor().position(), 13);

    // The title takes one line of what is pasted, and only what fits.
    d.titleEdit()->setCursorPosition(0);
    d.titleEdit()->insert(QStringLiteral("x\ny"));
    EXPECT_EQ(d.titleEdit()->text(), QStringLiteral("x") + QString(96, QChar(u't')));
    d.titleEdit()->insert(QStringLiteral("漢字"));
    EXPECT_EQ(d.titleEdit()->text(), QStringLiteral("x漢") + QString(96, QChar(u't')));
    ClickOk(d);
  });
  EXPECT_EQ(dlg.m_strText.size(), 1000u);
  EXPECT_EQ(dlg.m_strTitle.size(), 99u);
}

// ---- OnEditSong through the view ----------------------------------------------------

class EditSongTest : public ::testing::Test {
 protected:
  ViewHarness h;
  CKanoraView& v = *h.view;

  // A melody text of a few notes in the notation of a phone type.
  static std::string MelodyText(int phoneType) {
    const NoteEvent events[] = {{0x90, 60, 100, 0}, {0x90, 60, 0, 1}, {0x90, 64, 100, 4},
                                {0x90, 64, 0, 5},   {0x90, 67, 100, 8}, {0x90, 67, 0, 9}};
    std::string text;
    notation::RenderSongText(phoneType, events, 6, text);
    return text;
  }

  // A click in the melody text area opens the dialog.
  void ClickTextArea() { h.Click(100, 100); }
};

TEST_F(EditSongTest, OkWithAnEmptyTextEmptiesTheMelodyAndUndoBringsItBack) {
  v.m_strSongText = MelodyText(0);
  v.ParseSongText(v.m_strSongText);
  v.m_nPlayButton = ButtonUp;
  const std::vector<NoteEvent> events = h.Events();
  ASSERT_FALSE(events.empty());
  v.m_bModified = 0;
  OnDialogShown hook([](CSongEditDlg& d) {
    d.textEdit()->clear();
    d.titleEdit()->setText(QStringLiteral("無題"));
    ClickOk(d);
  });
  ClickTextArea();
  EXPECT_EQ(hook.runs, 1);
  EXPECT_TRUE(v.m_strSongText.empty());
  EXPECT_EQ(v.m_strSongTitle, Sjis("無題"));
  // Nothing of the old notes is left to play, export or save, and the change is marked.
  EXPECT_TRUE(h.Events().empty());
  EXPECT_EQ(v.m_bModified, 1);
  EXPECT_EQ(v.m_nPlayButton, ButtonHeld);
  h.ClickPlay();
  EXPECT_EQ(g_transport.playing, 0);

  h.commands->Dispatch(ID_EDIT_UNDO);
  EXPECT_EQ(v.m_strSongText, MelodyText(0));
  EXPECT_EQ(v.m_strSongTitle, "");
  EXPECT_TRUE(SameEvents(h.Events(), events));
  EXPECT_EQ(v.m_bModified, 0);
  EXPECT_EQ(v.m_nPlayButton, ButtonUp);
}

TEST_F(EditSongTest, OkWithTheTextUnchangedParsesItAgain) {
  // A text from a file may hold bytes no character stands for; left alone in the
  // dialog, it comes back byte for byte.
  const std::string text = MelodyText(3) + "\x80\r\n";
  v.OnCommand(ID_TYPE_T);
  v.m_strSongText = text;
  v.m_strSongTitle = "abc";
  g_transport.eventCount = 0;
  v.m_bModified = 0;
  v.m_nPlayButton = ButtonHeld;
  OnDialogShown hook([](CSongEditDlg& d) { ClickOk(d); });
  v.OnEditSong();
  EXPECT_EQ(v.m_strSongText, text);
  EXPECT_EQ(v.m_strSongTitle, "abc");
  EXPECT_TRUE(SameEvents(h.Events(), ReadBack(v, 3, text)));
  EXPECT_GT(g_transport.eventCount, 0);
  EXPECT_EQ(v.m_bModified, 1);
  EXPECT_EQ(v.m_nPlayButton, ButtonUp);
}

TEST_F(EditSongTest, ATextWithoutNotesLeavesThePlayButton) {
  v.m_nPlayButton = ButtonHeld;
  OnDialogShown hook([](CSongEditDlg& d) {
    d.textEdit()->setPlainText(QStringLiteral("xyz"));
    ClickOk(d);
  });
  v.OnEditSong();
  EXPECT_EQ(v.m_strSongText, "xyz");
  EXPECT_EQ(v.m_bModified, 1);
  EXPECT_EQ(g_transport.eventCount, 0);
  EXPECT_EQ(v.m_nPlayButton, ButtonHeld);
}

TEST_F(EditSongTest, TooLongFieldsAreRefusedUntilCut) {
  // A long rendered recording and a long first line of a file open whole.
  std::string longText;
  while (longText.size() < 1200) longText += MelodyText(0);
  std::string cut;
  v.m_strSongText = longText;
  v.m_strSongTitle = std::string(120, 'T');
  g_transport.eventCount = 0;
  v.m_bModified = 0;
  ScriptedPrompts& prompts = h.prompts;

  OnDialogShown hook([&](CSongEditDlg& d) {
    EXPECT_EQ(d.textEdit()->toPlainText(), QString::fromStdString(cp932::ToUtf8(longText)));
    EXPECT_EQ(d.titleEdit()->text().size(), 120);

    // The text is checked first.
    ClickOk(d);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_TRUE(prompts.boxes[0].text.contains(QStringLiteral("1000")));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.focusWidget(), d.textEdit());
    EXPECT_EQ(d.textEdit()->textCursor().selectedText().size(), d.textEdit()->toPlainText().size());
    EXPECT_EQ(g_transport.eventCount, 0);  // nothing reached the view

    // Cut to 1000 bytes: now the title is refused.
    QString shown = d.textEdit()->toPlainText();
    while (Sjis(shown).size() > 1000) shown.chop(1);
    cut = Sjis(shown);
    d.textEdit()->setPlainText(shown);
    ClickOk(d);
    ASSERT_EQ(prompts.boxes.size(), 2u);
    EXPECT_TRUE(prompts.boxes[1].text.contains(QStringLiteral("100")));
    EXPECT_EQ(prompts.boxes[1].flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(d.focusWidget(), d.titleEdit());
    EXPECT_EQ(d.titleEdit()->selectedText().size(), 120);
    EXPECT_TRUE(d.isVisible());

    d.titleEdit()->backspace();  // deletes the selection
    Type(d.titleEdit(), QString(150, QChar(u'u')));
    ClickOk(d);
    EXPECT_EQ(prompts.boxes.size(), 2u);
  });
  v.OnEditSong();
  EXPECT_EQ(v.m_strSongText, cut);
  EXPECT_GE(cut.size(), 998u);
  EXPECT_EQ(v.m_strSongTitle, std::string(100, 'u'));
  EXPECT_GT(g_transport.eventCount, 0);
  EXPECT_EQ(v.m_bModified, 1);
}

TEST_F(EditSongTest, ACharacterCodePage932CannotStoreIsRefused) {
  ScriptedPrompts& prompts = h.prompts;
  struct Case {
    bool inTitle;
    QString typed;
    QString bad;
  } cases[] = {{false, QStringLiteral("ドレ한ミ"), QStringLiteral("한")},
               {true, QStringLiteral("song 😀"), QStringLiteral("😀")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    prompts.boxes.clear();
    v.m_strSongText = "old";
    v.m_strSongTitle = "old";
    OnDialogShown hook([&](CSongEditDlg& d) {
      if (c.inTitle) d.titleEdit()->setText(c.typed);
      else d.textEdit()->setPlainText(c.typed);
      ClickOk(d);
      ASSERT_EQ(prompts.boxes.size(), 1u);
      EXPECT_EQ(prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
      EXPECT_TRUE(prompts.boxes[0].text.contains(c.bad));
      EXPECT_TRUE(d.isVisible());
      QWidget* field = c.inTitle ? static_cast<QWidget*>(d.titleEdit()) : d.textEdit();
      EXPECT_EQ(d.focusWidget(), field);
      const QString selected = c.inTitle ? d.titleEdit()->selectedText()
                                         : d.textEdit()->textCursor().selectedText();
      EXPECT_EQ(selected, c.bad);
      ClickCancel(d);
    });
    v.OnEditSong();
    EXPECT_EQ(v.m_strSongText, "old");
    EXPECT_EQ(v.m_strSongTitle, "old");
  }
}

TEST_F(EditSongTest, AChangedTypeIsAppliedBeforeTheTextIsRead) {
  v.OnCommand(ID_TYPE_DOREMI);
  const std::string tText = MelodyText(3);
  OnDialogShown hook([&](CSongEditDlg& d) {
    EXPECT_EQ(d.m_cbType->currentIndex(), 0);
    d.m_cbType->setCurrentIndex(3);
    d.textEdit()->setPlainText(QString::fromStdString(cp932::ToUtf8(tText)));
    ClickOk(d);
  });
  v.OnEditSong();
  EXPECT_EQ(v.m_nPhoneType, 3);
  EXPECT_TRUE(h.commands->IsChecked(ID_TYPE_T));
  EXPECT_FALSE(h.commands->IsChecked(ID_TYPE_DOREMI));
  EXPECT_EQ(v.m_strSongText, tText);
  EXPECT_TRUE(SameEvents(h.Events(), ReadBack(v, 3, tText)));
  EXPECT_GT(g_transport.eventCount, 0);
}

TEST_F(EditSongTest, CancelChangesNothing) {
  v.m_strSongText = MelodyText(0);
  v.m_strSongTitle = "t";
  v.ParseSongText(v.m_strSongText);
  const std::vector<NoteEvent> events = h.Events();
  v.m_bModified = 0;
  for (bool escape : {false, true}) {
    OnDialogShown hook([escape](CSongEditDlg& d) {
      d.m_cbType->setCurrentIndex(2);
      d.textEdit()->setPlainText(QStringLiteral("1*2*"));
      d.titleEdit()->setText(QStringLiteral("changed"));
      if (escape) QTest::keyClick(&d, Qt::Key_Escape);
      else ClickCancel(d);
    });
    v.OnEditSong();
    EXPECT_EQ(v.m_strSongText, MelodyText(0));
    EXPECT_EQ(v.m_strSongTitle, "t");
    EXPECT_EQ(v.m_nPhoneType, 0);
    EXPECT_TRUE(SameEvents(h.Events(), events));
    EXPECT_EQ(v.m_bModified, 0);
  }
}

TEST_F(EditSongTest, TheTextAreaOpensTheDialogOnlyWhileTheTransportIsIdle) {
  int shown = 0;
  OnDialogShown hook([&](CSongEditDlg& d) {
    ++shown;
    ClickCancel(d);
  });
  h.ClickMetronome();
  ClickTextArea();
  EXPECT_EQ(shown, 0);
  h.ClickStop();
  ClickTextArea();
  EXPECT_EQ(shown, 1);
}

TEST_F(EditSongTest, LineBreaksAreStoredAsCrLf) {
  OnDialogShown hook([](CSongEditDlg& d) {
    d.textEdit()->setFocus();
    Type(d.textEdit(), QStringLiteral("ド"));
    QTest::keyClick(d.textEdit(), Qt::Key_Return);
    Type(d.textEdit(), QStringLiteral("レ"));
    ClickOk(d);
  });
  v.OnEditSong();
  EXPECT_EQ(v.m_strSongText, Sjis(QStringLiteral("ド\r\nレ")));
}

}  // namespace
