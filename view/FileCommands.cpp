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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "view/CKanoraView.h"
#include "view/CommandIds.h"
#include "files/ui/CSongEditDlg.h"
#include "platform/Prompts.h"
#include "files/RegularFile.h"
#include "files/ReplaceFile.h"
#include "files/SongFile.h"
#include "files/Cp932.h"
#include "formats/MelodyLine.h"
#include "formats/Rtttl.h"
#include "formats/SmfReader.h"
#include "formats/SmfWriter.h"
#include "formats/audio/AudioExport.h"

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

const QString kImportFilter = QStringLiteral(
    "MIDI/RTTTL(*.mid;*.midi;*.rtttl;*.txt)|*.mid;*.midi;*.rtttl;*.txt|"
    "MIDI(*.mid;*.midi)|*.mid;*.midi|RTTTL(*.rtttl;*.txt)|*.rtttl;*.txt||");
const QString kExportFilter = QStringLiteral(
    "MIDI(*.mid)|*.mid|RTTTL(*.rtttl)|*.rtttl|WAV(*.wav)|*.wav|FLAC(*.flac)|*.flac|"
    "Ogg Vorbis(*.ogg)|*.ogg||");

// A MIDI file is read whole, up to a size no melody comes near; RTTTL text likewise.
constexpr std::size_t kImportReadLimit = 16u << 20;
constexpr std::size_t kRtttlReadLimit = 1u << 20;

// A melody read from another format, before it replaces the view's.
struct ImportedMelody {
  std::vector<NoteEvent> events = std::vector<NoteEvent>(kEventCapacity);
  int count = 0;
  int ticksPerSixteenth = 1;
  std::string title;     // CP932
  QString leftOut;       // what was not taken over, with counts; empty: nothing
  bool cancelled = false;  // the user cancelled a question of the import
  EventBuffer buffer() { return EventBuffer{events.data(), &count}; }
};

// A title of another format as the melody file holds it: the bytes as UTF-8 (ASCII
// included) where CP932 can hold them, else no title.
std::string TitleInCp932(const std::string& bytes) {
  const QByteArray utf8 = QByteArray::fromStdString(bytes);
  if (utf8.isEmpty() || QString::fromUtf8(utf8).toUtf8() != utf8) return {};
  return cp932::FromUtf8(bytes).value_or(std::string());
}

bool IsMidi(const QString& path, const std::string& bytes) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return bytes.starts_with("MThd") || suffix == QLatin1String("mid") ||
         suffix == QLatin1String("midi");
}

// One voice of a MIDI file, read at the resolution of the phone type and kept to the
// notes its notation can write, moved by whole octaves so that the most notes survive.
bool ImportMidi(const std::string& bytes, int phoneType, CKanoraView& view, ImportedMelody& m,
                QString& error) {
  formats::SmfSong song;
  std::string why;
  formats::MelodyImportSettings settings;
  settings.ticksPerSixteenth = formats::ImportTicksPerSixteenth(phoneType);
  settings.phoneType = phoneType;
  settings.fit = true;
  formats::MelodyImportReport report;
  const bool read = formats::ReadSmf(bytes, song, why);
  if (read && !view.ChooseImportVoice(song, settings)) {
    m.cancelled = true;
    return false;
  }
  if (!read || !formats::ImportMelody(song, settings, m.buffer(), report, why)) {
    error = QString::fromStdString(why);
    return false;
  }
  m.ticksPerSixteenth = settings.ticksPerSixteenth;
  // The name of the voice's track, else that of the first track, which names the song
  // in most format-1 files.
  const auto& names = song.trackNames;
  const std::size_t voice = std::size_t(report.track - 1);
  if (voice < names.size()) m.title = TitleInCp932(names[voice]);
  if (m.title.empty() && !names.empty()) m.title = TitleInCp932(names.front());
  if (report.anythingLeftOut())
    m.leftOut = QStringLiteral("取り込めなかった音符があります。\n"
                               "ドラム: %1\n重なり: %2\n音域外: %3\nバッファ超過: %4")
                    .arg(report.drums).arg(report.overlaps).arg(report.outOfRange)
                    .arg(report.beyondBuffer);
  return true;
}

