#pragma once
#include "Prompts.h"

namespace platform {

/// @brief The real prompts: QMessageBox and QFileDialog.
class QtPrompts : public Prompts {
 public:
  int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                 unsigned flags) override;
  std::optional<QString> FileDialog(QWidget* owner, const FileDialogRequest& request) override;
};

/// Turns an MFC filter ("Text Files(*.txt)|*.txt||") into a Qt one
/// ("Text Files(*.txt) (*.txt)").
QString QtFilterFromMfc(const QString& mfcFilter);

}  // namespace platform
