#pragma once
// What a menu shows.
#include <QAction>
#include <QMenu>
#include <QStringList>

namespace testsupport {

/// The captions of a menu's items in order, "" for a separator.
inline QStringList Captions(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << (a->isSeparator() ? QString() : a->text());
  return out;
}

}  // namespace testsupport
