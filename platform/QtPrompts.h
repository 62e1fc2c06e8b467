#pragma once
#include "platform/Prompts.h"

namespace platform {

/// @brief The real prompts: QMessageBox and QFileDialog.
class QtPrompts : public Prompts {
 public:
  int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                 unsigned flags) override;
  int MessageBoxWithDetails(QWidget* owner, const QString& text, const QString& caption,
                            unsigned flags, const QString& details) override;
  std::optional<QString> FileDialog(QWidget* owner, const FileDialogRequest& request) override;
};

/// Turns a bar-separated filter (name|patterns|...||) into a Qt one whose names read as
/// Kanora writes them:
/// "Text Files(*.txt)|*.txt||" gives "Text Files(*.txt)", "Text|*.txt;*.doc||" gives
/// "Text (*.txt *.doc)".
QString QtFilterFromBarList(const QString& barFilter);

}  // namespace platform
