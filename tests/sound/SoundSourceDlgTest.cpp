// 設定 › 音源＆楽器: the dialog's lists, and what OK and Cancel do to the device, the
// instrument and the port. The modal dialog is driven from inside its own event loop.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "view/CommandIds.h"
#include "tests/doubles/ModalDialogs.h"
#include "sound/SoundSourceDlg.h"
#include "tests/doubles/ViewHarness.h"

using Msg = FakeMidiOut::Msg;

namespace {

QStringList Entries(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

int Selected(const QListWidget* list) {
  const auto rows = list->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// Runs `drive` on the dialog once it is up, for as long as the guard lives; a driver
// that forgot to end the dialog does not hang the test.
using DriveDialog = WhenShown<CSoundSourceDlg>;

void Choose(QListWidget* list, int row) {
  list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

}  // namespace

TEST(SoundSourceDialog, ShowsTheDevicesAfterTheMapperAndTheInstrumentsInProgramOrder) {
  ViewHarness h;
  h.midi.deviceNames = {"Zeta Synth", "Alpha Port", "Kanora Monitor"};
  QStringList devices, instruments;
  QString caption, deviceFrame, instrumentFrame, ok, cancel;
  QWidget* owner = nullptr;
  DriveDialog drive([&](CSoundSourceDlg& dlg) {
    devices = Entries(dlg.deviceList());
    instruments = Entries(dlg.instrumentList());
    caption = dlg.windowTitle();
    deviceFrame = dlg.deviceFrame()->title();
    instrumentFrame = dlg.instrumentFrame()->title();
    ok = dlg.okButton()->text();
    cancel = dlg.cancelButton()->text();
    owner = dlg.parentWidget();
    // The device list lies inside its frame, the instrument list inside the other.
    EXPECT_TRUE(dlg.deviceFrame()->geometry().contains(dlg.deviceList()->geometry()));
    EXPECT_TRUE(dlg.instrumentFrame()->geometry().contains(dlg.instrumentList()->geometry()));
    EXPECT_TRUE(dlg.okButton()->isDefault());
    dlg.cancelButton()->click();
  });
  h.view->OnCommand(ID_SOUND_SETUP);
  ASSERT_EQ(drive.runs, 1);
  EXPECT_EQ(caption, QStringLiteral("楽器設定"));
  EXPECT_EQ(deviceFrame, QStringLiteral("音源"));
  EXPECT_EQ(instrumentFrame, QStringLiteral("楽器"));
  EXPECT_EQ(ok, QStringLiteral("OK"));
  EXPECT_EQ(cancel, QStringLiteral("ｷｬﾝｾﾙ"));
  EXPECT_EQ(owner, h.frame.get()) << "the main window owns the dialog";
  // Not sorted: the device order and the program order.
  EXPECT_EQ(devices, (QStringList{"MIDI_MAPPER", "Zeta Synth", "Alpha Port", "Kanora Monitor"}));
  ASSERT_EQ(instruments.size(), 128);
  const std::pair<int, const char*> spots[] = {
      {0, "Piano 1"},       {3, "Honky-Tonk Piano"}, {8, "Celstta"},      {23, "Bandneon"},
      {24, "Nylon-str.Gt."}, {32, "Accoustic Bs."},  {55, "OrchestraHit"}, {87, "Bass&Lead"},
      {100, "Blightness"},  {121, "Gt.Kkeyclic"},     {127, "Gun Shot"}};
  for (const auto& [program, name] : spots)
    EXPECT_EQ(instruments[program], QString::fromLatin1(name)) << program;
}

TEST(SoundSourceDialog, WithNoDeviceOnlyTheMapperIsListed) {
  ViewHarness h;
  h.midi.mode = FakeMidiOut::Mode::NoDevice;
  QStringList devices;
  DriveDialog drive([&](CSoundSourceDlg& dlg) {
    devices = Entries(dlg.deviceList());
    dlg.cancelButton()->click();
  });
  h.view->OnSoundSetup();
  EXPECT_EQ(devices, QStringList{"MIDI_MAPPER"});
}

TEST(SoundSourceDialog, OpensOnTheStoredChoices) {
  struct Row {
    int deviceId, instrument, deviceRow, instrumentRow;
  };
  for (const Row row : {Row{-1, 0, 0, 0}, Row{1, 127, 2, 127}, Row{5, 200, -1, -1},
                        Row{-7, -3, -1, -1}}) {
    ViewHarness h;
    h.midi.deviceNames = {"One", "Two"};
    g_transport.midiDeviceId = row.deviceId;
    g_transport.instrument = row.instrument;
    int deviceRow = 99, instrumentRow = 99;
    DriveDialog drive([&](CSoundSourceDlg& dlg) {
      deviceRow = Selected(dlg.deviceList());
      instrumentRow = Selected(dlg.instrumentList());
      dlg.cancelButton()->click();
    });
    h.view->OnSoundSetup();
    EXPECT_EQ(deviceRow, row.deviceRow) << row.deviceId;
    EXPECT_EQ(instrumentRow, row.instrumentRow) << row.instrument;
  }
}

TEST(SoundSourceDialog, OkStoresTheChoiceReopensThePortAndChangesTheProgram) {
  struct Row {
    int deviceRow, instrumentRow, deviceId;
  };
  // The mapper is stored as -1, the first device as 0.
  for (const Row row : {Row{0, 40, -1}, Row{1, 0, 0}, Row{2, 127, 1}}) {
    ViewHarness h;
    h.midi.deviceNames = {"One", "Two"};
    g_transport.midiDeviceId = 1;
    g_transport.instrument = 7;
    const int opensBefore = int(h.midi.opens.size());
    const int closesBefore = h.midi.closes;
    h.midi.sent.clear();
    DriveDialog drive([&](CSoundSourceDlg& dlg) {
      Choose(dlg.deviceList(), row.deviceRow);
      Choose(dlg.instrumentList(), row.instrumentRow);
      dlg.okButton()->click();
    });
    h.view->OnSoundSetup();
    EXPECT_EQ(g_transport.midiDeviceId, row.deviceId);
    EXPECT_EQ(g_transport.instrument, row.instrumentRow);
    EXPECT_EQ(h.midi.closes, closesBefore + 1);
    ASSERT_EQ(int(h.midi.opens.size()), opensBefore + 1);
    EXPECT_EQ(h.midi.opens.back(), row.deviceId);
    EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0xC0, row.instrumentRow, 0}}));
    // Stored at exit.
    h.view->OnDestroy();
    EXPECT_EQ(h.registry.Text("uOtoId"), std::to_string(row.deviceId));
    EXPECT_EQ(h.registry.Text("InstId"), std::to_string(row.instrumentRow));
  }
}

