// Import from MIDI and RTTTL files and export to MIDI, RTTTL and audio, driven through
// the file menu's commands with scripted prompts and file dialogs on real files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <string>
#include <vector>

#include "files/Cp932.h"
#include "formats/MelodyLine.h"
#include "formats/Rtttl.h"
#include "formats/SmfReader.h"
#include "formats/audio/AudioExport.h"
#include "formats/registry/FormatRegistry.h"
#include "notation/Notation.h"
#include "notation/PhoneTypes.h"
#include "tests/doubles/ViewHarness.h"
#include "tests/formats/SmfBuilder.h"
#include "tests/formats/audio/AudioFileReader.h"
#include "tests/support/QtFiles.h"
#include "view/CommandIds.h"

namespace {

using smfbuild::Track;

const QString kSavePrompt = QStringLiteral("現在のデータをファイル保存しますか？");

using testsupport::ReadAll;
using testsupport::WriteAll;

// The notes a melody text plays, in order, as the type's reader reads them.
std::vector<int> NotesOfText(int phoneType, const std::string& text) {
  std::vector<NoteEvent> storage(kEventCapacity);
  int count = 0;
  int ticksPerSixteenth = 1;
  notation::ParseSongText(phoneType, text, EventBuffer{storage.data(), &count},
                          notation::ReaderSettings{1, 100}, ticksPerSixteenth);
  std::vector<int> notes;
  for (int i = 0; i < count; ++i)
    if (storage[std::size_t(i)].velocity > 0) notes.push_back(storage[std::size_t(i)].note);
  return notes;
}

std::vector<int> NoteOns(const std::vector<NoteEvent>& events) {
  std::vector<int> notes;
  for (const NoteEvent& e : events)
    if ((e.status & 0xF0) == 0x90 && e.velocity > 0) notes.push_back(e.note);
  return notes;
}

// A format-1 song: a tempo track that names the song, a named melody track, drums.
std::string SongWithDrums() {
  Track tempo;
  tempo.Name(0, "Song").Tempo(0, 500000);
  Track melody(true);
  melody.Name(0, "メロディ").Note(0, 1, 60, 96).Note(0, 1, 62, 96).Note(0, 1, 64, 96);
  Track drums;
  for (int i = 0; i < 3; ++i) drums.Note(0, 10, 42, 96);
  return smfbuild::File(1, 96, {tempo, melody, drums});
}

class ImportExportTest : public ::testing::Test {
 protected:
  ViewHarness h;
  CKanoraView& v = *h.view;
  ScriptedPrompts& prompts = h.prompts;
  QTemporaryDir dir;

  QString Path(const QString& name) const { return dir.filePath(name); }
  QString FrameTitle() const { return h.frame->windowTitle(); }

  // Plays three notes from the keypad while recording; the stop button renders them.
  void Record() { h.RecordKeys({'7', '8', '9'}, 3); }

