#include "Prompts.h"

#include <QApplication>
#include <QWidget>

#include "QtPrompts.h"

namespace platform {
namespace {
Prompts* g_installed = nullptr;

QtPrompts& RealPrompts() {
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
