// Melody files and the song edit dialog: writing and taking apart the melody file, the
// four commands of the file menu with their save prompt, window titles and remembered
// folder, and the hand edit of the melody.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <optional>

#include "CKanoraView.h"
#include "CSongEditDlg.h"
#include "Prompts.h"
#include "SongFile.h"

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

// A file error, reported with the stop icon. A wait cursor in force gives way while
// the box is up.
void ReportFileError(const QString& text) {
  const bool waiting = QApplication::overrideCursor() != nullptr;
  if (waiting) QApplication::restoreOverrideCursor();
  platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONSTOP);
  if (waiting) QApplication::setOverrideCursor(Qt::WaitCursor);
}

QString KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("フォルダ");
  if (S_ISFIFO(mode)) return QStringLiteral("名前付きパイプ");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("デバイス");
  if (S_ISSOCK(mode)) return QStringLiteral("ソケット");
  return QStringLiteral("通常のファイルでない");
}

// Reads at most songfile::kReadLimit bytes of a melody file. Only a regular file is
// read: opening a FIFO or a device could block or have effects of its own, so the
// type is checked before the file is opened, and again on what was opened.
bool ReadMelodyFile(const QString& path, std::string& bytes, QString& error) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::stat(name.constData(), &st) != 0) {
    error = QStringLiteral("%1\nを開けませんでした。\n%2").arg(path, ErrnoText(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = QStringLiteral("%1\nは%2のため読み込めません。").arg(path, KindOf(st.st_mode));
    return false;
  }
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = QStringLiteral("%1\nを開けませんでした。\n%2").arg(path, ErrnoText(errno));
    return false;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = QStringLiteral("%1\nは通常のファイルでないため読み込めません。").arg(path);
    return false;
  }
  bytes.assign(songfile::kReadLimit, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int readError = errno;
      ::close(fd);
      error = QStringLiteral("%1\nを読み込めませんでした。\n%2").arg(path, ErrnoText(readError));
      return false;
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  return true;
}

// The folder of a chosen file, as dataFolder keeps it; nothing when it does not fit
// the 255 bytes the setting holds, since a cut path would name another folder.
std::optional<std::string> FolderToRemember(const QString& path) {
  const std::string folder = PathBytes(QFileInfo(path).absolutePath());
  if (folder.size() >= kFolderBufferSize) return std::nullopt;
  return folder;
}

// The save prompt of New and Open. Returns whether the command goes on: not after
// Cancel, and not after Yes when the melody was not saved after all (Save As cancelled
// or failed), since the user asked to keep it.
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

}  // namespace

int CKanoraView::WriteSongFile(std::string path) {
  const std::string content = songfile::SongFileContent(m_strSongTitle, m_nPhoneType, m_strSongText);
  const QString name = PathText(path);

  // The new content goes to a temporary file beside the target, which replaces the
  // old file only once it is whole: a failed save leaves the old file as it was. A
  // FIFO or a device is not replaced by a file.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    ReportFileError(QStringLiteral("%1\nは%2のため保存できません。").arg(name, KindOf(st.st_mode)));
    return 1;
  }
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) {
    ReportFileError(QStringLiteral("%1\nに保存できませんでした。\n%2").arg(name, file.errorString()));
    return 1;
  }
  // The data is pushed out before commit: commit() of this Qt takes a write that stopped
  // part way (disk full, file size limit) for success and would put a cut file in
  // place of the old one, while flush() reports it.
  errno = 0;
  if (file.write(content.data(), qint64(content.size())) != qint64(content.size()) ||
      !file.flush()) {
    const int writeError = errno;
    const QString reason = writeError != 0 ? ErrnoText(writeError) : file.errorString();
    file.cancelWriting();  // the temporary file goes with `file`
    ReportFileError(QStringLiteral("%1\nに保存できませんでした。\n%2").arg(name, reason));
    return 1;
  }
  if (!file.commit()) {
    ReportFileError(QStringLiteral("%1\nに保存できませんでした。\n%2").arg(name, file.errorString()));
    return 1;
  }
  m_bModified = 0;
  return 0;
}