TEST(SoundSourceDialog, OkWithoutChangesStillReopensAndSendsTheProgramChange) {
  ViewHarness h;
  g_transport.instrument = 5;
  h.midi.sent.clear();
  DriveDialog drive([](CSoundSourceDlg& dlg) { dlg.okButton()->click(); });
  h.view->OnSoundSetup();
  EXPECT_EQ(h.midi.closes, 1);
  EXPECT_EQ(h.midi.opens, (std::vector<int>{-1, -1}));
  ASSERT_EQ(h.midi.sent.size(), 1u);
  EXPECT_EQ(h.midi.sent[0], 0x000005C0u) << "C0 05 00 00 from the low byte up";
}

TEST(SoundSourceDialog, ReturnKeyIsOkAndEscapeIsCancel) {
  ViewHarness h;
  h.midi.deviceNames = {"One", "Two"};
  {
    DriveDialog drive([](CSoundSourceDlg& dlg) {
      Choose(dlg.deviceList(), 2);
      dlg.okButton()->setFocus();
      QTest::keyClick(&dlg, Qt::Key_Return);
    });
    h.view->OnSoundSetup();
    EXPECT_EQ(g_transport.midiDeviceId, 1);
  }
  h.midi.sent.clear();
  const int closes = h.midi.closes;
  {
    DriveDialog drive([](CSoundSourceDlg& dlg) {
      Choose(dlg.deviceList(), 0);
      Choose(dlg.instrumentList(), 9);
      QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    h.view->OnSoundSetup();
  }
  EXPECT_EQ(g_transport.midiDeviceId, 1);
  EXPECT_EQ(g_transport.instrument, 0);
  EXPECT_EQ(h.midi.closes, closes) << "Cancel leaves the port as it was";
  EXPECT_TRUE(h.midi.sent.empty());
}

TEST(SoundSourceDialog, ListsLeftWithoutSelectionKeepWhatStillExists) {
  struct Row {
    int storedDevice, storedInstrument, deviceAfter, instrumentAfter;
  };
  // A present device and a program are kept; a device that is gone falls back to the
  // mapper and a program outside 0..127 to 0.
  for (const Row row : {Row{1, 64, 1, 64}, Row{5, 300, -1, 0}, Row{-1, -2, -1, 0}}) {
    ViewHarness h;
    h.midi.deviceNames = {"One", "Two"};
    g_transport.midiDeviceId = row.storedDevice;
    g_transport.instrument = row.storedInstrument;
    h.midi.sent.clear();
    DriveDialog drive([](CSoundSourceDlg& dlg) {
      dlg.deviceList()->clearSelection();
      dlg.instrumentList()->clearSelection();
      dlg.okButton()->click();
    });
    h.view->OnSoundSetup();
    EXPECT_EQ(g_transport.midiDeviceId, row.deviceAfter) << row.storedDevice;
    EXPECT_EQ(g_transport.instrument, row.instrumentAfter) << row.storedInstrument;
    EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0xC0, row.instrumentAfter, 0}}));
  }
}

