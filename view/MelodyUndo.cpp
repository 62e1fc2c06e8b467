/*
 * Copies a melody's fields into a snapshot and back, and keeps one snapshot that Swap trades for
 * the current state.
 */
#include "view/MelodyUndo.h"

#include <algorithm>
#include <utility>

MelodySnapshot TakeMelodySnapshot(const MelodyFields& fields, std::string caption) {
  MelodySnapshot s;
  s.text = fields.text;
  s.title = fields.title;
  const int count = fields.events.size();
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
    // Only the first kEventCapacity events fit in the buffer; any more in the snapshot are
    // dropped, and the count written below matches what was copied.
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
  // With nothing stored, `now` is discarded and nothing is returned; otherwise `now` is kept and
  // the earlier snapshot is handed back.
  if (!m_step) return std::nullopt;
  return std::exchange(m_step, std::move(now));
}
