#pragma once
// The one view of the program: it holds the melody (with its event buffer), the
// performance settings, the keypad table, the panel images and font and the button
// states, and handles keys, mouse, menu commands and tick messages. Its logic lives in
// the units it calls (the melody and its rules, notation, keypad table, MIDI port);
// this class is the glue: state, events and drawing.
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "view/CommandTable.h"
#include "view/KeyPositions.h"
#include "view/KeypadTable.h"
#include "melody/Melody.h"
#include "platform/MidiInApi.h"
#include "platform/MidiOutApi.h"
#include "sound/MidiPort.h"
#include "platform/MmTimer.h"
#include "view/PanelArtwork.h"
#include "view/RecentFileList.h"
#include "view/TransportState.h"
#include "view/ViewServices.h"
#include "platform/WindowMessage.h"

class MenuCommands;
class QHelpEvent;
class QTimer;
namespace formats {
struct SmfSong;
struct MelodyImportSettings;
}  // namespace formats
namespace notation {
struct ReaderSettings;
}
class QPainter;

/// The state of a transport button.
enum ButtonState : int { ButtonUp = 0, ButtonPressed = 1, ButtonHeld = 2 };

class CKanoraView : public QWidget {
  Q_OBJECT
 public:
  // Each group of members below names the file that defines it.

  // ---- CKanoraView.cpp: construction -------------------------------------------------
  explicit CKanoraView(const ViewServices& services, QWidget* parent = nullptr);
  ~CKanoraView() override;

  // ---- fields, in declaration order -----------------------------------------------
  /// The melody and its rules; its event count is the transport record's, which the
  /// tick handler plays from.
  Melody m_melody{&g_transport.eventCount};
  // The melody's fields under the view's names, for the code that works on them.
  std::string& m_strSongText = m_melody.m_strSongText;  // melody text, CP932 bytes
  std::string& m_strPathName = m_melody.m_strPathName;  // its file; empty: none
  std::uint8_t m_nVelocity = 100;
  int m_nKeyDisplay = 1;       // a KeyDisplayMode: 1 solfege, 0 phone digits, 2 PC keys
  int& m_nPhoneType = m_melody.m_nPhoneType;
  int m_nKeyStart = 0;
  int m_nOctave = 1;
  std::string& m_strSongTitle = m_melody.m_strSongTitle;  // CP932 bytes
  int& m_nTicksPerSixteenth = m_melody.m_nTicksPerSixteenth;
  int& m_bModified = m_melody.m_bModified;
  std::array<QImage, kPanelImageCount> m_bitmaps;  // panel images (memory DCs)
  int m_nPlayButton = ButtonHeld;
  int m_nStopButton = ButtonUp;
  int m_nRecordButton = ButtonUp;
  int m_nMetronomeButton = ButtonUp;
  QFont m_font;
  NoteEvent*& m_pEvents = m_melody.m_pEvents;
  KeypadTable m_keys{};
  bool m_keysBuilt = false;
  /// Settings of this platform, stored beside the ten: the maker's home page that
  /// ヘルプ › Vestrel HomePageへ opens, and the SoundFont of the built-in synth.
  std::string m_strHomePageUrl = "https://www.vestrel.example/";
  std::string m_strSoundFontPath;
  /// The store held the name of the MIDI output device when the settings were read.
  bool m_bDeviceNameStored = false;
  /// The MIDI input source chosen in the sound dialog, by the name its backend gives
  /// it; empty for none (なし). Stored beside the ten values.
  std::string m_strMidiInput;
  bool m_bMidiInputStored = false;

  /// The buffer as the notation and capture units take it.
  EventBuffer events() const { return m_melody.events(); }

  // ---- CKanoraView.cpp: keypad table and its commands --------------------------------
  void RefreshKeyLabels(int displayMode, int keyStart);
  /// Check operations: the group's check mark moves to the item of the view's setting,
  /// which the command that calls them has just set (`id` names that item).
  void CheckKeyDisplayMenu(unsigned id);
  void CheckKeyStartMenu(unsigned id);
  void CheckOctaveMenu(unsigned id);
  void OnViewDoremi();
  void OnViewTel();
  /// Labels the pads with the main-block keys that play them.
  void OnViewPc();
  void OnKeyStart(unsigned id);  // ID_KEY_DO .. ID_KEY_SI
  void OnOctave(unsigned id);    // ID_OCTAVE_MINUS1, ID_OCTAVE_0, ID_OCTAVE_PLUS1

  // ---- CKanoraView.cpp: the MIDI port (MidiPort does the work) -------------------------
  int OpenMidiOut();
  platform::MMRESULT SendShortMessage(std::uint8_t status, std::uint8_t data1,
                                      std::uint8_t data2);
  void CloseMidiOut();
  MidiPort& midiPort() { return *m_port; }

