#include "Prompts.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

#include "QtPrompts.h"

namespace platform {
namespace {
Prompts* g_installed = nullptr;

// Prompts for a program run by a test or a script with no one at the screen: each
// message is appended to a file as "caption<TAB>flags<TAB>text" and answered with the
// box's first button; file dialogs are cancelled.
class LoggingPrompts : public Prompts {
 public:
  explicit LoggingPrompts(QString path) : m_path(std::move(path)) {}
  int MessageBox(QWidget*, const QString& text, const QString& caption,
                 unsigned flags) override {
    QFile log(m_path);
    if (log.open(QIODevice::Append | QIODevice::Text)) {
      QString escaped = text;
      escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
      log.write(QStringLiteral("%1\t%2\t%3\n").arg(caption).arg(flags).arg(escaped).toUtf8());
    }
    switch (flags & 0x0F) {
      case MB_YESNO:
      case MB_YESNOCANCEL: return IDYES;
      default: return IDOK;
    }
  }
  std::optional<QString> FileDialog(QWidget*, const FileDialogRequest&) override {
    return std::nullopt;
  }

 private:
  QString m_path;
};

Prompts& RealPrompts() {
  // KANORA_PROMPT_LOG names the log file of an unattended run.
  static const QString logPath = qEnvironmentVariable("KANORA_PROMPT_LOG");
  if (!logPath.isEmpty()) {
    static LoggingPrompts logging(logPath);
    return logging;
  }
  static QtPrompts prompts;
  return prompts;
}
}  // namespace

Prompts& CurrentPrompts() { return g_installed ? *g_installed : RealPrompts(); }

Prompts* InstallPrompts(Prompts* prompts) {
  Prompts* old = g_installed;
  g_installed = prompts;
  return old;
}

int AfxMessageBox(const QString& text, unsigned flags) {
  return CurrentPrompts().MessageBox(QApplication::activeWindow(), text,
                                     QString::fromUtf8(kAppTitle), flags);
}

int MessageBoxA(const QString& text, const QString& caption, unsigned flags) {
  return CurrentPrompts().MessageBox(nullptr, text, caption, flags);
}

}  // namespace platform
