#pragma once
// The one table of the program's commands. A row says where the command stands in the
// menu bar and with which caption, the radio group whose check mark it carries and the
// setting it stands for there, whether it is greyed while the transport runs, the view
// operation it runs and the keys that run it. MenuCommands builds the menus and the
// accelerators from it, CKanoraView::OnCommand routes through it, and
// CKanoraView::UpdateCommandUI derives every check mark and every greyed item from it
// and the view's state. The phone types' items come from the phone-type table
// (notation/PhoneTypes.h), one per type.
//
// Adding a command: an id in CommandIds.h, a row in CommandTable.cpp, its handler.
#include <optional>
#include <span>
#include <string>
#include <vector>

class CKanoraView;

/// The menus of the menu bar; MenuTable gives each one its parent and caption.
enum class MenuId { None, File, Settings, PhoneType, KeyDisplay, KeyStart, Octave, Tempo, Volume, Help };

struct MenuRow {
  MenuId id;
  MenuId parent;        // None: a menu of the menu bar
  const char* caption;  // UTF-8
};

/// A group of items of which one carries the check mark: the item whose value is the
/// group's setting in the view (RadioGroupState).
enum class RadioGroup : unsigned { None, PhoneType, KeyDisplay, KeyStart, Octave, Tempo, Volume };

enum CommandFlag : unsigned {
  kGreyedWhileRunning = 1u << 0,  // disabled, shortcut included, while recording, playback or the metronome runs
  kCheckedAtStart = 1u << 1,      // checked in the menu as built, before any check operation
  kRecentFileSlot = 1u << 2,      // an entry of the recent-file list: in the menu, with its
                                  // caption, only while the list holds one for it
};

/// Runs a command on the view; `id` is the command's id.
using CommandHandler = void (*)(CKanoraView& view, unsigned id);

struct CommandRow {
  unsigned id;             // 0: a separator of `menu`
  MenuId menu;             // None: no menu item; reached through OnCommand or a key
  const char* caption;     // UTF-8, without its key
  RadioGroup group;        // None: not checkable
  int value;               // the group's setting this item stands for
  unsigned flags;          // CommandFlag
  CommandHandler handler;  // null: the frame handles it, or nobody does
  /// The keys that run it, in Qt's portable key text ("Ctrl+N", "F5"); null: none. The
  /// first is its key as the program names it: after a tab in the menu caption, in
  /// brackets in a tooltip; a key given only second is a key the program does not
  /// name. A key whose row has neither a menu item nor a handler is taken before the
  /// keypad and does nothing.
  const char* keys[2] = {};

  constexpr CommandRow WithKeys(const char* first, const char* second = nullptr) const {
    CommandRow row = *this;
    row.keys[0] = first;
    row.keys[1] = second;
    return row;
  }
};

/// Every command and separator, in menu order.
std::span<const CommandRow> CommandTable();
std::span<const MenuRow> MenuTable();

/// The row of a command id; null for an id the table does not know (and for 0).
const CommandRow* FindCommand(unsigned id);

/// The key the program names for a command (its first key); empty when it has none.
std::string KeyName(unsigned id);

/// The value an item stands for in its radio group; empty when `id` is not in `group`.
std::optional<int> RadioValueOf(RadioGroup group, unsigned id);
/// The item of `group` that stands for `value`; empty when no item does.
std::optional<unsigned> RadioItemOf(RadioGroup group, int value);
/// The items of `group`, in menu order.
std::vector<unsigned> RadioItems(RadioGroup group);
/// The setting of a radio group as the view holds it now.
int RadioGroupState(const CKanoraView& view, RadioGroup group);

/// The parts of the menu state that CKanoraView::UpdateCommandUI brings up to date.
constexpr unsigned CheckMarksOf(RadioGroup group) { return 1u << unsigned(group); }
inline constexpr unsigned kGreyedItems = 1u << 31;
inline constexpr unsigned kAllCommandUI = ~0u;
