// Melody files and the song edit dialog: writing and taking apart the melody file, the
// commands of the file menu with their save prompt, window titles and remembered
// folder, import from MIDI and RTTTL, export to MIDI, RTTTL and audio, and the hand
// edit of the melody.
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "view/CKanoraView.h"
#include "view/CommandIds.h"
#include "view/CommandTable.h"
#include "view/CSongEditDlg.h"
#include "platform/Prompts.h"
#include "files/RegularFile.h"
#include "files/ReplaceFile.h"
#include "files/SongFile.h"
#include "notation/PhoneTypes.h"
#include "files/Cp932.h"
#include "formats/MelodyLine.h"
#include "formats/SmfWriter.h"
#include "formats/registry/FormatRegistry.h"

namespace {

const QString kFilter = QStringLiteral("Text Files(*.txt)|*.txt||");
const QString kTitlePrefix = QStringLiteral("Kanora - ");

QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The wait cursor for the length of a command; message boxes show the normal one.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { End(); }
  void End() {
    if (m_on) QApplication::restoreOverrideCursor();
    m_on = false;
  }

 private:
  bool m_on = true;
};

// A message with an OK button; a wait cursor in force gives way while the box is up.
void ShowMessage(const QString& text, unsigned icon) {
  const bool waiting = QApplication::overrideCursor() != nullptr;
  if (waiting) QApplication::restoreOverrideCursor();
  platform::AfxMessageBox(text, platform::MB_OK | icon);
  if (waiting) QApplication::setOverrideCursor(Qt::WaitCursor);
}

// A file error, reported with the stop icon.
void ReportFileError(const QString& text) { ShowMessage(text, platform::MB_ICONSTOP); }

QString KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("フォルダ");
  if (S_ISFIFO(mode)) return QStringLiteral("名前付きパイプ");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("デバイス");
  if (S_ISSOCK(mode)) return QStringLiteral("ソケット");
  return QStringLiteral("通常のファイルでない");
}

// Where the old content of a file written in place went, when it could not be put back.
QString KeptCopyNote(const fileio::ReplaceProblem& problem) {
  if (problem.keptCopy.empty()) return QString();
  return QStringLiteral("\n元の内容は\n%1\nに残してあります。").arg(PathText(problem.keptCopy));
}

// The start of a file, up to `limit` bytes (for a melody file, what Open reads); an
// error text when it cannot be read. Only a regular file is read: opening a FIFO or a
// device could block or have effects of its own.
std::optional<fileio::RegularFileRead> ReadFileStart(const std::string& pathBytes,
                                                     std::size_t limit, QString& error) {
  fileio::RegularFileRead file = fileio::ReadRegularFile(pathBytes, limit);
  const QString path = PathText(pathBytes);
  switch (file.status) {
    case fileio::RegularFileRead::kRead: return file;
    case fileio::RegularFileRead::kNotRegular:
      error = QStringLiteral("%1\nは%2のため読み込めません。").arg(path, KindOf(file.mode));
      break;
    case fileio::RegularFileRead::kCannotOpen:
      error = QStringLiteral("%1\nを開けませんでした。\n%2").arg(path, ErrnoText(file.error));
      break;
    case fileio::RegularFileRead::kCannotRead:
      error = QStringLiteral("%1\nを読み込めませんでした。\n%2").arg(path, ErrnoText(file.error));
      break;
  }
  return std::nullopt;
}

// A melody file longer than Open reads loses its end on the next Open; both the Open
// that cut it and the save that wrote it say how much. `text` takes the path, the
// file's length, the read limit and the bytes beyond it.
void WarnOfCut(const QString& text, const QString& path, std::uint64_t size) {
  // One pass, so that a "%" in the path is taken as it stands.
  ShowMessage(text.arg(path, QString::number(size), QString::number(songfile::kReadLimit),
                       QString::number(size - songfile::kReadLimit)),
              platform::MB_ICONEXCLAMATION);
}

const QString kCutOnOpen = QStringLiteral(
    "%1\nは%2バイトあります。開くときに読み込めるのは先頭の%3バイトまでのため、"
    "後ろの%4バイトは読み込まれていません。\nこのまま保存すると、その部分は失われます。");