  void Import(const QString& path) {
    prompts.fileChoices.push_back(path);
    h.commands->action(ID_FILE_IMPORT)->trigger();
  }
  void Export(const QString& path) {
    prompts.fileChoices.push_back(path);
    h.commands->action(ID_FILE_EXPORT)->trigger();
  }
  // Export with the file type of this converter word chosen in the dialog.
  void ExportAs(const QString& path, std::string_view type) {
    int place = 0;
    for (const formats::FormatInfo& row : formats::Formats()) {
      if (row.word == type) break;
      if (row.write) ++place;
    }
    prompts.filterChoices.push_back(place);
    Export(path);
  }
};

// ---- Import -------------------------------------------------------------------------

TEST_F(ImportExportTest, MidiImportReplacesTheMelodyInTheCurrentTypeAndSaysWhatWasLeftOut) {
  v.OnPhoneType(ID_TYPE_P206);
  Record();
  v.m_strPathName = "/somewhere/old.txt";
  ASSERT_EQ(v.m_bModified, 1);
  WriteAll(Path("song.mid"), SongWithDrums());

  prompts.answers.push_back(platform::IDNO);  // the save prompt: do not save
  Import(Path("song.mid"));

  ASSERT_GE(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[0].text, kSavePrompt);
  EXPECT_EQ(v.m_nPhoneType, notation::kP206);
  EXPECT_EQ(NotesOfText(notation::kP206, v.m_strSongText), (std::vector<int>{60, 62, 64}));
  EXPECT_EQ(NoteOns(h.Events()), (std::vector<int>{60, 62, 64}));
  EXPECT_EQ(v.m_nTicksPerSixteenth, formats::ImportTicksPerSixteenth(notation::kP206));
  EXPECT_EQ(v.m_strSongTitle, cp932::FromUtf8("メロディ").value());
  EXPECT_EQ(v.m_bModified, 1);
  EXPECT_TRUE(v.m_strPathName.empty());
  EXPECT_EQ(FrameTitle(), QStringLiteral("Kanora - "));
  EXPECT_EQ(v.m_nPlayButton, ButtonUp);
  // One box after the save prompt, with the counts.
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_TRUE(prompts.boxes[1].text.contains(QStringLiteral("ドラム: 3"))) << prompts.boxes[1].text.toStdString();
  EXPECT_TRUE(prompts.boxes[1].text.contains(QStringLiteral("音域外: 0")));
}

TEST_F(ImportExportTest, RtttlImportTakesTheNameAsTitleAndReportsTrailingPauses) {
  WriteAll(Path("tune.rtttl"), "Tune:d=4,o=5,b=100:c,e,g,p\n");
  Import(Path("tune.rtttl"));

  EXPECT_EQ(NoteOns(h.Events()), (std::vector<int>{72, 76, 79}));
  EXPECT_EQ(NotesOfText(v.m_nPhoneType, v.m_strSongText), (std::vector<int>{72, 76, 79}));
  EXPECT_EQ(v.m_strSongTitle, "Tune");
  EXPECT_EQ(v.m_bModified, 1);
  EXPECT_TRUE(v.m_strPathName.empty());
  ASSERT_EQ(prompts.boxes.size(), 1u);  // nothing was modified: no save prompt
  EXPECT_TRUE(prompts.boxes[0].text.contains(QStringLiteral("最後の音符の後の休符: 1")));

  // Nothing left out: no box at all; a name CP932 cannot hold from MIDI gives no title.
  prompts.boxes.clear();
  prompts.answers.push_back(platform::IDNO);
  Track melody;
  melody.Name(0, "\xF0\x9F\x8E\xB5").Note(0, 1, 60, 96);
  WriteAll(Path("emoji.mid"), smfbuild::File(0, 96, {melody}));
  Import(Path("emoji.mid"));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, kSavePrompt);
  EXPECT_EQ(NoteOns(h.Events()), (std::vector<int>{60}));
  EXPECT_EQ(v.m_strSongTitle, "");
}