  // ---- CKanoraView.cpp: the window surface and its repainting --------------------------
  /// The window's surface: what the screen shows.
  const QImage& surface() const { return m_surface; }
  /// Repaints the surface now if it was invalidated (as a paint message would).
  void UpdateWindow();
  /// Invalidates the whole view (erase) or one rectangle (no erase): OnDraw runs at
  /// the next paint.
  void InvalidateRect(const ViewRect* rect, bool erase);

  // ---- CommandTable.cpp: routing commands and the menu's state -------------------------
  /// The frame's menu (the view's parent window's menu); check marks and greying go
  /// through it. Must be set before OnInitialUpdate.
  void SetMenuCommands(MenuCommands* commands) {
    m_commands = commands;
    UpdateRecentFileMenu();
  }
  MenuCommands* menuCommands() const { return m_commands; }
  /// Routes a menu or accelerator command to its handler in the command table.
  void OnCommand(unsigned id);
  /// Brings the menu up to date with the view: the greyed items (kGreyedItems) and the
  /// check marks of the radio groups (CheckMarksOf) named in `parts`, each derived from
  /// the command table, the view's settings and the transport flags. The check
  /// operations and the update handler each ask for their own part only, so a check
  /// mark moves only when its command ran and the greying never touches one.
  void UpdateCommandUI(unsigned parts = kAllCommandUI);