const QString kCutOnSave = QStringLiteral(
    "%1\nは%2バイトになりました。開くときに読み込めるのは先頭の%3バイトまでのため、"
    "次に開いたときには後ろの%4バイトが読み込まれません。");

// A file not in the form Kanora writes was read all the same; a save writes it in
// Kanora's form, and says so here, once.
QString FormNotice(const songfile::ContentForm& form) {
  QStringList kinds;
  if (form.utf8) kinds << QStringLiteral("UTF-8");
  if (form.lfLineEnds || form.crLineEnds) {
    kinds << QStringLiteral("改行%1").arg(
        form.lfLineEnds && form.crLineEnds ? QStringLiteral("LF・CR")
        : form.lfLineEnds                  ? QStringLiteral("LF")
                                           : QStringLiteral("CR"));
  }
  QString text = QStringLiteral("このファイルは%1で書かれています。\n"
                                "保存するときはシフトJIS、改行CR LFで書き込みます。")
                     .arg(kinds.join(QStringLiteral("、")));
  if (form.charactersReplaced) text += QStringLiteral("\nシフトJISにない文字は「?」にしました。");
  return text;
}

// The folder of a chosen file (an absolute path), as dataFolder keeps it; nothing when
// it does not fit the 255 bytes the setting holds, since a cut path would name another
// folder. Taken from the bytes, so that a name that is not UTF-8 stays the one it is.
std::optional<std::string> FolderToRemember(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string folder = path.substr(0, slash == 0 ? 1 : slash);
  if (folder.size() >= kFolderBufferSize) return std::nullopt;
  return folder;
}

// The save prompt of New, Open, Import and the recent files: asked whenever the melody
// changed, a fresh recording without a title too. Returns whether the command goes on:
// not after Cancel, and not after Yes when the melody was not saved after all (Save As
// cancelled or failed), since the user asked to keep it.
bool AskToSaveChanges(CKanoraView& view) {
  if (!view.m_bModified) return true;
  switch (platform::AfxMessageBox(QStringLiteral("現在のデータをファイル保存しますか？"),
                                  platform::MB_YESNOCANCEL | platform::MB_ICONINFORMATION)) {
    case platform::IDYES:
      view.OnFileSaveAs();
      // Every successful write clears m_bModified.
      return !view.m_bModified;
    case platform::IDNO: return true;
    default: return false;
  }
}


// ---- import and export -------------------------------------------------------------

QString Utf8Text(const std::string& text) { return QString::fromStdString(text); }

// The format of a file chosen for import, from its first bytes or its suffix.
const formats::FormatInfo& ImportFormatOf(const QString& path, const std::string& bytes) {
  return *formats::ImportFormatOf(QFileInfo(path).suffix().toStdString(), bytes);
}

const formats::FormatInfo* ExportFormatOf(const QString& path) {
  return formats::ExportFormatOf(QFileInfo(path).suffix().toStdString());
}

// Asks for a file with the platform's file dialog; nothing when the user did not
// confirm a name.
std::optional<QString> AskForPath(QWidget* parent, bool open, const QString& title,
                                  const QString& filter, unsigned flags,
                                  const QString& startFolder = QString(),
                                  int* chosenFilter = nullptr) {
  platform::FileDialogRequest request;
  request.open = open;
  request.title = title;
  request.filter = filter;
  request.flags = flags;
  request.startFolder = startFolder;
  request.chosenFilter = chosenFilter;
  std::optional<QString> chosen = platform::CurrentPrompts().FileDialog(parent, request);
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  return chosen;
}

// The path a save dialog's name is written to: with `suffix` (its dot included) added
// when there is one to add, as a name typed without its type's extension gets it. The
// dialog asked about replacing the name as typed, not this one, so replacing a file
// that has it is asked here. Nothing when the user would not replace it.
std::optional<QString> PathWithSuffix(const QString& chosen, const QString& suffix) {
  if (suffix.isEmpty()) return chosen;
  const QString path = chosen + suffix;
  if (QFileInfo::exists(path) &&
      platform::AfxMessageBox(QStringLiteral("%1\nは既にあります。\n上書きしますか？").arg(path),
                              platform::MB_YESNO | platform::MB_ICONINFORMATION) != platform::IDYES)
    return std::nullopt;
  return path;
}

}  // namespace