TEST(SoundSourceDialog, APortThatDoesNotOpenIsReportedAndTheProgramChangeStillSent) {
  ViewHarness h;
  h.midi.mode = FakeMidiOut::Mode::OpenFails;
  h.prompts.boxes.clear();
  DriveDialog drive([](CSoundSourceDlg& dlg) { dlg.okButton()->click(); });
  h.view->OnSoundSetup();
  // The open's own text, then the send on a port that is not open.
  EXPECT_EQ(h.prompts.texts(), (QStringList{QStringLiteral("fake error 4"),
                                            QStringLiteral("指定されたデバイスハンドルが無効です。")}));
}

TEST(SoundSourceDialog, IsAvailableWhileTheTransportRuns) {
  ViewHarness h;
  h.ClickRecord();
  h.commands->onUpdate();
  EXPECT_TRUE(h.commands->IsEnabled(ID_SOUND_SETUP));
  DriveDialog drive([](CSoundSourceDlg& dlg) { dlg.okButton()->click(); });
  h.commands->Dispatch(ID_SOUND_SETUP);
  EXPECT_EQ(drive.runs, 1);
  EXPECT_TRUE(g_transport.recording) << "the recording goes on";
}

// The line below the buttons tells what the program sounds through: the audio output the
// built-in synth plays through, the MIDI device in use, or why the port did not open.
TEST(SoundSourceDialog, ShowsTheSoundOutputOrWhyThereIsNone) {
  const std::string refused =
      "内蔵シンセサイザの音声出力を開けません:\n"
      "pulseaudio: Connection refused\n"
      "jack: JACK サーバが動いていません\n"
      "alsa:\n  cannot open device\n  no such card";
  struct Case {
    const char* what;
    const char* audioOutput;
    FakeMidiOut::Mode mode;
    std::string details;  // what the backend tells of a failed open
    QString line, tooltip;
  } cases[] = {
      {"synth on JACK", "jack", FakeMidiOut::Mode::Normal, "", "JACK", ""},
      {"synth on PulseAudio", "pulseaudio", FakeMidiOut::Mode::Normal, "", "PulseAudio", ""},
      {"synth on ALSA", "alsa", FakeMidiOut::Mode::Normal, "", "ALSA", ""},
      {"a MIDI device plays", "", FakeMidiOut::Mode::Normal, "",
       "なし (MIDI 出力デバイス「Fake Synth」で鳴らしています)",
       "MIDI 出力デバイス「Fake Synth」で鳴らしています"},
      {"no audio output opens", "", FakeMidiOut::Mode::OpenFails, refused,
       "なし (内蔵シンセサイザの音声出力を開けません: / pulseaudio: Connection refused / "
       "jack: JACK サーバが動いていません / alsa: / cannot open device / no such card)",
       QString::fromStdString(refused)},
      {"the port never opened", "", FakeMidiOut::Mode::OpenFails, "",
       "なし (MIDI 出力ポートが開いていません)", "MIDI 出力ポートが開いていません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewHarness h(false);
    h.midi.audioOutput = c.audioOutput;
    h.midi.mode = c.mode;
    h.midi.problemDetails = c.details;
    h.view->OnInitialUpdate();  // opens the port, or fails to
    QString line, tooltip;
    bool readOnly = false, below = false, inside = false, clear = true, fits = false;
    DriveDialog drive([&](CSoundSourceDlg& dlg) {
      QLineEdit* edit = dlg.soundOutputLine();
      line = edit->text();
      tooltip = edit->toolTip();
      readOnly = edit->isReadOnly();
      below = edit->geometry().top() > dlg.okButton()->geometry().bottom() &&
              dlg.soundOutputLabel()->geometry().top() > dlg.cancelButton()->geometry().bottom();
      inside = dlg.rect().contains(edit->geometry()) &&
               dlg.rect().contains(dlg.soundOutputLabel()->geometry());
      // The label's text fits it and the line does not cover it.
      fits = dlg.soundOutputLabel()->sizeHint().width() <= dlg.soundOutputLabel()->width() &&
             !dlg.soundOutputLabel()->geometry().intersects(edit->geometry());
      for (QWidget* w : std::initializer_list<QWidget*>{dlg.okButton(), dlg.cancelButton(),
                                                        dlg.deviceFrame(), dlg.instrumentFrame()})
        clear = clear && !w->geometry().intersects(edit->geometry());
      dlg.cancelButton()->click();
    });
    h.view->OnSoundSetup();
    ASSERT_EQ(drive.runs, 1);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(tooltip, c.tooltip);
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(below && inside && clear) << "a line of its own below the buttons";
    EXPECT_TRUE(fits) << "the label is cut or covered";
  }
}

// Beside the audio output's name, the rate and period it runs at now: what sets the
// delay of every note, and what a JACK user changes while the program runs.
TEST(SoundSourceDialog, ShowsTheOutputsRateAndPeriodBesideItsName) {
  struct Case {
    const char* audioOutput;
    platform::AudioOutputTiming timing;
    QString line;
  } cases[] = {
      {"jack", {44100, 256}, QStringLiteral("JACK 44100 Hz, 256 フレーム/周期 (5.8 ms)")},
      {"jack", {48000, 4096}, QStringLiteral("JACK 48000 Hz, 4096 フレーム/周期 (85.3 ms)")},
      {"pulseaudio", {48000, 256}, QStringLiteral("PulseAudio 48000 Hz, 256 フレーム/周期 (5.3 ms)")},
      {"alsa", {44100, 0}, QStringLiteral("ALSA 44100 Hz")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    ViewHarness h(false);
    h.midi.audioOutput = c.audioOutput;
    h.midi.audioTiming = c.timing;
    h.view->OnInitialUpdate();
    QString line;
    DriveDialog drive([&](CSoundSourceDlg& dlg) {
      line = dlg.soundOutputLine()->text();
      dlg.cancelButton()->click();
    });
    h.view->OnSoundSetup();
    ASSERT_EQ(drive.runs, 1);
    EXPECT_EQ(line, c.line);
  }
}

// The existing controls keep their places in dialog units.
// The places that make the dialog readable at the font actually used: each list inside
// its frame, the device frame above the instrument frame, the buttons side by side under
// both, the output line last; nothing overlaps, nothing leaves the dialog, and every
// caption fits its control.
TEST(SoundSourceDialog, TheControlsKeepTheirPlaces) {
  ViewHarness h;
  DriveDialog drive([&](CSoundSourceDlg& dlg) {
    const QRect dialog = dlg.rect();
    const QRect deviceFrame = dlg.deviceFrame()->geometry();
    const QRect instrumentFrame = dlg.instrumentFrame()->geometry();
    const QRect ok = dlg.okButton()->geometry();
    const QRect cancel = dlg.cancelButton()->geometry();
    const QRect label = dlg.soundOutputLabel()->geometry();
    const QRect line = dlg.soundOutputLine()->geometry();

    EXPECT_TRUE(deviceFrame.contains(dlg.deviceList()->geometry()));
    EXPECT_TRUE(instrumentFrame.contains(dlg.instrumentList()->geometry()));
    EXPECT_LT(deviceFrame.bottom(), instrumentFrame.top());
    EXPECT_LT(instrumentFrame.bottom(), ok.top());
    EXPECT_EQ(ok.top(), cancel.top());
    EXPECT_LT(ok.right(), cancel.left());
    EXPECT_LT(std::max(ok.bottom(), cancel.bottom()), label.top());
    EXPECT_LT(label.bottom(), line.top());

    const std::vector<std::pair<const char*, QRect>> controls = {
        {"device frame", deviceFrame}, {"instrument frame", instrumentFrame}, {"OK", ok},
        {"cancel", cancel}, {"output label", label}, {"output line", line}};
    for (const auto& [name, r] : controls) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(dialog.contains(r)) << "outside the dialog";
      for (const auto& [other, o] : controls)
        if (&o != &r) {
          EXPECT_FALSE(r.intersects(o)) << "overlaps " << other;
        }
    }
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(dlg.okButton()),
                                    static_cast<QAbstractButton*>(dlg.cancelButton())}) {
      SCOPED_TRACE(button->text().toStdString());
      EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()),
                button->width());
    }
    EXPECT_LE(dlg.soundOutputLabel()->fontMetrics().horizontalAdvance(
                  dlg.soundOutputLabel()->text()),
              label.width());
    EXPECT_EQ(dlg.soundOutputLabel()->text(), QStringLiteral("音声出力"));
    dlg.cancelButton()->click();
  });
  h.view->OnSoundSetup();
  EXPECT_EQ(drive.runs, 1);
}

