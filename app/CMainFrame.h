#pragma once
// The main window: a fixed-size frame at the top left of the screen holding the menu
// bar and the view.
#include <QMainWindow>

class CKanoraView;
class MenuCommands;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(QWidget* parent = nullptr);

  /// Puts the view in the client area and routes the menu's commands to it.
  void SetView(CKanoraView* view);
  CKanoraView* view() const { return m_view; }
  MenuCommands* commands() const { return m_commands; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void OnCommand(unsigned id);

  CKanoraView* m_view = nullptr;
  MenuCommands* m_commands = nullptr;
};
