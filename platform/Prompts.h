#pragma once
// Message boxes and file dialogs behind one small interface (AfxMessageBox,
// MessageBoxA, CFileDialog), so every prompt can be scripted. Tests install a scripted one.
// How results and problems are reported: ResultConventions.h.
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

/// The application title: caption of every message box but the MIDI reset errors.
inline const char* const kAppTitle = "Kanora";

struct FileDialogRequest {
  bool open = true;       // open-file dialog, else save-file dialog
  QString title;          // dialog title
  QString filter;         // bar-separated pairs: "Text Files(*.txt)|*.txt||"
  unsigned flags = 0;     // OFN_* flags
  QString startFolder;    // empty: the current folder
  /// Where set, told the filter the user left chosen: its place in `filter`, from 0.
  /// Left alone by prompts that cannot tell.
  int* chosenFilter = nullptr;
};

/// @brief Modal prompts. MessageBox returns IDOK, IDCANCEL, IDYES or IDNO; a file
/// dialog returns the full path chosen, or nothing when the user did not confirm.
class Prompts {
 public:
  virtual ~Prompts() = default;
  virtual int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                         unsigned flags) = 0;
  /// The same box, with `details` behind a button that unfolds them below the text:
  /// what a backend said about a failure, for the user who has to find out why.
  /// Prompts with no place for details show the plain box.
  virtual int MessageBoxWithDetails(QWidget* owner, const QString& text,
                                    const QString& caption, unsigned flags,
                                    const QString& details) {
    (void)details;
    return MessageBox(owner, text, caption, flags);
  }
  virtual std::optional<QString> FileDialog(QWidget* owner,
                                            const FileDialogRequest& request) = 0;
};

/// The prompts in force for the process (the real Qt ones unless a test installed
/// others). Never null.
Prompts& CurrentPrompts();
/// Installs prompts for the process; null restores the real ones. Returns the old.
Prompts* InstallPrompts(Prompts* prompts);

/// The prompts of an unattended run, which KANORA_PROMPT_LOG chooses: every box is
/// appended to the file at `path` and answered with its first button; file dialogs are
/// cancelled. A box is one line, "caption<TAB>flags<TAB>text" with the text's line
/// breaks written as \n, followed by one line per line of its details, each starting
/// with a TAB (a box's line never does: its caption is never empty).
std::unique_ptr<Prompts> CreateLoggingPrompts(const QString& path);

/// AfxMessageBox: owned by the active window, captioned with the application title.
int AfxMessageBox(const QString& text, unsigned flags = MB_OK | MB_ICONHAND);
/// AfxMessageBox with the backend's details; empty details give the plain box.
int AfxMessageBox(const QString& text, unsigned flags, const QString& details);
/// MessageBoxA with no owner window.
int MessageBoxA(const QString& text, const QString& caption, unsigned flags);

}  // namespace platform