bool ImportRtttl(const std::string& bytes, int phoneType, const CKanoraView& view,
                 ImportedMelody& m, QString& error) {
  formats::RtttlSong song;
  formats::RtttlError why;
  if (!formats::ParseRtttl(bytes, song, why)) {
    error = QStringLiteral("RTTTL の %1 バイト目: %2")
                .arg(qulonglong(why.offset))
                .arg(QString::fromStdString(why.message));
    return false;
  }
  m.ticksPerSixteenth = formats::ImportTicksPerSixteenth(phoneType);
  // The whole tune moves by octaves into what the current notation can write.
  const int transpose = 12 * (view.m_nOctave - 1);
  const formats::RtttlFitReport fit = formats::FitRtttlSong(song, phoneType, transpose);
  const formats::RtttlReadReport report = formats::AppendRtttlSong(
      song, m.buffer(), m.ticksPerSixteenth, view.m_nVelocity, transpose,
      formats::NotationGridTicks(phoneType), /*rests=*/true);
  if (formats::IsRtttlName(song.name)) m.title = song.name;
  if (report.dropped + report.pastLastTick + report.trailingPauses > 0)
    m.leftOut = QStringLiteral("取り込めなかった部分があります。\n"
                               "バッファ超過の音符: %1\n最後の音符の後の休符: %2\n"
                               "65535ティックまでに収まらない音符: %3")
                    .arg(report.dropped).arg(report.trailingPauses).arg(report.pastLastTick);
  if (fit.outOfRange > 0) {
    if (m.leftOut.isEmpty()) m.leftOut = QStringLiteral("取り込めなかった部分があります。");
    m.leftOut += QStringLiteral("\n音域外の音符: %1").arg(fit.outOfRange);
  }
  return true;
}

enum class ExportFormat { kMidi, kRtttl, kWav, kFlac, kOgg };

std::optional<ExportFormat> ExportFormatOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("mid") || suffix == QLatin1String("midi")) return ExportFormat::kMidi;
  if (suffix == QLatin1String("rtttl") || suffix == QLatin1String("txt")) return ExportFormat::kRtttl;
  if (suffix == QLatin1String("wav")) return ExportFormat::kWav;
  if (suffix == QLatin1String("flac")) return ExportFormat::kFlac;
  if (suffix == QLatin1String("ogg")) return ExportFormat::kOgg;
  return std::nullopt;
}

// Asks for a file with the platform's file dialog; nothing when the user did not
// confirm a name.
std::optional<QString> AskForPath(QWidget* parent, bool open, const QString& title,
                                  const QString& filter, unsigned flags,
                                  const QString& startFolder = QString()) {
  platform::FileDialogRequest request;
  request.open = open;
  request.title = title;
  request.filter = filter;
  request.flags = flags;
  request.startFolder = startFolder;
  std::optional<QString> chosen = platform::CurrentPrompts().FileDialog(parent, request);
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  return chosen;
}

}  // namespace

