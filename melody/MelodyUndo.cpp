/*
 * Copies the melody's fields into a snapshot and back, holds the single undo step, and remembers
 * file contents so that a restored melody's changed flag can be judged against its file. A
 * snapshot keeps only the valid events. Restoring clears the buffer before copying in as many
 * events as fit. ModifiedAgainstFile renders the snapshot as a save would and compares the result
 * with what KnownFiles holds for its path.
 */
#include "melody/MelodyUndo.h"

#include <algorithm>
#include <utility>

#include "files/SongFile.h"

MelodySnapshot TakeMelodySnapshot(const MelodyFields& fields, std::string caption) {
  MelodySnapshot s;
  s.text = fields.text;
  s.title = fields.title;
  const int count = fields.events.size();
  // An empty or missing buffer leaves the vector empty, so the null events pointer is never read.
  if (count > 0) s.events.assign(fields.events.events, fields.events.events + count);
  s.ticksPerSixteenth = fields.ticksPerSixteenth;
  s.phoneType = fields.phoneType;
  s.modified = fields.modified;
  s.pathName = fields.pathName;
  s.caption = std::move(caption);
  return s;
}

void RestoreMelodySnapshot(const MelodySnapshot& snapshot, MelodyFields& fields) {
  fields.text = snapshot.text;
  fields.title = snapshot.title;
  fields.events.clear();
  if (fields.events.events) {
    const int count = std::min<int>(int(snapshot.events.size()), kEventCapacity);
    std::copy_n(snapshot.events.begin(), count, fields.events.events);
    if (fields.events.count) *fields.events.count = count;
  }
  fields.ticksPerSixteenth = snapshot.ticksPerSixteenth;
  fields.phoneType = snapshot.phoneType;
  fields.modified = snapshot.modified;
  fields.pathName = snapshot.pathName;
}

std::optional<MelodySnapshot> MelodyUndo::Swap(MelodySnapshot now) {
  if (!m_step) return std::nullopt;
  // Hands back the old step and stores `now`, so a second Swap redoes the change.
  return std::exchange(m_step, std::move(now));
}

void KnownFiles::Remember(const std::string& path, std::string content,
                          const std::string& alsoKeep) {
  // Only `path` and `alsoKeep` survive, so the map never holds more than two files.
  std::erase_if(m_contents, [&](const auto& entry) {
    return entry.first != path && entry.first != alsoKeep;
  });
  m_contents[path] = std::move(content);
}

std::optional<bool> KnownFiles::Holds(const std::string& path, const std::string& content) const {
  const auto it = m_contents.find(path);
  if (it == m_contents.end()) return std::nullopt;
  return it->second == content;
}

int ModifiedAgainstFile(const MelodySnapshot& melody, const KnownFiles& files) {
  if (melody.pathName.empty()) return melody.modified;
  const std::optional<bool> same = files.Holds(
      melody.pathName, songfile::SongFileContent(melody.title, melody.phoneType, melody.text));
  // Same content gives 0 and differing content gives 1; a path never read or written keeps the
  // snapshot's flag.
  return same ? int(!*same) : melody.modified;
}