  // ---- KeyInput.cpp: key input, sounding and capture -----------------------------------
  /// nFlags as in WM_KEYDOWN: below 0x4000 for a first press, 0x4000 set on auto-repeat.
  void OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags);
  void OnKeyUp(unsigned nChar, unsigned nRepCnt, unsigned nFlags);
  /// Returns true when the key is a pad key (otherwise left to default processing).
  bool DispatchPadKey(unsigned vk, int down);
  void PlayPad(int down, int x, int y, int pad, std::uint8_t v);
  void PressClearPad(int down, int x, int y, std::uint8_t v);
  void AppendEvent(std::uint8_t status, std::uint8_t note, std::uint8_t velocity,
                   std::uint32_t tick);
  /// The left button on the pads plays them through the key path, as the pad's
  /// main-block key: a press on a pad is that key's press, the release or leaving the
  /// pad while the button is held its release. The button is held among the keys, so
  /// losing the focus ends its pad as it ends theirs.
  void PressPadAt(QPoint point);
  void TrackPadUnderMouse(QPoint point);
  void ReleaseMousePad();

  // ---- MidiInput.cpp: a MIDI keyboard plays the program ---------------------------------
  /// Start-up: opens the program's own input port and listens again to the source
  /// stored by name; one that is not there now leaves the input at none, quietly.
  void OpenMidiInput();
  /// The sound dialog's choice: listens to the named source (empty: none). One that
  /// cannot be listened to is reported, and the input is none.
  void ChooseMidiInput(const std::string& source);
  /// A message from the MIDI input, on the UI thread: a note-on sounds and is captured
  /// as a pad press is, a note-off (or a note-on of velocity 0) ends it; everything
  /// else (controllers, the sustain pedal, pitch bend) is ignored.
  void OnMidiIn(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
  /// Looks whether the source listened to is still there; one that went is reported
  /// once and the input becomes none.
  void CheckMidiInput();

  // ---- Transport.cpp: timer library, tick clock, tick handler, transport buttons -------
  /// Window creation: finds and loads KANORA.DLL and obtains the event buffer.
  /// Returns 0, or -1 when creation fails.
  int OnCreate();
  /// The first folder that holds KANORA.DLL: the program's own, the stored one, the
  /// current one; empty when none does.
  std::string FindTimerLibraryFolder() const;
  /// PrepareTicks, then LaunchTicks.
  void StartTicks(int ticksPerSixteenth);
  /// The first half of a start: stops a running clock (with all of StopTicks) and sets
  /// the counters and the period for the new one.
  void PrepareTicks(int ticksPerSixteenth);
  /// The second half: the commands are greyed and the panel is painted as it stands,
  /// then the timer starts, so that tick 0 falls due one period after that work.
  void LaunchTicks();
  void StopTicks();
  bool TickTimerRunning() const { return g_transport.timerId != 0; }
  /// The tick a key struck now is captured on: the tick left by the last handled tick
  /// message, less the ticks handled whose sound is not heard yet (the clock's
  /// lookahead), so that a key struck on a click heard lands on that click's tick.
  std::uint32_t HeardTick() const;
  /// The window procedure: the tick message is handled here.
  void WindowProc(unsigned message, platform::WPARAM wParam, platform::LPARAM lParam);
  void DrawCounter();
  void OnLButtonDown(unsigned nFlags, QPoint point);
  void OnLButtonUp(unsigned nFlags, QPoint point);
  /// F5 to F8 (ID_TRANSPORT_*): a click on record, stop, play or metronome.
  void OnTransportKey(unsigned id);

  // ---- SongText.cpp: the melody text and the performance -------------------------------
  /// The melody's rules, with a repaint of what they change.
  void RenderSongText();
  void ParseSongText(std::string text);
  /// How the notations' readers read a text: the view's octave and velocity.
  notation::ReaderSettings ReadingSettings() const;

  // ---- FileCommands.cpp: melody files and editing --------------------------------------
  int WriteSongFile(std::string path);
  int SplitSongFile();
  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  /// ﾌｧｲﾙ › &1 .. &4: opens that entry of the recent-file list as Open opens a file; an
  /// entry whose file is gone leaves the list.
  void OnFileMruFile(unsigned id);  // ID_FILE_MRU_FILE1 .. ID_FILE_MRU_FILE4
  /// Open once a file is chosen (also the file named on the command line): reads the
  /// melody file at `path`, the bytes of its name, and makes it current. A file that
  /// cannot be read or holds no melody is reported and changes nothing.
  void OpenMelodyFile(const std::string& path);
  /// Replaces the melody with one read from a MIDI or RTTTL file, in the current type,
  /// and takes the file's tempo through the tempo menu.
  void OnFileImport();
  /// Runs the tempo command nearest to a file's tempo; returns what the summary says
  /// when playback then differs from the file by more than 3 %, else nothing.
  QString TakeImportedTempo(double beatsPerMinute);
  /// Writes the performance as MIDI, RTTTL, WAV, FLAC or Ogg Vorbis, by the extension.
  void OnFileExport();
  void OnEditSong();

  // ---- SettingsMenus.cpp: phone type, tempo and volume; greying while running ----------
  /// 携帯機種 › a type: the type whose row of the phone-type table has this command.
  void OnPhoneType(unsigned id);  // ID_TYPE_*
  /// A phone type chosen from the menu: a change of the melody that undo can take back.
  void ChoosePhoneType(int phoneType);
  /// The phone-type command of one type, from its row of the phone-type table: sets
  /// the type (and the resolution where the row says so), renders the events in its
  /// notation and moves the check mark. A value that names no type does nothing.
  void RunPhoneTypeCommand(int phoneType);
  void OnTempo(unsigned id);   // ID_TEMPO_*
  void OnVolume(unsigned id);  // ID_VOLUME_*
  void CheckTempoMenu(unsigned id);
  void CheckVolumeMenu(unsigned id);
  void CheckPhoneTypeMenu(unsigned id);
  /// Enables the phone type, tempo and file commands only while the transport is idle.
  void OnUpdateWhenIdle();

  // ---- EditUndo.cpp: one level of undo of the melody -----------------------------------
  /// The melody as it stands now, with the main window's caption.
  MelodySnapshot SnapshotMelody();
  /// Keeps `before` as the one step that undo takes back.
  void RememberForUndo(MelodySnapshot before) { m_undo.Record(std::move(before)); }
  bool CanUndo() const { return m_undo.CanUndo(); }
  /// The melody file `path` now holds `content`, as it was just written or read: a
  /// melody undo puts back is changed when it differs from its file.
  void RememberFileContent(const std::string& path, std::string content);
  /// Ctrl+Z: puts back the melody of before the last change and keeps the melody it
  /// replaces as the step, so that a second undo brings the change back. Nothing to
  /// undo: nothing happens.
  void OnEditUndo();

  // ---- SoundSetup.cpp: the sound source and instrument dialog --------------------------
  void OnSoundSetup();

  // ---- ImportVoice.cpp: the voice of a MIDI file that Import reads ---------------------
  /// The voice the import reads, into the settings: with more than one candidate the
  /// user chooses in the voice dialog, the best one preselected; one is taken at once.
  /// False when the user cancels.
  bool ChooseImportVoice(const formats::SmfSong& song, formats::MelodyImportSettings& settings);

  // ---- Shell.cpp: help pages and home page ---------------------------------------------
  void OnHelpContents();
  void OnHelpHomePage();
  /// Hands a page to the browser; when none shows it, now or a moment later, a message
  /// names `what` and its file or address `where`.
  void OpenPage(const QString& what, const QString& where);

  // ---- RecentFiles.cpp: the recent-file list of the file menu -------------------------
  /// Puts a melody file opened or saved (a path as m_strPathName holds one) at the top
  /// of the list and of the file menu.
  void AddToRecentFileList(const std::string& path);
  /// Shows the list in the file menu.
  void UpdateRecentFileMenu();
  const RecentFileList& recentFiles() const { return m_recentFiles; }
  /// Reads the list from its own group of the settings store, beside the ten values.
  void LoadRecentFileList();
  /// Writes the list back when it changed since it was read; 1 when that failed.
  int WriteRecentFileList();

  // ---- Drawing.cpp: preparing and painting the panel -----------------------------------
  void OnInitialUpdate();
  void OnDraw(QPainter& dc);

  // ---- Persistence.cpp: settings and shut-down -----------------------------------------
  int LoadSettings();
  int WriteSetting(const char* valueName, const std::string& text);
  /// Writes several values through one opening of the key (the program's, or `subKey`
  /// below it); 1 when any of them failed.
  struct NamedSetting {
    const char* name;
    std::string text;
  };
  int WriteSettings(const std::vector<NamedSetting>& values, const char* subKey = nullptr);
  void ApplyStoredSettings();
  /// The window is asked to close: a running transport stops (a recording is rendered)
  /// and a changed melody is asked about. False when the window must stay: the user
  /// chose to save and the melody was not saved (a cancelled dialog, a declined
  /// overwrite, a failed write). Nothing has been torn down by then.
  bool CanCloseFrame();
  /// The window goes: the MIDI port, the timer library and the event buffer are given
  /// back and the settings stored.
  void OnDestroy();

 protected:
  // ---- CKanoraView.cpp: Qt events, handed to the handlers above ------------------------
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  // ---- CKanoraView.cpp -----------------------------------------------------------------
  void EnsureSurface();
  void InvalidateButton(const ViewRect& rect) { InvalidateRect(&rect, false); }
  void SetFrameTitle(const QString& title);
  /// Shows the tooltip of the spot a help event asks about, or none.
  void ShowPanelTip(QHelpEvent& e);

  // ---- KeyInput.cpp --------------------------------------------------------------------
  /// Draws a pad pressed or released straight onto the window surface, so that the
  /// press shows before the next paint; its area is shown at the next paint.
  void DrawPad(int down, int x, int y, PanelImage downImage, PanelImage upImage,
               const char* labelCp932);
  /// While recording, a press of `note` goes into the event buffer: a note-on at an
  /// even tick from the recording's first press and its note-off a tick later.
  void CaptureNote(std::uint8_t note);

  // ---- MidiInput.cpp -------------------------------------------------------------------
  /// The pad a MIDI note is played on at the current layout and octave, and whether it
  /// takes the sharp; -1 when no pad plays it.
  int PadOfMidiNote(std::uint8_t note, bool& sharp) const;
  /// Draws the pad of a note held or let go from the MIDI input.
  void DrawMidiNotePad(std::uint8_t note);
  /// Watches the source listened to while there is one.
  void WatchMidiInput();
  /// Ends every note a MIDI source holds down, as its note-offs would.
  void ReleaseMidiNotes();

  // ---- Drawing.cpp ---------------------------------------------------------------------
  /// A pad's label (or Clear's) on the pad whose corner is given, in the look of the
  /// current label mode.
  void DrawPadLabel(QPainter& dc, ViewPoint corner, const QString& text, bool sunken);

  // ---- Transport.cpp -------------------------------------------------------------------
  void DrawCounterOn(QPainter& dc);
  /// A press and a release in the middle of a button, through the mouse's handlers.
  void ClickTransportButton(const ViewRect& button);

  // ---- EditUndo.cpp --------------------------------------------------------------------
  QString FrameTitle() const;

  // ---- the view's own state on this platform -------------------------------------------
  /// The pad keys that are down, by their place on the keyboard.
  HeldKeys m_heldKeys;
  ViewServices m_services;
  RecentFileList m_recentFiles;
  bool m_recentFilesChanged = false;  // since they were read: written back at exit
  std::unique_ptr<MidiPort> m_port;
  /// The notes the MIDI input holds down now.
  std::bitset<128> m_midiNotesHeld;
  QTimer* m_midiInputWatch = nullptr;
  MenuCommands* m_commands = nullptr;
  /// The step undo takes back, and the melody of before the recording under way, which
  /// becomes that step when the recording ends.
  MelodyUndo m_undo;
  KnownFiles m_knownFiles;
  std::optional<MelodySnapshot> m_beforeRecording;
  QImage m_surface;
  QRegion m_dirtyRegion;
  bool m_surfaceDirty = true;
  bool m_destroyed = false;
  bool m_askingToClose = false;  // the close question is up: another close waits for it
};

// ---- KeyInput.cpp: from Qt key events to virtual keys ----------------------------------

/// Virtual-key code of a Qt key (0 for keys the program does not know).
unsigned VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

/// A key of a key event: `key` names it while it is down (its place on the keyboard
/// where the platform tells it), `virtualKey` is the virtual key it plays (0: none).
struct KeyIdentity {
  std::uint32_t key;
  unsigned virtualKey;
};
KeyIdentity IdentifyKey(const QKeyEvent& e);
