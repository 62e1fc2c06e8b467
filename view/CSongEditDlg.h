#pragma once
// The 編集 dialog: the song title, the melody text and the phone type of the current
// melody, typed or corrected by hand. The members hold CP932 bytes, as the rest of the
// program does; the dialog converts at its edge only.
#include <QDialog>
#include <string>

#include "files/SongFile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CSongEditDlg : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 139 };
  static constexpr int kTextLimit = 1000;  // bytes of CP932, line breaks as CR LF
  static constexpr int kTitleLimit = int(songfile::kTitleLimit);  // bytes of CP932

  /// pParent: the owner window; none makes the application's main window the owner.
  explicit CSongEditDlg(QWidget* pParent = nullptr);
  ~CSongEditDlg() override;

  QComboBox* m_cbType = nullptr;  // the type list (IDC_SONG_TYPE)
  std::string m_strText;          // melody text, CP932, line breaks CR LF
  std::string m_strTitle;         // song title, CP932
  int m_nType = -1;               // index chosen in the type list; -1 none

  /// @brief Runs the dialog modally; returns IDOK or IDCANCEL (platform/Prompts.h).
  /// Tests drive it through platform::SetModalShownHook.
  int DoModal();

  QPlainTextEdit* textEdit() const { return m_text; }
  QLineEdit* titleEdit() const { return m_title; }
  QPushButton* okButton() const { return m_ok; }
  QPushButton* cancelButton() const { return m_cancel; }

 protected:
  /// Moves data between the members and the controls. saveAndValidate: from the
  /// controls into the members, checking the limits and the characters; on a failure
  /// the message is shown, the field gets the focus, and false is returned with the
  /// members unchanged.
  virtual bool DoDataExchange(bool saveAndValidate);
  virtual bool OnInitDialog();
  virtual void OnOK();

  /// The OK button and the Enter key end here.
  void accept() override;

 private:
  class TitleLimiter;

  void BuildControls();
  void LimitTextInput();
  bool Refuse(QWidget* field, const QString& message, int selectFrom, int selectLength);

  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QPlainTextEdit* m_text = nullptr;
  QLineEdit* m_title = nullptr;
  QLabel* m_titleLabel = nullptr;
  QLabel* m_typeLabel = nullptr;
  TitleLimiter* m_titleLimiter = nullptr;

  // What the fields showed when the dialog opened: a field left as it was hands back
  // its bytes untouched, whatever they hold.
  QString m_shownText;
  QString m_shownTitle;
  QString m_lastText;  // the melody text field before the latest change
  bool m_adjusting = false;
};