// ---- the MIDI input ------------------------------------------------------------------

TEST(SoundSourceDialog, ListsTheMidiInputsAfterNoneWhichIsChosenByDefault) {
  ViewHarness h;
  h.midiIn.sourceNames = {"USB Keyboard:USB Keyboard MIDI 1 20:0", "seq:out"};
  QStringList inputs;
  int selected = -2;
  QString frame, port;
  DriveDialog drive([&](CSoundSourceDlg& dlg) {
    inputs = Entries(dlg.midiInputList());
    selected = Selected(dlg.midiInputList());
    frame = dlg.midiInputFrame()->title();
    port = dlg.midiInputPortLine()->text();
    EXPECT_TRUE(dlg.midiInputFrame()->geometry().contains(dlg.midiInputList()->geometry()));
    // Beside the existing frames, overlapping none of them.
    EXPECT_FALSE(dlg.midiInputFrame()->geometry().intersects(dlg.deviceFrame()->geometry()));
    EXPECT_FALSE(dlg.midiInputFrame()->geometry().intersects(dlg.instrumentFrame()->geometry()));
    EXPECT_TRUE(dlg.rect().contains(dlg.midiInputFrame()->geometry()));
    dlg.cancelButton()->click();
  });
  h.view->OnSoundSetup();
  ASSERT_EQ(drive.runs, 1);
  EXPECT_EQ(inputs, (QStringList{QStringLiteral("なし"),
                                 QStringLiteral("USB Keyboard:USB Keyboard MIDI 1 20:0"),
                                 QStringLiteral("seq:out")}));
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(frame, QStringLiteral("MIDI入力"));
  EXPECT_EQ(port, QStringLiteral("Kanora:midi_in")) << "the port patchbays connect to";
  EXPECT_TRUE(h.midiIn.listened.empty()) << "Cancel listens to nothing";
}