int CKanoraView::WriteSongFile(std::string path) {
  const std::string content = songfile::SongFileContent(m_strSongTitle, m_nPhoneType, m_strSongText);
  const QString name = PathText(path);

  // Open finds the type line only within the bytes it reads: a file with a title that
  // pushes it further could never be opened again, so it is not written at all.
  if (!songfile::TypeLineWithinReadLimit(m_strSongTitle, m_nPhoneType)) {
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
  m_bModified = 0;
  RememberFileContent(path, content);
  // The file is saved whole; Open will not read all of it back.
  if (content.size() > songfile::kReadLimit) WarnOfCut(kCutOnSave, name, content.size());
  return 0;
}

int CKanoraView::SplitSongFile() {
  const notation::ReaderSettings settings{m_nOctave, m_nVelocity};
  songfile::LoadedMelody melody = songfile::LoadSongFileContent(m_strSongText, events(), settings);
  // Without a type line the content is no melody file: the view keeps its title too.
  if (!melody.found) return 1;
  m_strSongTitle = melody.title;
  // The type is chosen as the menu chooses it, which also moves the check mark; the
  // text it renders and the resolution it sets give way to what was read.
  RunPhoneTypeCommand(melody.phoneType);
  m_strSongText = std::move(melody.songText);
  m_nTicksPerSixteenth = melody.ticksPerSixteenth;
  return 0;
}

void CKanoraView::OnFileNew() {
  if (!AskToSaveChanges(*this)) return;
  RememberForUndo(SnapshotMelody());
  m_strSongText.clear();
  m_strPathName.clear();
  m_strSongTitle.clear();
  g_transport.eventCount = 0;
  m_bModified = 0;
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
  RememberFileContent(m_strPathName,
                      songfile::SongFileContent(m_strSongTitle, m_nPhoneType, m_strSongText));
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

  QString path = *chosen;
  QString fileName = QFileInfo(path).fileName();
  // The test is case-sensitive and looks at the whole path.
  if (!path.contains(QStringLiteral(".txt"))) {
    path += QStringLiteral(".txt");
    fileName += QStringLiteral(".txt");
    // The dialog asked about the name as typed; the name written is another one, so
    // ask before it replaces a file.
    if (QFileInfo::exists(path) &&
        platform::AfxMessageBox(QStringLiteral("%1\nは既にあります。\n上書きしますか？").arg(path),
                                platform::MB_YESNO | platform::MB_ICONINFORMATION) != platform::IDYES)
      return;
  }
  const QString title = kTitlePrefix + QLatin1Char('[') + fileName + QLatin1Char(']');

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
      AskForPath(window(), true, QStringLiteral("インポートするファイルの選択"), kImportFilter,
                 platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY,
                 PathText(g_transport.dataFolder));
  if (!chosen) return;
  const QString path = *chosen;

  // Everything is read into a melody of its own first: a file that fails leaves the
  // view's melody, title and file as they were.
  WaitCursor wait;
  QString error;
  const std::optional<fileio::RegularFileRead> file =
      ReadFileStart(PathBytes(path), kImportReadLimit, error);
  ImportedMelody melody;
  if (file) {
    const bool midi = IsMidi(path, file->bytes);
    QString why;
    if (file->size > (midi ? kImportReadLimit : kRtttlReadLimit))
      why = QStringLiteral("ファイルが大きすぎます (%1バイト)。").arg(qulonglong(file->size));
    else if (midi)
      ImportMidi(file->bytes, m_nPhoneType, *this, melody, why);
    else
      ImportRtttl(file->bytes, m_nPhoneType, *this, melody, why);
    if (!why.isEmpty()) error = QStringLiteral("%1\nをインポートできませんでした。\n%2").arg(path, why);
  }
  if (!error.isEmpty()) {
    wait.End();
    ReportFileError(error);
    return;
  }
  if (melody.cancelled) return;

  RememberForUndo(SnapshotMelody());
  std::copy(melody.events.begin(), melody.events.begin() + melody.count, m_pEvents);
  g_transport.eventCount = melody.count;
  m_nTicksPerSixteenth = melody.ticksPerSixteenth;
  // The title of another format, bounded as the edit dialog bounds one.
  m_strSongTitle = songfile::BoundedTitle(melody.title);
  // The current type's writer renders the imported notes; the type stays as it is.
  RunPhoneTypeCommand(m_nPhoneType);
  // An imported melody has no melody file yet: Save asks for a name, like a new one.
  m_strPathName.clear();
  m_bModified = 1;
  m_nPlayButton = g_transport.eventCount > 0 ? ButtonUp : ButtonHeld;
  SetFrameTitle(kTitlePrefix);
  if (const auto folder = FolderToRemember(PathBytes(path))) g_transport.dataFolder = *folder;
  wait.End();
  InvalidateRect(nullptr, true);
  if (!melody.leftOut.isEmpty()) ShowMessage(melody.leftOut, platform::MB_ICONEXCLAMATION);
}

void CKanoraView::OnFileExport() {
  const std::optional<QString> chosen =
      AskForPath(window(), false, QStringLiteral("エクスポート先の選択"), kExportFilter,
                 platform::OFN_HIDEREADONLY | platform::OFN_OVERWRITEPROMPT);
  if (!chosen) return;
  const QString path = *chosen;
  const std::optional<ExportFormat> format = ExportFormatOf(path);
  if (!format) {
    ReportFileError(QStringLiteral("%1\nの形式がわかりません。\n拡張子を .mid .rtttl .wav .flac "
                                   ".ogg のどれかにしてください。").arg(path));
    return;
  }

  WaitCursor wait;
  const NoteEvent* events = m_pEvents;
  const int count = m_pEvents ? g_transport.eventCount : 0;
  const int tempo = g_transport.tempo;
  std::string bytes;
  QString why;
  QString moved;  // how an RTTTL export moved notes into its octaves; empty: not at all
  switch (*format) {
    case ExportFormat::kMidi: {
      std::uint32_t unused = 0;
      if (!formats::MicrosecondsPerQuarter(m_nTicksPerSixteenth, tempo, unused)) {
        why = QStringLiteral("テンポ %1 は MIDI ファイルに書けません。").arg(tempo);
        break;
      }
      formats::SmfReport report;
      bytes = formats::WriteStandardMidiFile(events, count, m_nTicksPerSixteenth, tempo,
                                             g_transport.instrument, report);
      break;
    }
    case ExportFormat::kRtttl: {
      formats::RtttlWriteReport report;
      bytes = formats::WriteRtttl(events, count, m_nTicksPerSixteenth,
                                  formats::RtttlName(std::nullopt, m_strSongTitle), tempo, report);
      if (report.octaveShift != 0)
        moved = QStringLiteral("RTTTL の音域 (オクターブ4〜7) に収めるため、メロディ全体を%1オクターブ%2げて書き出しました。")
                    .arg(std::abs(report.octaveShift))
                    .arg(report.octaveShift > 0 ? QStringLiteral("上") : QStringLiteral("下"));
      if (report.movedByOctaves > 0) {
        if (!moved.isEmpty()) moved += QLatin1Char('\n');
        moved += QStringLiteral("RTTTL の音域の外の音符 %1 個は、1音ずつオクターブを移して書き出しました。")
                     .arg(report.movedByOctaves);
      }
      break;
    }
    case ExportFormat::kWav:
    case ExportFormat::kFlac:
    case ExportFormat::kOgg: {
      audioexport::RenderSettings settings;
      settings.soundFontPath = m_strSoundFontPath;
      settings.instrument = g_transport.instrument;
      settings.periodMs = formats::PlaybackPeriodMs(m_nTicksPerSixteenth, tempo);
      const audioexport::AudioFormat audioFormat =
          *format == ExportFormat::kWav    ? audioexport::AudioFormat::kWav
          : *format == ExportFormat::kFlac ? audioexport::AudioFormat::kFlac
                                           : audioexport::AudioFormat::kOgg;
      audioexport::AudioExport audio = audioexport::ExportAudio(events, count, settings, audioFormat);
      switch (audio.status) {
        case audioexport::AudioExport::kWritten: bytes = std::move(audio.bytes); break;
        case audioexport::AudioExport::kTooLong:
          why = QStringLiteral("音声が%1秒になり、書き出せる%2秒を超えます。")
                    .arg(qulonglong(audio.lengthMs / 1000))
                    .arg(qulonglong(audioexport::kLongestAudioMs / 1000));
          break;
        case audioexport::AudioExport::kSoundFontProblem:
        case audioexport::AudioExport::kWriteFailed:
          why = QString::fromStdString(audio.message);
          break;
      }
      break;
    }
  }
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
  else if (!moved.isEmpty()) ShowMessage(moved, platform::MB_ICONEXCLAMATION);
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
    m_strSongText = dlg.m_strText;
    m_strSongTitle = dlg.m_strTitle;
    if (!m_strSongText.empty()) {
      ParseSongText(m_strSongText);
      if (g_transport.eventCount > 0) m_nPlayButton = ButtonUp;
    } else {
      // An emptied text empties the melody: nothing is left to play, export or save.
      events().clear();
      m_nPlayButton = ButtonHeld;
      InvalidateButton(g_transport.rcPlayButton);
    }
    m_bModified = 1;
  }
  InvalidateRect(nullptr, true);
}
