#include "view/CommandTable.h"

#include <type_traits>
#include <vector>

#include "notation/PhoneTypes.h"
#include "view/CKanoraView.h"
#include "view/CommandIds.h"
#include "view/MenuCommands.h"

namespace {

// A handler of the view, with or without the command id.
template <auto Member>
void Run(CKanoraView& view, unsigned id) {
  if constexpr (std::is_invocable_v<decltype(Member), CKanoraView&, unsigned>)
    (view.*Member)(id);
  else
    (view.*Member)();
}

constexpr unsigned kGreyed = kGreyedWhileRunning;

constexpr CommandRow Item(unsigned id, MenuId menu, const char* caption, CommandHandler handler,
                          unsigned flags = 0) {
  return {id, menu, caption, RadioGroup::None, 0, flags, handler};
}

constexpr CommandRow Radio(unsigned id, MenuId menu, const char* caption, RadioGroup group,
                           int value, CommandHandler handler, unsigned flags = 0) {
  return {id, menu, caption, group, value, flags, handler};
}

constexpr CommandRow Separator(MenuId menu) {
  return {0, menu, nullptr, RadioGroup::None, 0, 0, nullptr};
}

// Where the phone types' items stand: one radio item per row of the phone-type table,
// in the order of the type numbers, each with `flags`. Never seen outside this file.
constexpr unsigned kPhoneTypeItems = 1u << 31;
constexpr CommandRow PhoneTypeItems(MenuId menu, unsigned flags) {
  return {0, menu, nullptr, RadioGroup::PhoneType, 0, flags | kPhoneTypeItems, nullptr};
}

constexpr MenuRow kMenus[] = {
    {MenuId::File, MenuId::None, "ﾌｧｲﾙ(&F)"},
    {MenuId::Settings, MenuId::None, "設定"},
    {MenuId::PhoneType, MenuId::Settings, "携帯機種"},
    {MenuId::KeyDisplay, MenuId::Settings, "キー表示"},
    {MenuId::KeyStart, MenuId::Settings, "キー配列"},
    {MenuId::Octave, MenuId::Settings, "オクターブ"},
    {MenuId::Tempo, MenuId::Settings, "テンポ"},
    {MenuId::Volume, MenuId::Settings, "音量"},
    {MenuId::Help, MenuId::None, "ﾍﾙﾌﾟ(&H)"},
};

using enum MenuId;
constexpr RadioGroup kDisplay = RadioGroup::KeyDisplay,
                     kKey = RadioGroup::KeyStart, kOct = RadioGroup::Octave,
                     kTempo = RadioGroup::Tempo, kVolume = RadioGroup::Volume;

// In menu order: a menu appears where its first row stands among its parent's rows.
constexpr CommandRow kCommands[] = {
    Item(ID_FILE_NEW, File, "新規作成(&N)", Run<&CKanoraView::OnFileNew>, kGreyed).WithKeys("Ctrl+N"),
    Item(ID_FILE_OPEN, File, "開く(&O)...", Run<&CKanoraView::OnFileOpen>, kGreyed).WithKeys("Ctrl+O"),
    Separator(File),
    Item(ID_FILE_SAVE, File, "上書き保存(&S)", Run<&CKanoraView::OnFileSave>, kGreyed).WithKeys("Ctrl+S"),
    Item(ID_FILE_SAVE_AS, File, "名前を付けて保存(&A)...", Run<&CKanoraView::OnFileSaveAs>, kGreyed),
    Separator(File),
    Item(ID_FILE_IMPORT, File, "インポート(&I)...", Run<&CKanoraView::OnFileImport>, kGreyed),
    Item(ID_FILE_EXPORT, File, "エクスポート(&E)...", Run<&CKanoraView::OnFileExport>, kGreyed),
    Separator(File),
    // The recent files, numbered; MenuCommands shows those the list holds, with a
    // separator after them.
    Item(ID_FILE_MRU_FILE1, File, nullptr, Run<&CKanoraView::OnFileMruFile>, kGreyed | kRecentFileSlot),
    Item(ID_FILE_MRU_FILE2, File, nullptr, Run<&CKanoraView::OnFileMruFile>, kGreyed | kRecentFileSlot),
    Item(ID_FILE_MRU_FILE3, File, nullptr, Run<&CKanoraView::OnFileMruFile>, kGreyed | kRecentFileSlot),
    Item(ID_FILE_MRU_FILE4, File, nullptr, Run<&CKanoraView::OnFileMruFile>, kGreyed | kRecentFileSlot),
    Item(ID_APP_EXIT, File, "終了(&X)", nullptr),  // the frame closes itself

    PhoneTypeItems(PhoneType, kGreyed),
    Separator(Settings),
    Radio(ID_VIEW_DOREMI, KeyDisplay, "ドレミ表示", kDisplay, 1, Run<&CKanoraView::OnViewDoremi>,
          kCheckedAtStart),
    Radio(ID_VIEW_TEL, KeyDisplay, "ＴＥＬ表示", kDisplay, 0, Run<&CKanoraView::OnViewTel>),
    Radio(ID_VIEW_PC, KeyDisplay, "ＰＣキー表示", kDisplay, 2, Run<&CKanoraView::OnViewPc>),
    Radio(ID_KEY_DO, KeyStart, "ド", kKey, 0, Run<&CKanoraView::OnKeyStart>),
    Radio(ID_KEY_RE, KeyStart, "レ", kKey, 1, Run<&CKanoraView::OnKeyStart>),
    Radio(ID_KEY_MI, KeyStart, "ミ", kKey, 2, Run<&CKanoraView::OnKeyStart>),
    Radio(ID_KEY_FA, KeyStart, "ファ", kKey, 3, Run<&CKanoraView::OnKeyStart>),
    Radio(ID_KEY_SO, KeyStart, "ソ", kKey, 4, Run<&CKanoraView::OnKeyStart>),
    Radio(ID_KEY_RA, KeyStart, "ラ", kKey, 5, Run<&CKanoraView::OnKeyStart>),
    Radio(ID_KEY_SI, KeyStart, "シ", kKey, 6, Run<&CKanoraView::OnKeyStart>),
    Radio(ID_OCTAVE_MINUS1, Octave, "-1", kOct, 0, Run<&CKanoraView::OnOctave>),
    Radio(ID_OCTAVE_0, Octave, "0", kOct, 1, Run<&CKanoraView::OnOctave>),
    Radio(ID_OCTAVE_PLUS1, Octave, "+1", kOct, 2, Run<&CKanoraView::OnOctave>),
    Separator(Settings),
    // The tempo items with the tempo each sets; the item "60" sets 65, and melody files
    // and settings rely on that value.
    Radio(ID_TEMPO_60, Tempo, "60", kTempo, 65, Run<&CKanoraView::OnTempo>, kGreyed),
    Radio(ID_TEMPO_75, Tempo, "75", kTempo, 75, Run<&CKanoraView::OnTempo>, kGreyed),
    Radio(ID_TEMPO_100, Tempo, "100", kTempo, 100, Run<&CKanoraView::OnTempo>, kGreyed),
    Radio(ID_TEMPO_120, Tempo, "120", kTempo, 120, Run<&CKanoraView::OnTempo>, kGreyed),
    Radio(ID_TEMPO_125, Tempo, "125", kTempo, 125, Run<&CKanoraView::OnTempo>, kGreyed),
    Radio(ID_TEMPO_150, Tempo, "150", kTempo, 150, Run<&CKanoraView::OnTempo>, kGreyed),
    Radio(ID_TEMPO_200, Tempo, "200", kTempo, 200, Run<&CKanoraView::OnTempo>, kGreyed),
    Radio(ID_VOLUME_80, Volume, "80", kVolume, 80, Run<&CKanoraView::OnVolume>),
    Radio(ID_VOLUME_100, Volume, "100", kVolume, 100, Run<&CKanoraView::OnVolume>),
    Radio(ID_VOLUME_127, Volume, "127", kVolume, 127, Run<&CKanoraView::OnVolume>),
    Separator(Settings),
    Item(ID_SOUND_SETUP, Settings, "音源＆楽器", Run<&CKanoraView::OnSoundSetup>),

    // F1 opens the help without being named in the caption, which stays as it is.
    Item(ID_HELP_CONTENTS, Help, "ヘルプ", Run<&CKanoraView::OnHelpContents>).WithKeys(nullptr, "F1"),
    Separator(Help),
    Item(ID_APP_ABOUT, Help, "ﾊﾞｰｼﾞｮﾝ情報.", nullptr),  // the frame shows the about box
    Separator(Help),
    Item(ID_HELP_HOMEPAGE, Help, "Vestrel HomePageへ", Run<&CKanoraView::OnHelpHomePage>),

    // The click on the melody text runs it; it has no menu item.
    Item(ID_EDIT_SONG, MenuId::None, nullptr, Run<&CKanoraView::OnEditSong>),
    // Keys without a menu item: F5 to F8 click the transport buttons; Ctrl+Z undoes the
    // last change to the melody, and like the file commands waits for the transport.
    Item(ID_TRANSPORT_RECORD, MenuId::None, nullptr, Run<&CKanoraView::OnTransportKey>).WithKeys("F5"),
    Item(ID_TRANSPORT_STOP, MenuId::None, nullptr, Run<&CKanoraView::OnTransportKey>).WithKeys("F6"),
    Item(ID_TRANSPORT_PLAY, MenuId::None, nullptr, Run<&CKanoraView::OnTransportKey>).WithKeys("F7"),
    Item(ID_TRANSPORT_METRONOME, MenuId::None, nullptr, Run<&CKanoraView::OnTransportKey>).WithKeys("F8"),
    Item(ID_EDIT_UNDO, MenuId::None, nullptr, Run<&CKanoraView::OnEditUndo>, kGreyed)
        .WithKeys("Ctrl+Z", "Alt+Backspace"),
    // The edit and pane keys without a command: taken here, they never reach the keypad.
    Item(ID_EDIT_CUT, MenuId::None, nullptr, nullptr).WithKeys("Ctrl+X", "Shift+Del"),
    Item(ID_EDIT_COPY, MenuId::None, nullptr, nullptr).WithKeys("Ctrl+C", "Ctrl+Ins"),
    Item(ID_EDIT_PASTE, MenuId::None, nullptr, nullptr).WithKeys("Ctrl+V", "Shift+Ins"),
    Item(ID_PREV_PANE, MenuId::None, nullptr, nullptr).WithKeys("Shift+F6"),
};

std::vector<CommandRow> ExpandedRows() {
  std::vector<CommandRow> rows;
  for (const CommandRow& row : kCommands) {
    if (!(row.flags & kPhoneTypeItems)) {
      rows.push_back(row);
      continue;
    }
    for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
      const notation::PhoneTypeInfo* t = notation::FindPhoneType(type);
      if (!t) continue;
      if (t->separatorAbove && type > 0) rows.push_back(Separator(row.menu));
      rows.push_back(Radio(t->command, row.menu, t->menuCaption, row.group, type,
                           Run<&CKanoraView::OnPhoneType>, row.flags & ~kPhoneTypeItems));
    }
  }
  return rows;
}

}  // namespace