int CKanoraView::WriteSongFile(std::string path) {
  const std::string content = m_melody.SaveContent();
  const QString name = PathText(path);

  // Open finds the type line only within the bytes it reads: a file with a title that
  // pushes it further could never be opened again, so it is not written at all.
  if (!m_melody.SaveContentReadable()) {
    ReportFileError(QStringLiteral("%1\nに保存できませんでした。\n曲名が%2バイトあり、"
                                   "開くときに読み込める先頭の%3バイトにタイプの行が収まらないため、"
                                   "保存しても開けなくなります。\n編集で曲名を%4バイト以内にしてください。")
                        .arg(name, QString::number(m_strSongTitle.size()),
                             QString::number(songfile::kReadLimit),
                             QString::number(songfile::kTitleLimit)));
    return 1;
  }

  // The old file is replaced only once the new content is whole on the disk: a failed
  // save leaves it as it was. A FIFO or a device is not replaced by a file, nor is a
  // file the user may not write.
  fileio::ReplaceProblem problem;
  if (const int error = fileio::ReplaceFile(path, content, &problem); error != 0) {
    switch (problem.refusal) {
      case fileio::ReplaceProblem::kNotRegular:
        ReportFileError(QStringLiteral("%1\nは%2のため保存できません。").arg(name, KindOf(problem.mode)));
        break;
      case fileio::ReplaceProblem::kNotWritable:
        ReportFileError(QStringLiteral("%1\nは書き込みが許可されていないため保存できません。\n%2")
                            .arg(name, ErrnoText(error)));
        break;
      case fileio::ReplaceProblem::kNone:
        ReportFileError(QStringLiteral("%1\nに保存できませんでした。\n%2").arg(name, ErrnoText(error)) +
                        KeptCopyNote(problem));
        break;
    }
    return 1;
  }
  m_melody.MarkSaved();
  RememberFileContent(path, content);
  // The file is saved whole; Open will not read all of it back.
  if (content.size() > songfile::kReadLimit) WarnOfCut(kCutOnSave, name, content.size());
  return 0;
}

int CKanoraView::SplitSongFile() {
  // Without a type line the content is no melody file: the view keeps its title too.
  if (!m_melody.LoadContent(m_strSongText, ReadingSettings())) return 1;
  // The type read is checked in the menu, as the menu's command would check it.
  CheckPhoneTypeMenu(notation::FindPhoneType(m_nPhoneType)->command);
  InvalidateRect(nullptr, true);
  return 0;
}

void CKanoraView::OnFileNew() {
  if (!AskToSaveChanges(*this)) return;
  RememberForUndo(SnapshotMelody());
  m_melody.Clear();
  SetFrameTitle(kTitlePrefix);
  InvalidateRect(nullptr, true);
}

void CKanoraView::OnFileOpen() {
  if (!AskToSaveChanges(*this)) return;

  // The dialog starts in the folder of the last melody loaded.
  const std::optional<QString> chosen =
      AskForPath(window(), true, QStringLiteral("着メロデータファイルの選択"), kFilter,
                 platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY |
                     platform::OFN_OVERWRITEPROMPT,
                 PathText(g_transport.dataFolder));
  if (!chosen) return;
  OpenMelodyFile(PathBytes(*chosen));
}

