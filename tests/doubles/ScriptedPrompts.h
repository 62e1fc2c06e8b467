#pragma once
// Prompts that record every message box and file dialog and answer from queues.
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Prompts.h"

class ScriptedPrompts : public platform::Prompts {
 public:
  struct Box {
    QString text;
    QString caption;
    unsigned flags;
    QString details = {};  // what the box folds away below its text; empty for most
  };
  std::vector<Box> boxes;
  std::vector<platform::FileDialogRequest> dialogs;
  std::deque<int> answers;                         // message box answers, in order
  std::deque<std::optional<QString>> fileChoices;  // file dialog results, in order
  // The filter each file dialog reports as chosen, in order; none left: it reports none.
  std::deque<int> filterChoices;

  ScriptedPrompts() { m_previous = platform::InstallPrompts(this); }
  ~ScriptedPrompts() override { platform::InstallPrompts(m_previous); }

  int MessageBoxWithDetails(QWidget* owner, const QString& text, const QString& caption,
                            unsigned flags, const QString& details) override {
    m_details = details;
    // Through MessageBox, so that a test that watches the boxes there sees this one too.
    return MessageBox(owner, text, caption, flags);
  }
  int MessageBox(QWidget*, const QString& text, const QString& caption,
                 unsigned flags) override {
    boxes.push_back({text, caption, flags, std::exchange(m_details, QString())});
    if (answers.empty()) {
      // Unscripted: the first button of the box.
      switch (flags & 0x0F) {
        case platform::MB_YESNO:
        case platform::MB_YESNOCANCEL: return platform::IDYES;
        default: return platform::IDOK;
      }
    }
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<QString> FileDialog(QWidget*, const platform::FileDialogRequest& r) override {
    dialogs.push_back(r);
    if (!filterChoices.empty()) {
      if (r.chosenFilter) *r.chosenFilter = filterChoices.front();
      filterChoices.pop_front();
    }
    if (fileChoices.empty()) return std::nullopt;
    auto c = fileChoices.front();
    fileChoices.pop_front();
    return c;
  }

  QStringList texts() const {
    QStringList out;
    for (const auto& b : boxes) out << b.text;
    return out;
  }

 private:
  platform::Prompts* m_previous = nullptr;
  QString m_details;  // of the box MessageBoxWithDetails is showing
};