std::span<const CommandRow> CommandTable() {
  static const std::vector<CommandRow> rows = ExpandedRows();
  return rows;
}

std::span<const MenuRow> MenuTable() { return kMenus; }

const CommandRow* FindCommand(unsigned id) {
  if (id == 0) return nullptr;
  for (const CommandRow& row : CommandTable())
    if (row.id == id) return &row;
  return nullptr;
}

std::string KeyName(unsigned id) {
  const CommandRow* row = FindCommand(id);
  return row && row->keys[0] ? row->keys[0] : "";
}

std::optional<int> RadioValueOf(RadioGroup group, unsigned id) {
  const CommandRow* row = FindCommand(id);
  if (!row || group == RadioGroup::None || row->group != group) return std::nullopt;
  return row->value;
}

std::optional<unsigned> RadioItemOf(RadioGroup group, int value) {
  if (group == RadioGroup::None) return std::nullopt;
  for (const CommandRow& row : CommandTable())
    if (row.group == group && row.value == value) return row.id;
  return std::nullopt;
}

std::vector<unsigned> RadioItems(RadioGroup group) {
  std::vector<unsigned> items;
  if (group == RadioGroup::None) return items;
  for (const CommandRow& row : CommandTable())
    if (row.group == group && row.id != 0) items.push_back(row.id);
  return items;
}