void CKanoraView::OpenMelodyFile(const std::string& pathBytes) {
  const QString path = PathText(pathBytes);
  const QString title = kTitlePrefix + QLatin1Char('[') + QFileInfo(path).fileName() + QLatin1Char(']');

  WaitCursor wait;
  QString error;
  const std::optional<fileio::RegularFileRead> file =
      ReadFileStart(pathBytes, songfile::kReadLimit, error);
  if (!file) {
    // Nothing was loaded, so the current file stays the current file.
    wait.End();
    ReportFileError(error);
    return;
  }

  // Undo goes back to this melody once the file has replaced it.
  MelodySnapshot before = SnapshotMelody();
  // A file without a type line is no melody: the melody in the view, its title and
  // its file stay as they were, so that the next Save cannot write over that file.
  songfile::ContentForm form;
  std::string previousText =
      std::exchange(m_strSongText, songfile::ContentFromFileBytes(file->bytes, &form));
  if (SplitSongFile() == 1) {
    m_strSongText = std::move(previousText);
    wait.End();
    platform::AfxMessageBox(QStringLiteral("携帯電話タイプが未指定のため読み込めません。"),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  RememberForUndo(std::move(before));
  m_strPathName = pathBytes;
  AddToRecentFileList(m_strPathName);

  if (g_transport.eventCount > 0) {
    m_nPlayButton = ButtonUp;
    InvalidateButton(g_transport.rcPlayButton);
  }
  SetFrameTitle(title);
  if (const auto folder = FolderToRemember(pathBytes)) g_transport.dataFolder = *folder;
  wait.End();
  m_bModified = 0;
  RememberFileContent(m_strPathName, m_melody.SaveContent());
  InvalidateRect(nullptr, true);
  if (file->size > songfile::kReadLimit) WarnOfCut(kCutOnOpen, path, file->size);
  if (form.differs()) ShowMessage(FormNotice(form), platform::MB_ICONINFORMATION);
}

void CKanoraView::OnFileMruFile(unsigned id) {
  const std::optional<std::string> entry = m_recentFiles.At(id - ID_FILE_MRU_FILE1);
  if (!entry) return;
  // A file that is gone is no use to ask about saving for: the list lets go of it, and
  // the melody in the view stays as it is. The entry's bytes name the file; its text
  // is only shown.
  struct stat st {};
  if (::stat(entry->c_str(), &st) != 0) {
    m_recentFiles.Remove(*entry);
    m_recentFilesChanged = true;
    UpdateRecentFileMenu();
    ReportFileError(QStringLiteral("%1\nが見つかりません。\n最近使ったファイルの一覧から外しました。")
                        .arg(PathText(*entry)));
    return;
  }
  if (!AskToSaveChanges(*this)) return;
  OpenMelodyFile(*entry);
}

void CKanoraView::OnFileSaveAs() {
  const std::optional<QString> chosen =
      AskForPath(window(), false, QStringLiteral("着メロデータファイルの保存"), kFilter,
                 platform::OFN_HIDEREADONLY | platform::OFN_OVERWRITEPROMPT);
  if (!chosen) return;

  // The test is case-sensitive and looks at the whole path.
  const std::optional<QString> named = PathWithSuffix(
      *chosen, chosen->contains(QStringLiteral(".txt")) ? QString() : QStringLiteral(".txt"));
  if (!named) return;
  const QString path = *named;
  const QString title =
      kTitlePrefix + QLatin1Char('[') + QFileInfo(path).fileName() + QLatin1Char(']');

  // The chosen file becomes the current one only once it holds the melody: after a
  // failed write, Save still goes to the file the window's title names.
  WaitCursor wait;
  const std::string pathBytes = PathBytes(path);
  if (WriteSongFile(pathBytes) != 0) return;
  m_strPathName = pathBytes;
  AddToRecentFileList(m_strPathName);
  SetFrameTitle(title);
}

void CKanoraView::OnFileSave() {
  // A melody without a file yet is saved under a name, as Save As does.
  if (m_strPathName.empty()) {
    OnFileSaveAs();
    return;
  }
  if (platform::AfxMessageBox(PathText(m_strPathName) + QStringLiteral("\nに上書き保存しますか？"),
                              platform::MB_YESNO | platform::MB_ICONINFORMATION) != platform::IDYES)
    return;
  if (WriteSongFile(m_strPathName) == 0) AddToRecentFileList(m_strPathName);
}

void CKanoraView::OnFileImport() {
  if (!AskToSaveChanges(*this)) return;

  const std::optional<QString> chosen =
      AskForPath(window(), true, QStringLiteral("インポートするファイルの選択"),
                 QString::fromStdString(formats::ImportDialogFilter()),
                 platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY,
                 PathText(g_transport.dataFolder));
  if (!chosen) return;
  const QString path = *chosen;

  // Everything is read into a melody of its own first: a file that fails leaves the
  // view's melody, title and file as they were.
  WaitCursor wait;
  QString error;
  const std::optional<fileio::RegularFileRead> file =
      ReadFileStart(PathBytes(path), formats::LargestImport(), error);
  formats::ImportedMelody melody;
  if (file) {
    const formats::FormatInfo& format = ImportFormatOf(path, file->bytes);
    formats::ImportRequest request;
    request.phoneType = m_nPhoneType;
    request.velocity = m_nVelocity;
    request.octave = m_nOctave - 1;
    request.fit = true;  // whole octaves moved so that the notation keeps the most notes
    // A MIDI file with more than one voice that could be the melody asks which.
    // The dialog is the user's to answer: no busy cursor over it.
    request.chooseVoice = [this, &wait](const formats::SmfSong& song,
                                        formats::MelodyImportSettings& settings) {
      wait.End();
      return ChooseImportVoice(song, settings);
    };
    formats::ImportProblem problem;
    QString why;
    if (file->size > format.sizeLimit)
      why = QStringLiteral("ファイルが大きすぎます (%1バイト)。").arg(qulonglong(file->size));
    else if (!format.read(file->bytes, request, melody, problem)) {
      if (problem.cancelled) return;  // the user chose no voice: nothing changes
      // A reader that fails without a reason has still failed.
      why = problem.programMessage.empty() ? QStringLiteral("読み込めませんでした。")
                                           : Utf8Text(problem.programMessage);
    }
    if (!why.isEmpty()) error = QStringLiteral("%1\nをインポートできませんでした。\n%2").arg(path, why);
  }
  if (!error.isEmpty()) {
    wait.End();
    ReportFileError(error);
    return;
  }

  RememberForUndo(SnapshotMelody());
  m_melody.TakeEvents(melody.events.data(), melody.count, melody.ticksPerSixteenth);
  // The title of another format, bounded as the edit dialog bounds one.
  m_strSongTitle = songfile::BoundedTitle(melody.title);
  // The current type's writer renders the imported notes; the type stays as it is.
  RunPhoneTypeCommand(m_nPhoneType);
  const QString tempoNote = TakeImportedTempo(melody.beatsPerMinute);
  // An imported melody has no melody file yet: Save asks for a name, like a new one.
  m_strPathName.clear();
  m_bModified = 1;
  m_nPlayButton = g_transport.eventCount > 0 ? ButtonUp : ButtonHeld;
  SetFrameTitle(kTitlePrefix);
  if (const auto folder = FolderToRemember(PathBytes(path))) g_transport.dataFolder = *folder;
  wait.End();
  InvalidateRect(nullptr, true);
  // One summary: what was left out, notes the notation's grid moved, and a tempo the
  // menu could only come near.
  QString summary;
  for (const QString& part : {Utf8Text(melody.leftOut), Utf8Text(melody.placed), tempoNote}) {
    if (part.isEmpty()) continue;
    if (!summary.isEmpty()) summary += QStringLiteral("\n\n");
    summary += part;
  }
  if (!summary.isEmpty())
    ShowMessage(summary, melody.leftOut.empty() ? platform::MB_ICONINFORMATION
                                                : platform::MB_ICONEXCLAMATION);
}

QString CKanoraView::TakeImportedTempo(double beatsPerMinute) {
  if (beatsPerMinute <= 0) return QString();
  // Chosen as the tempo menu chooses it, which also moves the check mark.
  const int nearest = formats::NearestProgramTempo(
      static_cast<std::uint32_t>(std::lround(60.0e6 / beatsPerMinute)));
  if (const std::optional<unsigned> item = RadioItemOf(RadioGroup::Tempo, nearest)) OnTempo(*item);
  // What playback sounds: its clock ticks in whole milliseconds.
  const double played = formats::PlayedBeatsPerMinute(m_nTicksPerSixteenth, g_transport.tempo);
  const double gap = (played - beatsPerMinute) / beatsPerMinute;
  if (std::abs(gap) <= 0.03) return QString();
  return QStringLiteral("ファイルのテンポ %1 に一番近いテンポにしました。演奏はファイルより %2% %3なります。")
      .arg(QString::number(std::round(beatsPerMinute * 10) / 10))
      .arg(std::lround(std::abs(gap) * 100))
      .arg(gap > 0 ? QStringLiteral("速く") : QStringLiteral("遅く"));
}

void CKanoraView::OnFileExport() {
  int chosenFilter = -1;
  const std::optional<QString> chosen =
      AskForPath(window(), false, QStringLiteral("エクスポート先の選択"),
                 QString::fromStdString(formats::ExportDialogFilter()),
                 platform::OFN_HIDEREADONLY | platform::OFN_OVERWRITEPROMPT, QString(),
                 &chosenFilter);
  if (!chosen) return;
  // A name with the extension of a format is that format's file, whichever file type
  // the dialog showed: the file is what its name says to every program that opens it.
  // A name without one is written in the chosen file type and gets its extension.
  const formats::FormatInfo* byName = ExportFormatOf(*chosen);
  const formats::FormatInfo* format = byName ? byName : formats::ExportFormatOfFilter(chosenFilter);
  if (!format) {
    ReportFileError(QStringLiteral("%1\nの形式がわかりません。\n拡張子を %2 のどれかにしてください。")
                        .arg(*chosen, QString::fromStdString(formats::ExportSuffixes())));
    return;
  }
  const std::string_view suffix = format->FirstSuffix();
  const std::optional<QString> named = PathWithSuffix(
      *chosen, byName ? QString()
                      : QLatin1Char('.') + QString::fromLatin1(suffix.data(), qsizetype(suffix.size())));
  if (!named) return;
  const QString path = *named;

  WaitCursor wait;
  formats::ExportRequest request;
  request.events = m_pEvents;
  request.count = m_melody.EventCount();
  request.ticksPerSixteenth = m_nTicksPerSixteenth;
  request.tempo = g_transport.tempo;
  request.instrument = g_transport.instrument;
  request.title = m_strSongTitle;
  request.soundFontPath = m_strSoundFontPath;
  formats::ExportOutcome written = format->write(request);
  const std::string& bytes = written.bytes;
  QString why;
  // A writer that fails without a reason has still failed: nothing is written.
  if (!written.written)
    why = written.programMessage.empty() ? QStringLiteral("書き出せませんでした。")
                                         : Utf8Text(written.programMessage);
  if (why.isEmpty()) {
    // The old file is replaced only once the new one is whole; a FIFO or a device is
    // not replaced by a file, nor is a file the user may not write.
    fileio::ReplaceProblem problem;
    if (const int error = fileio::ReplaceFile(PathBytes(path), bytes, &problem); error != 0) {
      switch (problem.refusal) {
        case fileio::ReplaceProblem::kNotRegular:
          why = QStringLiteral("%1のため書き出せません。").arg(KindOf(problem.mode));
          break;
        case fileio::ReplaceProblem::kNotWritable:
          why = QStringLiteral("書き込みが許可されていないため書き出せません。\n%1").arg(ErrnoText(error));
          break;
        case fileio::ReplaceProblem::kNone: why = ErrnoText(error) + KeptCopyNote(problem); break;
      }
    }
  }
  if (!why.isEmpty()) ReportFileError(QStringLiteral("%1\nにエクスポートできませんでした。\n%2").arg(path, why));
  // What the file had to move to hold the melody, once it is written.
  else if (!written.programNotice.empty())
    ShowMessage(Utf8Text(written.programNotice), platform::MB_ICONEXCLAMATION);
}

void CKanoraView::OnEditSong() {
  CSongEditDlg dlg(window());
  dlg.m_strText = m_strSongText;
  dlg.m_nType = m_nPhoneType;
  dlg.m_strTitle = m_strSongTitle;
  if (dlg.DoModal() == platform::IDOK) {
    RememberForUndo(SnapshotMelody());
    // A type chosen in the list is applied as the phone-type menu applies it, before
    // the text is read in that type's notation.
    if (dlg.m_nType != m_nPhoneType) RunPhoneTypeCommand(dlg.m_nType);
    m_melody.TakeEdit(dlg.m_strText, dlg.m_strTitle, ReadingSettings());
    if (!m_strSongText.empty()) {
      if (g_transport.eventCount > 0) m_nPlayButton = ButtonUp;
    } else {
      // An emptied text leaves nothing to play.
      m_nPlayButton = ButtonHeld;
    }
  }
  InvalidateRect(nullptr, true);
}