TEST(SoundSourceDialog, AMidiInputIsStoredByNameAndListenedToAgainAtTheNextStart) {
  FakeRegistry store;
  {
    ViewHarness h(true, &store);
    h.midiIn.sourceNames = {"a:out", "seq:out"};
    DriveDialog drive([](CSoundSourceDlg& dlg) {
      Choose(dlg.midiInputList(), 2);
      dlg.okButton()->click();
    });
    h.view->OnSoundSetup();
    EXPECT_EQ(h.midiIn.listened, std::vector<std::string>{"seq:out"});
    ASSERT_TRUE(h.Close());
  }
  EXPECT_EQ(store.Text("MidiInName"), "seq:out");
  {
    // Another program's port came first meanwhile: the name finds the one chosen.
    ViewHarness h(false, &store);
    h.midiIn.sourceNames = {"new:out", "a:out", "seq:out"};
    h.view->OnInitialUpdate();
    EXPECT_EQ(h.midiIn.listened, std::vector<std::string>{"seq:out"});
    int selected = -1;
    DriveDialog drive([&](CSoundSourceDlg& dlg) {
      selected = Selected(dlg.midiInputList());
      Choose(dlg.midiInputList(), 0);  // なし
      dlg.okButton()->click();
    });
    h.view->OnSoundSetup();
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(h.midiIn.source(), "");
    ASSERT_TRUE(h.Close());
  }
  EXPECT_EQ(store.Text("MidiInName"), "") << "なし is stored as an empty name";
  EXPECT_EQ(store.values.count("MidiInName"), 1u);
}