int RadioGroupState(const CKanoraView& view, RadioGroup group) {
  switch (group) {
    case RadioGroup::PhoneType: return view.m_nPhoneType;
    case RadioGroup::KeyDisplay: return view.m_nKeyDisplay;
    case RadioGroup::KeyStart: return view.m_nKeyStart;
    case RadioGroup::Octave: return view.m_nOctave;
    case RadioGroup::Tempo: return g_transport.tempo;
    case RadioGroup::Volume: return view.m_nVelocity;
    case RadioGroup::None: break;
  }
  return 0;
}

void CKanoraView::OnCommand(unsigned id) {
  const CommandRow* row = FindCommand(id);
  if (row && row->handler) row->handler(*this, id);
}

void CKanoraView::UpdateCommandUI(unsigned parts) {
  if (!m_commands) return;
  // In the manner of a form's one stabilizing function: every greyed item and every check
  // mark in `parts` follows from the transport flags and the view's settings.
  const bool idle = !g_transport.recording && !g_transport.playing && !g_transport.metronome;
  for (const CommandRow& row : CommandTable()) {
    if (row.id == 0) continue;
    if (parts & kGreyedItems)
      m_commands->EnableMenuItem(row.id, idle || !(row.flags & kGreyedWhileRunning));
    if (row.group != RadioGroup::None && (parts & CheckMarksOf(row.group)))
      m_commands->CheckMenuItem(row.id, RadioGroupState(*this, row.group) == row.value);
  }
}