TEST_F(ImportExportTest, ATitleFromAnotherFormatIsCutToWhatTheEditDialogHolds) {
  std::string kana;  // 150 characters: 450 bytes of UTF-8, 300 of CP932
  for (int i = 0; i < 150; ++i) kana += "\xE3\x81\x82";  // あ
  const std::string a = cp932::FromUtf8("\xE3\x81\x82").value();
  std::string cut;
  for (int i = 0; i < 49; ++i) cut += a;
  const struct {
    QString file;
    std::string bytes;
    std::string title;  // CP932
  } cases[] = {
      {QStringLiteral("long.rtttl"), std::string(300, 'N') + ":d=4,o=5,b=100:c,e,g",
       std::string(100, 'N')},
      {QStringLiteral("kana.mid"), smfbuild::File(0, 96, {Track().Name(0, kana).Note(0, 1, 60, 96)}),
       cut + a},
      // A character that would end past byte 100 is left out whole.
      {QStringLiteral("odd.mid"),
       smfbuild::File(0, 96, {Track().Name(0, "x" + kana).Note(0, 1, 60, 96)}), "x" + cut},
      {QStringLiteral("lines.mid"),
       smfbuild::File(0, 96, {Track().Name(0, "first\r\nsecond").Note(0, 1, 60, 96)}), "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    WriteAll(Path(c.file), c.bytes);
    v.m_bModified = 0;
    Import(Path(c.file));
    EXPECT_EQ(v.m_strSongTitle, c.title);
    // Saved, the melody opens again with its title.
    prompts.fileChoices.push_back(Path(QStringLiteral("saved.txt")));
    h.commands->action(ID_FILE_SAVE_AS)->trigger();
    v.m_strSongTitle.clear();
    prompts.fileChoices.push_back(Path(QStringLiteral("saved.txt")));
    h.commands->action(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(v.m_strSongTitle, c.title);
  }
}

TEST_F(ImportExportTest, RtttlImportStopsBeforeTheTicksWrapAndSaysWhatWasLeftOut) {
  std::string text = "t:d=4,o=5,b=100:c,";
  for (int i = 0; i < 2800; ++i) text += "1p.,";  // past 65535 ticks at either resolution
  text += "d,e";
  WriteAll(Path("long.rtttl"), text);
  Import(Path("long.rtttl"));
  EXPECT_EQ(NoteOns(h.Events()), (std::vector<int>{72}));
  for (const NoteEvent& e : h.Events()) EXPECT_LT(e.tick, 100);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_TRUE(prompts.boxes[0].text.contains(QStringLiteral("65535ティックまでに収まらない音符: 2")))
      << prompts.boxes[0].text.toStdString();
  EXPECT_EQ(prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// The whole tune moves by octaves into what the current notation can write; a note
// it still cannot write is left out and counted, never written at another octave.
TEST_F(ImportExportTest, RtttlImportMovesTheWholeTuneIntoTheNotation) {
  v.OnPhoneType(ID_TYPE_DOREMI);
  // Octave 7 came back from the Do-Re-Mi text three octaves down, without a word.
  WriteAll(Path("high.rtttl"), "High:d=8,o=7,b=100:f,f6,c,c6\n");
  Import(Path("high.rtttl"));
  EXPECT_EQ(NoteOns(h.Events()), (std::vector<int>{89, 77, 84, 72}));
  EXPECT_EQ(NotesOfText(notation::kDoremi, v.m_strSongText), (std::vector<int>{89, 77, 84, 72}));
  EXPECT_TRUE(prompts.boxes.empty()) << prompts.boxes[0].text.toStdString();

  v.OnPhoneType(ID_TYPE_P207);
  prompts.answers.push_back(platform::IDNO);  // the save prompt
  WriteAll(Path("wide.rtttl"), "Wide:d=4,o=4,b=100:c,c7,b7\n");
  Import(Path("wide.rtttl"));
  EXPECT_EQ(NoteOns(h.Events()), (std::vector<int>{72, 83}));
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_TRUE(prompts.boxes[1].text.contains(QStringLiteral("音域外の音符: 1")))
      << prompts.boxes[1].text.toStdString();
}

// Exported as RTTTL, a melody below its octaves moves up whole and says so.
TEST_F(ImportExportTest, RtttlExportMovesTheWholeMelodyIntoItsOctaves) {
  for (const auto& [note, tick] : {std::pair{55, 0}, {59, 4}, {60, 8}}) {
    AppendEvent(v.events(), 0x90, static_cast<std::uint8_t>(note), 100, tick);
    AppendEvent(v.events(), 0x90, static_cast<std::uint8_t>(note), 0, tick + 1);
  }
  v.m_nTicksPerSixteenth = 2;
  g_transport.tempo = 120;
  v.m_strSongTitle = "Low";
  Export(Path("low.rtttl"));
  EXPECT_EQ(ReadAll(Path("low.rtttl")), "Low:d=8,o=4,b=120:g,b,c5\n");
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_TRUE(prompts.boxes[0].text.contains(QStringLiteral("メロディ全体を1オクターブ上げて")))
      << prompts.boxes[0].text.toStdString();
}

TEST_F(ImportExportTest, AFailedOrCancelledImportChangesNothing) {
  Record();
  v.m_strPathName = "/somewhere/old.txt";
  v.m_strSongTitle = "old";
  const std::string text = v.m_strSongText;
  const std::vector<NoteEvent> events = h.Events();
  const QString title = FrameTitle();
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.mid")));
  WriteAll(Path("short.mid"), std::string("MThd\0\0\0\6\0\1", 10));
  WriteAll(Path("format2.mid"), smfbuild::File(2, 96, {Track().Note(0, 1, 60, 96)}));
  WriteAll(Path("bad.rtttl"), "x:d=4,o=5,b=100:c,zz");
  WriteAll(Path("empty.mid"), smfbuild::File(0, 96, {Track()}));
  struct Case {
    QString file;
    QString why;  // in the message
  } cases[] = {
      {QStringLiteral("short.mid"), QStringLiteral("インポートできませんでした")},
      {QStringLiteral("format2.mid"), QStringLiteral("インポートできませんでした")},
      {QStringLiteral("bad.rtttl"), QStringLiteral("RTTTL の")},
      {QStringLiteral("empty.mid"), QStringLiteral("インポートできませんでした")},
      {QStringLiteral("missing.mid"), QStringLiteral("開けませんでした")},
      {QStringLiteral("folder.mid"), QStringLiteral("フォルダ")},
  };
  for (const Case& c : cases) {
    prompts.boxes.clear();
    prompts.answers.push_back(platform::IDNO);
    Import(Path(c.file));
    ASSERT_EQ(prompts.boxes.size(), 2u) << c.file.toStdString();
    EXPECT_TRUE(prompts.boxes[1].text.contains(c.why)) << prompts.boxes[1].text.toStdString();
    EXPECT_EQ(v.m_strSongText, text);
    EXPECT_EQ(v.m_strSongTitle, "old");
    EXPECT_EQ(v.m_strPathName, "/somewhere/old.txt");
    EXPECT_EQ(v.m_bModified, 1);
    EXPECT_EQ(NoteOns(h.Events()), NoteOns(events));
    EXPECT_EQ(FrameTitle(), title);
  }

  // Cancel at the save prompt: no dialog, nothing read.
  WriteAll(Path("tune.rtttl"), "Tune:d=4,o=5,b=100:c,e,g");
  prompts.dialogs.clear();
  prompts.answers.push_back(platform::IDCANCEL);
  Import(Path("tune.rtttl"));
  EXPECT_TRUE(prompts.dialogs.empty());
  EXPECT_EQ(v.m_strSongText, text);
}

TEST_F(ImportExportTest, ImportTakesTheFilesTempoThroughTheTempoMenuAndItsTrackName) {
  const std::string sjis = "\x83\x81\x83\x8D\x83\x66\x83\x42";  // メロディ in Shift_JIS
  struct Case {
    std::uint32_t usPerQuarter;
    unsigned item;       // the tempo menu's item checked
    int tempo;
    QString summary;     // empty: no box
    const char* fault;
  } cases[] = {
      {1000000, ID_TEMPO_60, 65, QStringLiteral("ファイルのテンポ 60 に一番近いテンポにしました。演奏はファイルより 9% 速くなります。"),
       "a 60 bpm piece played at 120 and the menu still showed 120"},
      {428571, ID_TEMPO_150, 150, QStringLiteral("ファイルのテンポ 140 に一番近いテンポにしました。演奏はファイルより 7% 速くなります。"),
       "a 140 bpm piece kept the old tempo"},
      {500000, ID_TEMPO_120, 120, QString(), "a tempo the menu holds was reported as changed"},
  };
  for (const Case& c : cases) {
    v.OnTempo(ID_TEMPO_200);
    v.m_bModified = 0;
    prompts.boxes.clear();
    WriteAll(Path("song.mid"), smfbuild::NamedMelody(c.usPerQuarter, sjis));
    Import(Path("song.mid"));
    EXPECT_EQ(g_transport.tempo, c.tempo) << c.fault;
    EXPECT_TRUE(h.commands->IsChecked(c.item)) << c.fault;
    EXPECT_FALSE(h.commands->IsChecked(ID_TEMPO_200)) << c.fault;
    EXPECT_EQ(v.m_strSongTitle, sjis) << "a Shift_JIS track name gave no title";
    if (c.summary.isEmpty()) {
      EXPECT_TRUE(prompts.boxes.empty()) << c.fault;
    } else {
      ASSERT_EQ(prompts.boxes.size(), 1u) << c.fault;
      EXPECT_EQ(prompts.boxes[0].text, c.summary);
    }
  }
}

// Notes the notation's grid cannot hold where they are are moved, or left out when they
// land on the note before; the summary counts both, as the converter does, and says
// nothing of counts that are zero.
TEST_F(ImportExportTest, TheSummaryCountsNotesTheGridMovedOrFoundTooClose) {
  v.OnPhoneType(ID_TYPE_DOREMI);  // onsets on sixteenths
  // Eighth-note triplets at 0, 1 1/3 and 2 2/3 sixteenths, then sixteenth-note triplets
  // at 4, 4 2/3 and 5 1/3: the last rounds onto the one before and goes on to 6.
  Track triplets;
  triplets.Note(0, 1, 60, 32).Note(0, 1, 62, 32).Note(0, 1, 64, 32);
  triplets.Note(0, 1, 65, 16).Note(0, 1, 67, 16).Note(0, 1, 69, 16);
  WriteAll(Path("triplets.mid"), smfbuild::File(0, 96, {triplets}));
  Import(Path("triplets.mid"));
  EXPECT_EQ(NoteOns(h.Events()), (std::vector<int>{60, 62, 64, 65, 67, 69}));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text,
            QStringLiteral("音符を刻みに合わせて取り込みました。\n"
                           "位置を動かした音符: 4 (最大で16分音符 2/3 個分)"));
  EXPECT_EQ(prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONINFORMATION);

  // RTTTL 32nd notes on the sixteenths of P206: c and e keep their place, d and f round
  // onto the note before and are left out, g keeps its place, a moves half a sixteenth.
  v.OnPhoneType(ID_TYPE_P206);
  prompts.boxes.clear();
  prompts.answers.push_back(platform::IDNO);  // the save prompt
  WriteAll(Path("fast.rtttl"), "Fast:d=32,o=5,b=120:c,d,e,f,g,a\n");
  Import(Path("fast.rtttl"));
  EXPECT_EQ(NoteOns(h.Events()), (std::vector<int>{72, 76, 79, 81}));
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[1].text,
            QStringLiteral("音符を刻みに合わせて取り込みました。\n"
                           "位置を動かした音符: 1 (最大で16分音符 1/2 個分)\n"
                           "前の音符に近すぎて省いた音符: 2"));
}

// ---- Export -------------------------------------------------------------------------

TEST_F(ImportExportTest, AnExportedMidiFileImportsAsTheSameMelodyTempoAndTitle) {
  const std::string sjis = "\x83\x81\x83\x8D\x83\x66\x83\x42";
  WriteAll(Path("slow.mid"), smfbuild::NamedMelody(1000000, sjis));
  Import(Path("slow.mid"));
  ASSERT_EQ(g_transport.tempo, 65);
  const std::vector<NoteEvent> imported = h.Events();

  Export(Path("out.mid"));
  formats::SmfSong song;
  std::string error;
  ASSERT_TRUE(formats::ReadSmf(ReadAll(Path("out.mid")), song, error)) << error;
  // The tempo playback plays, to the microsecond: 65 at 2 ticks per sixteenth is
  // 115 ms ticks, 920000 per quarter.
  EXPECT_EQ(song.firstTempo(), 920000u);
  EXPECT_EQ(song.trackNames, std::vector<std::string>{sjis});
  // Quarter notes, held for their length rather than one tick.
  ASSERT_EQ(song.notes.size(), 3u);
  for (const auto& n : song.notes) EXPECT_EQ(n.end - n.start, 8) << int(n.note);

  v.OnTempo(ID_TEMPO_200);
  v.m_strSongTitle = "other";
  v.m_bModified = 0;
  prompts.boxes.clear();
  Import(Path("out.mid"));
  EXPECT_TRUE(prompts.boxes.empty()) << prompts.boxes[0].text.toStdString();
  EXPECT_EQ(g_transport.tempo, 65);
  EXPECT_TRUE(h.commands->IsChecked(ID_TEMPO_60));
  EXPECT_EQ(v.m_strSongTitle, sjis);
  EXPECT_EQ(NoteOns(h.Events()), NoteOns(imported));
}

TEST_F(ImportExportTest, ExportsMidiAndRtttlThatReadBackAsTheMelody) {
  Record();
  const std::vector<int> played = NoteOns(h.Events());
  ASSERT_EQ(played.size(), 3u);
  g_transport.instrument = 19;
  g_transport.tempo = 150;
  v.m_strSongTitle = "Ring";

  Export(Path("out.mid"));
  formats::SmfSong song;
  std::string error;
  ASSERT_TRUE(formats::ReadSmf(ReadAll(Path("out.mid")), song, error)) << error;
  std::vector<int> notes;
  for (const auto& n : song.notes) notes.push_back(n.note);
  EXPECT_EQ(notes, played);
  // The tempo: a quarter note is 4 x ticksPerSixteenth ticks of the playback period.
  EXPECT_NEAR(60.0e6 / song.firstTempo(), 150, 10);
  const std::string midi = ReadAll(Path("out.mid"));
  EXPECT_NE(midi.find(std::string("\xC0\x13", 2)), std::string::npos);  // program 19

  Export(Path("out.rtttl"));
  const std::string rtttl = ReadAll(Path("out.rtttl"));
  EXPECT_EQ(rtttl.rfind("Ring:", 0), 0u) << rtttl;
  formats::RtttlSong tune;
  formats::RtttlError rtttlError;
  ASSERT_TRUE(formats::ParseRtttl(rtttl, tune, rtttlError)) << rtttlError.message;
  std::vector<int> tuneNotes;
  for (const auto& n : tune.notes)
    if (n.note >= 0) tuneNotes.push_back(n.note);
  EXPECT_EQ(tuneNotes.size(), played.size());
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(ImportExportTest, ExportsAWavFileWhoseHeaderGivesItsLength) {
  Record();
  Export(Path("out.wav"));
  ASSERT_TRUE(prompts.boxes.empty()) << prompts.boxes[0].text.toStdString();
  const std::string wav = ReadAll(Path("out.wav"));
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  std::uint32_t riffLength = 0;
  std::memcpy(&riffLength, wav.data() + 4, 4);  // little-endian, as the host
  EXPECT_EQ(riffLength + 8u, wav.size());
  // The three notes and their release last well beyond a tenth of a second at 48 kHz stereo.
  EXPECT_GT(wav.size(), 48000u * 2 * 2 / 10);
}

TEST_F(ImportExportTest, AnExportThatCannotBeWrittenSaysWhyAndWritesNothing) {
  Record();
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.mid")));
  struct Case {
    QString file;
    QString why;
  } cases[] = {
      {QStringLiteral("song.xyz"), QStringLiteral("形式がわかりません")},
      {QStringLiteral("folder.mid"), QStringLiteral("フォルダ")},
      {QStringLiteral("no/such/dir/song.mid"), QStringLiteral("エクスポートできませんでした")},
  };
  for (const Case& c : cases) {
    prompts.boxes.clear();
    Export(Path(c.file));
    ASSERT_EQ(prompts.boxes.size(), 1u) << c.file.toStdString();
    EXPECT_TRUE(prompts.boxes[0].text.contains(c.why)) << prompts.boxes[0].text.toStdString();
  }
  EXPECT_FALSE(QFile::exists(Path("song.xyz")));
  EXPECT_EQ(v.m_bModified, 1);  // an export is no save
}

// A name typed without an extension gets the chosen file type's, as Save As gives one
// .txt; a name with a format's extension is that format's file whatever type was chosen.
TEST_F(ImportExportTest, ExportAddsTheChosenTypesExtensionToANameWithoutOne) {
  Record();
  struct Case {
    QString typed;
    const char* type;    // chosen in the dialog
    QString written;
    std::string starts;  // the first bytes of the file written
  } cases[] = {
      {QStringLiteral("song"), "wav", QStringLiteral("song.wav"), "RIFF"},
      {QStringLiteral("tune"), "mid", QStringLiteral("tune.mid"), "MThd"},
      {QStringLiteral("buzz"), "rtttl", QStringLiteral("buzz.rtttl"), "kanora:"},
      {QStringLiteral("ver.2"), "flac", QStringLiteral("ver.2.flac"), "fLaC"},
      {QStringLiteral("ring.mid"), "ogg", QStringLiteral("ring.mid"), "MThd"},
      {QStringLiteral("LOUD.WAV"), "rtttl", QStringLiteral("LOUD.WAV"), "RIFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    prompts.boxes.clear();
    ExportAs(Path(c.typed), c.type);
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.boxes[0].text.toStdString();
    EXPECT_EQ(ReadAll(Path(c.written)).substr(0, c.starts.size()), c.starts);
    if (c.written != c.typed) {
      EXPECT_FALSE(QFile::exists(Path(c.typed)));
    }
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), qsizetype(std::size(cases)));
  EXPECT_EQ(v.m_bModified, 1);  // an export is no save
}

TEST_F(ImportExportTest, ExportAsksBeforeTheAddedExtensionReplacesAFile) {
  Record();
  WriteAll(Path("song.wav"), "old");
  prompts.answers.push_back(platform::IDNO);
  ExportAs(Path("song"), "wav");
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, Path("song.wav") + QStringLiteral("\nは既にあります。\n上書きしますか？"));
  EXPECT_EQ(ReadAll(Path("song.wav")), "old");
  EXPECT_FALSE(QFile::exists(Path("song")));

  prompts.boxes.clear();
  prompts.answers.push_back(platform::IDYES);
  ExportAs(Path("song"), "wav");
  EXPECT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(ReadAll(Path("song.wav")).substr(0, 4), "RIFF");
}

// The synth plays far below full scale; an exported file peaks 1 dB below it, and
// carries the melody's title in UTF-8 as its container names one.
TEST_F(ImportExportTest, ExportedAudioIsAtANormalLevelAndNamedByTheTitle) {
  Record();
  v.m_strSongTitle = cp932::FromUtf8("着メロ").value();
  for (const char* type : {"wav", "flac", "ogg"}) {
    SCOPED_TRACE(type);
    ExportAs(Path(QStringLiteral("ring")), type);
    ASSERT_TRUE(prompts.boxes.empty()) << prompts.boxes[0].text.toStdString();
    const audiotest::DecodedAudio audio =
        audiotest::Decode(ReadAll(Path(QStringLiteral("ring.") + QLatin1String(type))));
    ASSERT_TRUE(audio.ok);
    EXPECT_NEAR(audio.PeakDbfs(), audioexport::kPeakDbfs, std::string(type) == "ogg" ? 0.5 : 0.05);
    EXPECT_EQ(audio.title, "着メロ");
  }
}

}  // namespace