// A keyboard missing at start is not listened to and tells nothing, but stays the
// stored choice: one start without it plugged in must not forget it.
TEST(SoundSourceDialog, AStoredMidiInputIsFoundByNameAtStartOrQuietlyWaitsForTheNextStart) {
  struct Case {
    std::string stored;
    std::vector<std::string> listed;
    std::string listenedTo;  // empty: none
    std::string kept;        // the choice held and stored at exit
  };
  const Case cases[] = {
      {"seq:out", {"seq:out"}, "seq:out", "seq:out"},
      {"seq:out", {"other:out"}, "", "seq:out"},
      // A sequencer port keeps its name but gets new numbers when plugged in again.
      {"USB Keyboard:USB Keyboard MIDI 1 20:0",
       {"Midi Through:Midi Through Port-0 14:0", "USB Keyboard:USB Keyboard MIDI 1 24:0"},
       "USB Keyboard:USB Keyboard MIDI 1 24:0", "USB Keyboard:USB Keyboard MIDI 1 24:0"},
      // Two alike: neither is known to be the one.
      {"Pad:Pad MIDI 1 20:0", {"Pad:Pad MIDI 1 24:0", "Pad:Pad MIDI 1 28:0"}, "",
       "Pad:Pad MIDI 1 20:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    FakeRegistry store;
    store.Set("MidiInName", c.stored);
    ViewHarness h(false, &store);
    h.midiIn.sourceNames = c.listed;
    h.view->OnInitialUpdate();
    EXPECT_EQ(h.midiIn.source(), c.listenedTo);
    EXPECT_EQ(h.view->m_strMidiInput, c.kept);
    EXPECT_TRUE(h.prompts.boxes.empty()) << "no box at start";
    ASSERT_TRUE(h.Close());
    EXPECT_EQ(store.Text("MidiInName"), c.kept);
  }
}

TEST(SoundSourceDialog, AMidiInputThatGoesIsToldOnceAndBecomesNone) {
  FakeRegistry store;
  ViewHarness h(true, &store);
  h.midiIn.sourceNames = {"seq:out"};
  DriveDialog drive([](CSoundSourceDlg& dlg) {
    Choose(dlg.midiInputList(), 1);
    dlg.okButton()->click();
  });
  h.view->OnSoundSetup();
  ASSERT_EQ(h.midiIn.source(), "seq:out");
  h.midiIn.Send({0x90, 62, 100});  // a note held as the port goes
  QCoreApplication::sendPostedEvents();
  h.midi.sent.clear();
  h.midiIn.sourceNames.clear();
  // The program looks by itself, on a timer.
  const bool told = QTest::qWaitFor([&] { return !h.prompts.boxes.empty(); }, 5000);
  ASSERT_TRUE(told);
  QTest::qWait(2500);  // a look or two more
  EXPECT_EQ(h.prompts.texts(),
            QStringList{QStringLiteral(
                "MIDI入力ポート「seq:out」が見つかりません。MIDI入力は「なし」になります。")});
  EXPECT_EQ(h.midiIn.source(), "");
  EXPECT_EQ(h.midi.messages(), (std::vector<Msg>{{0x90, 62, 0}})) << "the held note ends";
  ASSERT_TRUE(h.Close());
  EXPECT_EQ(store.Text("MidiInName"), "");
}

// A note held on one keyboard when another is chosen ends then: its note-off would
// come from the keyboard no longer listened to.
TEST(SoundSourceDialog, ANoteHeldOnTheKeyboardLeftBehindEndsWhenAnotherIsChosen) {
  ViewHarness h;
  h.midiIn.sourceNames = {"seq:out", "other:out"};
  for (int choice : {1, 2}) {
    DriveDialog drive([choice](CSoundSourceDlg& dlg) {
      Choose(dlg.midiInputList(), choice);
      dlg.okButton()->click();
    });
    h.view->OnSoundSetup();
    if (choice == 1) {
      ASSERT_EQ(h.midiIn.source(), "seq:out");
      h.midiIn.Send({0x90, 62, 100});
      QCoreApplication::sendPostedEvents();
      h.midi.sent.clear();
    }
  }
  ASSERT_EQ(h.midiIn.source(), "other:out");
  const std::vector<Msg> sent = h.midi.messages();
  EXPECT_NE(std::find(sent.begin(), sent.end(), Msg{0x90, 62, 0}), sent.end())
      << "the held note ends";
}

TEST(SoundSourceDialog, AMidiInputThatCannotBeListenedToIsReportedAndNoneIsKept) {
  ViewHarness h;
  h.midiIn.sourceNames = {"seq:out"};
  h.midiIn.refuse = true;
  DriveDialog drive([](CSoundSourceDlg& dlg) {
    Choose(dlg.midiInputList(), 1);
    dlg.okButton()->click();
  });
  h.view->OnSoundSetup();
  ASSERT_EQ(h.prompts.boxes.size(), 1u);
  EXPECT_EQ(h.prompts.boxes[0].text,
            QStringLiteral("MIDI入力ポート「seq:out」を開けません。MIDI入力は「なし」になります。"));
  EXPECT_EQ(h.prompts.boxes[0].details, QStringLiteral("refused"));
  EXPECT_EQ(h.view->m_strMidiInput, "");
}
