#pragma once
// One level of undo of the melody: a copy of everything a change to the melody
// replaces (text, title, events, resolution, phone type, the changed flag, and the file
// the melody belongs to with the caption that names it), kept from before the last
// change. No Qt: the view hands over its fields and repaints what depends on them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "notation/EventBuffer.h"
#include "notation/NoteEvent.h"

/// The view's melody fields, by reference, as a snapshot is taken from and put back into.
struct MelodyFields {
  std::string& text;
  std::string& title;
  EventBuffer events;
  int& ticksPerSixteenth;
  int& phoneType;
  int& modified;
  std::string& pathName;
};

/// The melody as it stood at one moment.
struct MelodySnapshot {
  std::string text;
  std::string title;
  std::vector<NoteEvent> events;  // the valid events only
  int ticksPerSixteenth = 1;
  int phoneType = 0;
  int modified = 0;
  std::string pathName;
  std::string caption;  // the main window's caption, UTF-8
};

/// A copy of the fields; `caption` is the main window's caption of the moment.
MelodySnapshot TakeMelodySnapshot(const MelodyFields& fields, std::string caption);
/// Puts a snapshot back into the fields. Events beyond the buffer's room (a snapshot
/// taken of a larger buffer) are dropped; a missing buffer keeps its count at 0.
void RestoreMelodySnapshot(const MelodySnapshot& snapshot, MelodyFields& fields);

/// What the program last wrote to or read from melody files, as the content a save of
/// the melody would write, so that a melody undo puts back can be told apart from its
/// file. Only the files undo can still reach are kept.
class KnownFiles {
 public:
  /// `path` now holds `content`; of the other files only `alsoKeep` stays known.
  void Remember(const std::string& path, std::string content, const std::string& alsoKeep);
  /// Whether `path` holds `content`; nothing when the program has not read or written it.
  std::optional<bool> Holds(const std::string& path, const std::string& content) const;

 private:
  std::map<std::string, std::string> m_contents;
};

/// The changed flag of a melody undo has put back: whether it differs from what its
/// file held when last written or read. A melody without a file, or whose file the
/// program has not read or written, keeps the flag it was taken with.
int ModifiedAgainstFile(const MelodySnapshot& melody, const KnownFiles& files);

/// The one step that can be undone: the melody as it was before the last change.
/// Undoing swaps it with the melody of the moment, so that a second undo brings the
/// change back.
class MelodyUndo {
 public:
  /// Keeps `before` as the step to undo, in place of any older one.
  void Record(MelodySnapshot before) { m_step = std::move(before); }
  bool CanUndo() const { return m_step.has_value(); }
  /// The file of the step, empty when there is none.
  std::string StepPath() const { return m_step ? m_step->pathName : std::string(); }
  /// Hands out the step and keeps `now` in its place; empty when there is none (and
  /// then `now` is not kept either).
  std::optional<MelodySnapshot> Swap(MelodySnapshot now);

 private:
  std::optional<MelodySnapshot> m_step;
};
