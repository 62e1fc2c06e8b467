#include "platform/Prompts.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

#include "platform/QtPrompts.h"

namespace platform {
namespace {
Prompts* g_installed = nullptr;

// Prompts for a program run by a test or a script with no one at the screen; the format
// is described at CreateLoggingPrompts.
class LoggingPrompts : public Prompts {
 public:
  explicit LoggingPrompts(QString path) : m_path(std::move(path)) {}
  int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                 unsigned flags) override {
    return MessageBoxWithDetails(owner, text, caption, flags, QString());
  }
  int MessageBoxWithDetails(QWidget*, const QString& text, const QString& caption,
                            unsigned flags, const QString& details) override {
    QFile log(m_path);
    if (log.open(QIODevice::Append | QIODevice::Text)) {
      QString escaped = text;
      escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
      QString entry = QStringLiteral("%1\t%2\t%3\n").arg(caption).arg(flags).arg(escaped);
      // The details follow as lines of their own, indented with a TAB, so that a reader
      // of the box lines sees the same lines as before and a person reads them as text.
      if (!details.isEmpty())
        for (const QString& line : details.split(QLatin1Char('\n')))
          entry += QLatin1Char('\t') + line + QLatin1Char('\n');
      log.write(entry.toUtf8());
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
    static const std::unique_ptr<Prompts> logging = CreateLoggingPrompts(logPath);
    return *logging;
  }
  static QtPrompts prompts;
  return prompts;
}
}  // namespace

std::unique_ptr<Prompts> CreateLoggingPrompts(const QString& path) {
  return std::make_unique<LoggingPrompts>(path);
}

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

int AfxMessageBox(const QString& text, unsigned flags, const QString& details) {
  if (details.isEmpty()) return AfxMessageBox(text, flags);
  return CurrentPrompts().MessageBoxWithDetails(QApplication::activeWindow(), text,
                                                QString::fromUtf8(kAppTitle), flags, details);
}

int MessageBoxA(const QString& text, const QString& caption, unsigned flags) {
  return CurrentPrompts().MessageBox(nullptr, text, caption, flags);
}

}  // namespace platform