int CKanoraView::SplitSongFile() {
  const notation::ReaderSettings settings{m_nOctave, m_nVelocity};
  songfile::LoadedMelody melody = songfile::LoadSongFileContent(m_strSongText, events(), settings);
  m_strSongTitle = melody.title;
  if (!melody.found) return 1;
  // The type is chosen as the menu chooses it, which also moves the check mark; the
  // text it renders and the resolution it sets give way to what was read.
  RunPhoneTypeCommand(melody.phoneType);
  m_strSongText = std::move(melody.songText);
  m_nTicksPerSixteenth = melody.ticksPerSixteenth;
  return 0;
}

void CKanoraView::OnFileNew() {
  if (!AskToSaveChanges(*this)) return;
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

  platform::FileDialogRequest request;
  request.open = true;
  request.title = QStringLiteral("着メロデータファイルの選択");
  request.filter = kFilter;
  request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY |
                  platform::OFN_OVERWRITEPROMPT;
  // The dialog starts in the folder of the last melody loaded.
  request.startFolder = PathText(g_transport.dataFolder);
  const std::optional<QString> chosen = platform::CurrentPrompts().FileDialog(window(), request);
  if (!chosen || chosen->isEmpty()) return;
  const QString path = *chosen;
  const QString title = kTitlePrefix + QLatin1Char('[') + QFileInfo(path).fileName() + QLatin1Char(']');

  WaitCursor wait;
  std::string bytes;
  QString error;
  if (!ReadMelodyFile(path, bytes, error)) {
    // Nothing was loaded, so the current file stays the current file.
    wait.End();
    ReportFileError(error);
    return;
  }
  m_strPathName = PathBytes(path);
  m_strSongText = songfile::ContentFromFileBytes(bytes);

  if (SplitSongFile() == 1) {
    m_strSongText.clear();
    g_transport.eventCount = 0;
    InvalidateRect(nullptr, true);
    wait.End();
    platform::AfxMessageBox(QStringLiteral("携帯電話タイプが未指定のため読み込めません。"),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }

  if (g_transport.eventCount > 0) {
    m_nPlayButton = ButtonUp;
    InvalidateButton(g_transport.rcPlayButton);
  }
  SetFrameTitle(title);
  if (const auto folder = FolderToRemember(path)) g_transport.dataFolder = *folder;
  wait.End();
  m_bModified = 0;
  InvalidateRect(nullptr, true);
}

void CKanoraView::OnFileSaveAs() {
  platform::FileDialogRequest request;
  request.open = false;
  request.title = QStringLiteral("着メロデータファイルの保存");
  request.filter = kFilter;
  request.flags = platform::OFN_HIDEREADONLY | platform::OFN_OVERWRITEPROMPT;
  const std::optional<QString> chosen = platform::CurrentPrompts().FileDialog(window(), request);
  if (!chosen || chosen->isEmpty()) return;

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
  m_strPathName = PathBytes(path);
  const QString title = kTitlePrefix + QLatin1Char('[') + fileName + QLatin1Char(']');

  WaitCursor wait;
  if (WriteSongFile(m_strPathName) != 0) return;
  SetFrameTitle(title);
}

void CKanoraView::OnFileSave() {
  if (m_strPathName.empty()) return;
  if (platform::AfxMessageBox(PathText(m_strPathName) + QStringLiteral("\nに上書き保存しますか？"),
                              platform::MB_YESNO | platform::MB_ICONINFORMATION) != platform::IDYES)
    return;
  WriteSongFile(m_strPathName);
}

void CKanoraView::OnEditSong() {
  CSongEditDlg dlg(window());
  dlg.m_strText = m_strSongText;
  dlg.m_nType = m_nPhoneType;
  dlg.m_strTitle = m_strSongTitle;
  if (dlg.DoModal() == platform::IDOK) {
    // A type chosen in the list is applied as the phone-type menu applies it, before
    // the text is read in that type's notation.
    if (dlg.m_nType != m_nPhoneType) RunPhoneTypeCommand(dlg.m_nType);
    m_strSongText = dlg.m_strText;
    m_strSongTitle = dlg.m_strTitle;
    if (!m_strSongText.empty()) {
      ParseSongText(m_strSongText);
      m_bModified = 1;
      if (g_transport.eventCount > 0) m_nPlayButton = ButtonUp;
    }
  }
  InvalidateRect(nullptr, true);
}
