#pragma once
// The main window: a fixed-size frame at the top left of the screen holding the menu
// bar and the view; no toolbar, no status bar.
#include <QMainWindow>
#include <QSize>

#include "view/PanelLayout.h"

class CKanoraView;
class MenuCommands;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  /// Outer size of the main window, caption, menu bar and borders included.
  static constexpr QSize kOuterSize{240, 480};
  /// The client area below the menu bar holds at least the drawing.
  static constexpr QSize kDrawingSize{layout::kDrawingWidth, layout::kDrawingHeight};

  explicit CMainFrame(QWidget* parent = nullptr);

  /// Puts the view in the client area and routes the menu's commands to it.
  void SetView(CKanoraView* view);
  CKanoraView* view() const { return m_view; }
  MenuCommands* commands() const { return m_commands; }

  /// Runs the about box modally.
  void OnAppAbout();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void PreCreateWindow();
  /// Sizes the window to the outer size once the window manager's frame is known, but
  /// never smaller than the drawing needs.
  void FitToOuterSize();
  void OnCommand(unsigned id);

  CKanoraView* m_view = nullptr;
  MenuCommands* m_commands = nullptr;
  QSize m_clientSize;
};
