#include "MenuCommands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "CommandIds.h"

MenuCommands::MenuCommands(QMenuBar* menuBar, QWidget* shortcutOwner) : QObject(menuBar) {
  auto addMenu = [&](QMenu* parent, const QString& caption) {
    QMenu* m = parent ? parent->addMenu(caption) : menuBar->addMenu(caption);
    // The update handler decides what is enabled before any menu opens.
    connect(m, &QMenu::aboutToShow, this, [this] {
      if (onUpdate) onUpdate();
    });
    return m;
  };

  QMenu* file = addMenu(nullptr, QStringLiteral("ﾌｧｲﾙ(&F)"));
  addItem(file, QStringLiteral("新規作成(&N)\tCtrl+N"), ID_FILE_NEW);
  addItem(file, QStringLiteral("開く(&O)...\tCtrl+O"), ID_FILE_OPEN);
  file->addSeparator();
  addItem(file, QStringLiteral("上書き保存(&S)\tCtrl+S"), ID_FILE_SAVE);
  addItem(file, QStringLiteral("名前を付けて保存(&A)..."), ID_FILE_SAVE_AS);
  file->addSeparator();
  addItem(file, QStringLiteral("終了(&X)"), ID_APP_EXIT);

  QMenu* settings = addMenu(nullptr, QStringLiteral("設定"));
  QMenu* phone = addMenu(settings, QStringLiteral("携帯機種"));
  addItem(phone, QStringLiteral("ドレミデータ"), ID_TYPE_DOREMI, true);
  phone->addSeparator();
  addItem(phone, QStringLiteral("P206シリーズ"), ID_TYPE_P206, true);
  addItem(phone, QStringLiteral("P207シリーズ"), ID_TYPE_P207, true);
  phone->addSeparator();
  addItem(phone, QStringLiteral("Tシリーズ"), ID_TYPE_T, true);
  settings->addSeparator();
  QMenu* labels = addMenu(settings, QStringLiteral("キー表示"));
  addItem(labels, QStringLiteral("ドレミ表示"), ID_VIEW_DOREMI, true)->setChecked(true);
  addItem(labels, QStringLiteral("ＴＥＬ表示"), ID_VIEW_TEL, true);
  QMenu* keys = addMenu(settings, QStringLiteral("キー配列"));
  const char* const names[7] = {"ド", "レ", "ミ", "ファ", "ソ", "ラ", "シ"};
  for (unsigned i = 0; i < 7; ++i) addItem(keys, QString::fromUtf8(names[i]), ID_KEY_DO + i, true);
  QMenu* octave = addMenu(settings, QStringLiteral("オクターブ"));
  addItem(octave, QStringLiteral("-1"), ID_OCTAVE_MINUS1, true);
  addItem(octave, QStringLiteral("0"), ID_OCTAVE_0, true);
  addItem(octave, QStringLiteral("+1"), ID_OCTAVE_PLUS1, true);
  settings->addSeparator();
  QMenu* tempo = addMenu(settings, QStringLiteral("テンポ"));
  addItem(tempo, QStringLiteral("60"), ID_TEMPO_60, true);
  addItem(tempo, QStringLiteral("75"), ID_TEMPO_75, true);
  addItem(tempo, QStringLiteral("100"), ID_TEMPO_100, true);
  addItem(tempo, QStringLiteral("120"), ID_TEMPO_120, true);
  addItem(tempo, QStringLiteral("125"), ID_TEMPO_125, true);
  addItem(tempo, QStringLiteral("150"), ID_TEMPO_150, true);
  addItem(tempo, QStringLiteral("200"), ID_TEMPO_200, true);
  QMenu* volume = addMenu(settings, QStringLiteral("音量"));
  addItem(volume, QStringLiteral("80"), ID_VOLUME_80, true);
  addItem(volume, QStringLiteral("100"), ID_VOLUME_100, true);
  addItem(volume, QStringLiteral("127"), ID_VOLUME_127, true);
  settings->addSeparator();
  addItem(settings, QStringLiteral("音源＆楽器"), ID_SOUND_SETUP);

  QMenu* help = addMenu(nullptr, QStringLiteral("ﾍﾙﾌﾟ(&H)"));
  addItem(help, QStringLiteral("ヘルプ"), ID_HELP_CONTENTS);
  help->addSeparator();
  addItem(help, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報."), ID_APP_ABOUT);
  help->addSeparator();
  addItem(help, QStringLiteral("Vestrel HomePageへ"), ID_HELP_HOMEPAGE);

  m_menus = {file, settings, help};

  // The accelerator table. The edit and pane keys are taken here and do nothing, so
  // they never reach the keypad.
  if (shortcutOwner) {
    addAccelerator(shortcutOwner, QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW);
    addAccelerator(shortcutOwner, QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN);
    addAccelerator(shortcutOwner, QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE);
    addAccelerator(shortcutOwner, QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO);
    addAccelerator(shortcutOwner, QKeySequence(Qt::ALT | Qt::Key_Backspace), ID_EDIT_UNDO);
    addAccelerator(shortcutOwner, QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT);
    addAccelerator(shortcutOwner, QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT);
    addAccelerator(shortcutOwner, QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY);
    addAccelerator(shortcutOwner, QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY);
    addAccelerator(shortcutOwner, QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE);
    addAccelerator(shortcutOwner, QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE);
    addAccelerator(shortcutOwner, QKeySequence(Qt::Key_F6), ID_NEXT_PANE);
    addAccelerator(shortcutOwner, QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE);
  }
}

QAction* MenuCommands::addItem(QMenu* menu, const QString& caption, unsigned id, bool checkable) {
  QAction* a = menu->addAction(caption);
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
  if (!a) return;  // the edit and pane commands have no handler
  if (!a->isEnabled()) return;
  if (onCommand) onCommand(id);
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
