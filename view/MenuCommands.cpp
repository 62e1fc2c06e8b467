#include "view/MenuCommands.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>

#include <algorithm>

#include "view/CommandTable.h"

namespace {

// The application's style for the menu bar, without the bar's keyboard mode. In that
// mode, entered by a lone Alt or by Esc out of an open menu, the bar takes the focus and
// with it every pad key, while most styles draw no highlight and F5 still records: a
// take would come out empty with nothing on screen to say why. Without it the view
// keeps the focus. The menus still open with the mouse and with Alt and their letter,
// and while one is open the arrow keys move to the others.
class MenuBarStyle : public QProxyStyle {
 public:
  explicit MenuBarStyle(QObject* owner) : QProxyStyle(QApplication::style()->name()) {
    setParent(owner);
  }
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

MenuCommands::MenuCommands(QMenuBar* menuBar, QWidget* shortcutOwner) : QObject(menuBar) {
  menuBar->setStyle(new MenuBarStyle(menuBar));
  // A menu is made when its first row comes, so that it stands among its parent's items
  // where the table puts it.
  std::map<MenuId, QMenu*> menus;
  std::function<QMenu*(MenuId)> menuOf = [&](MenuId id) -> QMenu* {
    if (auto it = menus.find(id); it != menus.end()) return it->second;
    const auto rows = MenuTable();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [id](const MenuRow& r) { return r.id == id; });
    const QString caption = QString::fromUtf8(row->caption);
    QMenu* m = row->parent == MenuId::None ? menuBar->addMenu(caption)
                                           : menuOf(row->parent)->addMenu(caption);
    if (row->parent == MenuId::None) m_menus.push_back(m);
    // The update handler decides what is enabled before any menu opens.
    connect(m, &QMenu::aboutToShow, this, [this] {
      if (onUpdate) onUpdate();
    });
    return menus[id] = m;
  };

  bool anchorPending = false;
  for (const CommandRow& row : CommandTable()) {
    // The row's keys, in the accelerator table.
    for (const char* key : row.keys) {
      if (key && shortcutOwner)
        addAccelerator(shortcutOwner,
                       QKeySequence(QString::fromLatin1(key), QKeySequence::PortableText), row.id);
    }
    if (row.menu == MenuId::None) {
      // A command without a menu item still has an action: its keys are greyed and
      // dispatched through it as a menu item's would be. Keys of no command have none.
      if (row.id != 0 && row.handler) addItem(nullptr, QString(), row.id);
      continue;
    }
    QMenu* menu = menuOf(row.menu);
    if (row.flags & kRecentFileSlot) {
      // Made now, so that the command id has its item; in the menu once it has an entry.
      m_recentSlots.push_back(addItem(nullptr, QString(), row.id));
      m_recentMenu = menu;
      anchorPending = true;
      continue;
    }
    // The caption shows the command's key after a tab.
    QString caption = QString::fromUtf8(row.caption);
    if (row.keys[0]) caption += QLatin1Char('\t') + QString::fromLatin1(row.keys[0]);
    QAction* a = row.id == 0 ? menu->addSeparator()
                             : addItem(menu, caption, row.id, row.group != RadioGroup::None);
    if (anchorPending && menu == m_recentMenu) m_recentAnchor = a;
    anchorPending = false;
    if (row.flags & kCheckedAtStart) a->setChecked(true);
  }
  m_recentSeparator = new QAction(this);
  m_recentSeparator->setSeparator(true);
}

QAction* MenuCommands::addItem(QMenu* menu, const QString& caption, unsigned id, bool checkable) {
  QAction* a = menu ? menu->addAction(caption) : new QAction(caption, this);
  a->setCheckable(checkable);
  a->setData(id);
  // A checkable QAction toggles itself on a click; the check marks move only through
  // the program's own check operations, so undo Qt's toggle before dispatching.
  connect(a, &QAction::triggered, this, [this, a, id, checkable](bool) {
    if (checkable) a->setChecked(!a->isChecked());
    if (onCommand) onCommand(id);
  });
  m_actions[id] = a;
  return a;
}

void MenuCommands::addAccelerator(QWidget* owner, const QKeySequence& keys, unsigned id) {
  auto* shortcut = new QShortcut(keys, owner);
  shortcut->setContext(Qt::WindowShortcut);
  shortcut->setAutoRepeat(false);
  connect(shortcut, &QShortcut::activated, this, [this, id] { Dispatch(id); });
}

void MenuCommands::Dispatch(unsigned id) {
  if (onUpdate) onUpdate();
  QAction* a = action(id);
  if (!a) return;  // the pane commands and most edit commands have no handler
  if (!a->isEnabled()) return;
  if (onCommand) onCommand(id);
}

void MenuCommands::SetRecentFiles(const QStringList& captions) {
  if (!m_recentMenu) return;
  for (QAction* slot : m_recentSlots) m_recentMenu->removeAction(slot);
  m_recentMenu->removeAction(m_recentSeparator);
  const std::size_t shown = std::min(m_recentSlots.size(), std::size_t(captions.size()));
  for (std::size_t i = 0; i < shown; ++i) {
    m_recentSlots[i]->setText(captions[qsizetype(i)]);
    m_recentMenu->insertAction(m_recentAnchor, m_recentSlots[i]);
  }
  if (shown > 0) m_recentMenu->insertAction(m_recentAnchor, m_recentSeparator);
}

QAction* MenuCommands::action(unsigned id) const {
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

void MenuCommands::CheckMenuItem(unsigned id, bool checked) {
  if (QAction* a = action(id)) a->setChecked(checked);
}

bool MenuCommands::IsChecked(unsigned id) const {
  QAction* a = action(id);
  return a && a->isChecked();
}

void MenuCommands::EnableMenuItem(unsigned id, bool enabled) {
  if (QAction* a = action(id)) a->setEnabled(enabled);
}

bool MenuCommands::IsEnabled(unsigned id) const {
  QAction* a = action(id);
  return a && a->isEnabled();
}
