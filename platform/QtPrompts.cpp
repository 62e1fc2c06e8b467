#include "platform/QtPrompts.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStringList>
#include <memory>

namespace platform {

QString QtFilterFromBarList(const QString& barFilter) {
  const QStringList parts = barFilter.split('|', Qt::SkipEmptyParts);
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& name = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // Qt takes the patterns from the parentheses that end a filter and shows the
    // filter as written. A name that already ends with its patterns in parentheses,
    // as "Text Files(*.txt)" does, is therefore the whole filter; adding them again
    // would show them twice.
    if (name.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
      filters << name;
    else
      filters << QStringLiteral("%1 (%2)").arg(name, patterns);
  }
  return filters.join(QStringLiteral(";;"));
}

namespace {

// A Yes/No question has no way out but its two buttons: Escape and the close button
// do nothing, so that a stray key can never answer "No" to saving a melody (Qt would
// take either for No).
class QuestionBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel)) {
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    // A button that was clicked closes the box itself; nothing else may.
    if (!clickedButton()) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }
};

}  // namespace

int QtPrompts::MessageBox(QWidget* owner, const QString& text, const QString& caption,
                          unsigned flags) {
  return MessageBoxWithDetails(owner, text, caption, flags, QString());
}

int QtPrompts::MessageBoxWithDetails(QWidget* owner, const QString& text,
                                     const QString& caption, unsigned flags,
                                     const QString& details) {
  const bool yesNo = (flags & 0x0F) == MB_YESNO;
  std::unique_ptr<QMessageBox> boxHolder =
      yesNo ? std::make_unique<QuestionBox>(owner) : std::make_unique<QMessageBox>(owner);
  QMessageBox& box = *boxHolder;
  box.setWindowTitle(caption);
  box.setText(text);
  // Folded away under a "Show Details..." button; the text stays what it was.
  if (!details.isEmpty()) box.setDetailedText(details);
  switch (flags & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  switch (flags & 0x0F) {
    case MB_OKCANCEL:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MB_YESNOCANCEL:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    case MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Ok: return IDOK;
    default:
      // Closed with Escape or the close box: Cancel where offered, else the only
      // answer. A Yes/No question cannot be closed so.
      return ((flags & 0x0F) == MB_OK) ? IDOK : IDCANCEL;
  }
}

std::optional<QString> QtPrompts::FileDialog(QWidget* owner, const FileDialogRequest& request) {
  QFileDialog dialog(owner, request.title, request.startFolder, QtFilterFromBarList(request.filter));
  if (request.open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  // The open dialog carries OFN_OVERWRITEPROMPT too, where it means nothing.
  if (!request.open && !(request.flags & OFN_OVERWRITEPROMPT))
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (request.chosenFilter) {
    const qsizetype chosen = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
    if (chosen >= 0) *request.chosenFilter = int(chosen);
  }
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

}  // namespace platform
