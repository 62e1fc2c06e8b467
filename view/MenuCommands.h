#pragma once
// The main window's menu bar, built from the command table (CommandTable.h), with a
// QAction per command id, and the accelerators, from the same rows. Every command, from a menu or a
// key, reaches one dispatcher.
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class MenuCommands : public QObject {
  Q_OBJECT
 public:
  /// Builds the three menus in menuBar and the accelerators on shortcutOwner (the
  /// main window, so that they work wherever the focus is inside it), both from the
  /// command table.
  MenuCommands(QMenuBar* menuBar, QWidget* shortcutOwner);

  QAction* action(unsigned id) const;
  QMenu* menu(int index) const { return m_menus.at(index); }
  int menuCount() const { return int(m_menus.size()); }

  /// CheckMenuItem by command id.
  void CheckMenuItem(unsigned id, bool checked);
  bool IsChecked(unsigned id) const;
  /// EnableMenuItem by command id: a disabled command's item is grey and its
  /// shortcut does nothing.
  void EnableMenuItem(unsigned id, bool enabled);
  bool IsEnabled(unsigned id) const;

  /// Where commands go. The update hook runs before a menu opens.
  std::function<void(unsigned id)> onCommand;
  std::function<void()> onUpdate;

  /// Runs a command as its menu item or key would: only when it is enabled.
  void Dispatch(unsigned id);

  /// Shows the recent-file items (the table's kRecentFileSlot rows) with these
  /// captions, in order, followed by a separator of their own; with none, neither the
  /// items nor the separator are in the menu. Captions beyond the slots are left out.
  void SetRecentFiles(const QStringList& captions);

 private:
  /// A menu item, or with no menu an action that stands in no menu.
  QAction* addItem(QMenu* menu, const QString& caption, unsigned id, bool checkable = false);
  void addAccelerator(QWidget* owner, const QKeySequence& keys, unsigned id);

  std::map<unsigned, QAction*> m_actions;
  std::vector<QMenu*> m_menus;
  // The recent-file items, kept out of the menu while they have no entry; they go in
  // before the anchor, the item that follows them in the table.
  std::vector<QAction*> m_recentSlots;
  QAction* m_recentSeparator = nullptr;
  QMenu* m_recentMenu = nullptr;
  QAction* m_recentAnchor = nullptr;
};
