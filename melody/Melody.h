#pragma once
// The melody: its text, title, file, phone type, resolution, changed flag and events,
// and the rules that keep them together (a type chosen renders the events in its
// notation, an edited text is read back into events, a melody file's content is taken
// apart and made, an undo step is taken and put back). The program's view holds one and
// adds what the screen needs; kanora-convert holds one of its own. No Qt.
#include <string>

#include "melody/MelodyUndo.h"
#include "notation/EventBuffer.h"
#include "notation/NoteEvent.h"

namespace notation {
struct ReaderSettings;
}

class Melody {
 public:
  /// `eventCount` is where the number of events is kept: the view keeps it in the
  /// transport record, which the tick handler plays from. None: the melody keeps its own.
  explicit Melody(int* eventCount = nullptr);
  /// Gives the event buffer back.
  ~Melody();
  Melody(const Melody&) = delete;
  Melody& operator=(const Melody&) = delete;

  // The fields. The view's members of the same names refer to these.
  std::string m_strSongText;   // melody text, CP932 bytes
  std::string m_strSongTitle;  // CP932 bytes
  std::string m_strPathName;   // full path of its melody file; empty: none
  int m_nPhoneType = 0;
  int m_nTicksPerSixteenth = 1;
  int m_bModified = 0;
  /// Room for kEventCapacity events, taken with std::calloc and given back with
  /// std::free; null while there is none, and then no event is ever stored.
  NoteEvent* m_pEvents = nullptr;

  /// Takes room for kEventCapacity events, unless the melody has it; false when the
  /// memory could not be had.
  bool ObtainEvents();
  /// Gives the room back; the melody holds no events after it.
  void ReleaseEvents();
  /// The buffer as the notation, capture and import units take it.
  EventBuffer events() const { return EventBuffer{m_pEvents, m_pEventCount}; }
  /// The number of events held: 0 without a buffer.
  int EventCount() const { return events().size(); }

  /// The phone-type command: sets the type and, where the type's row says so, the
  /// resolution, then writes the events in the type's notation. A value that names no
  /// type changes nothing and gives false.
  bool SetPhoneType(int phoneType);
  /// Writes the events as text in the current type's notation; false (text kept) when
  /// the type names no notation.
  bool RenderSongText();
  /// Reads `text` with the current type's reader into the events and the resolution;
  /// the text, title and changed flag stay as they are.
  void ParseSongText(std::string text, const notation::ReaderSettings& settings);
  /// OK in the song edit dialog: the text and title are taken, the text read into the
  /// events (an empty text empties them), and the melody is changed.
  void TakeEdit(std::string text, std::string title, const notation::ReaderSettings& settings);
  /// Takes `count` events at `ticksPerSixteenth` from another reader (an import), as
  /// many as the buffer holds; text, title and flags stay as they are.
  void TakeEvents(const NoteEvent* events, int count, int ticksPerSixteenth);
  /// New: no text, title, file or events, and nothing to save.
  void Clear();

  /// Loads a melody file's content: with a type line, the title, the type, the text
  /// and the events read from it with the type's reader (and its resolution) replace
  /// the melody's, and true. Without one the content is no melody: nothing changes.
  /// The file and the changed flag are the caller's.
  bool LoadContent(const std::string& content, const notation::ReaderSettings& settings);
  /// What a save writes: title line, type line, text.
  std::string SaveContent() const;
  /// Whether a file saved now could be opened again: Open reads only so far.
  bool SaveContentReadable() const;
  /// The melody was written whole to its file.
  void MarkSaved() { m_bModified = 0; }

  /// The melody as it stands, with the caption that names it.
  MelodySnapshot Snapshot(std::string caption);
  /// Puts a snapshot back, changed exactly when it differs from what its file held as
  /// last written or read (`files`); a melody without a known file keeps its flag.
  void Restore(const MelodySnapshot& snapshot, const KnownFiles& files);
  /// The fields by reference, as a snapshot is taken from and put back into.
  MelodyFields Fields();

 private:
  int m_nOwnEventCount = 0;
  int* m_pEventCount;
};
