#include "melody/Melody.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "files/SongFile.h"
#include "notation/Notation.h"
#include "notation/PhoneTypes.h"

Melody::Melody(int* eventCount) : m_pEventCount(eventCount ? eventCount : &m_nOwnEventCount) {}

Melody::~Melody() { std::free(m_pEvents); }

bool Melody::ObtainEvents() {
  if (!m_pEvents) m_pEvents = static_cast<NoteEvent*>(std::calloc(kEventCapacity, sizeof(NoteEvent)));
  return m_pEvents != nullptr;
}

void Melody::ReleaseEvents() {
  std::free(m_pEvents);
  m_pEvents = nullptr;
}

bool Melody::SetPhoneType(int phoneType) {
  const notation::PhoneTypeInfo* row = notation::FindPhoneType(phoneType);
  if (!row) return false;
  m_nPhoneType = phoneType;
  if (row->ticksPerSixteenth) m_nTicksPerSixteenth = *row->ticksPerSixteenth;
  return RenderSongText();
}

bool Melody::RenderSongText() {
  return notation::RenderSongText(m_nPhoneType, m_pEvents, EventCount(), m_strSongText,
                                  m_nTicksPerSixteenth);
}

void Melody::ParseSongText(std::string text, const notation::ReaderSettings& settings) {
  notation::ParseSongText(m_nPhoneType, text, events(), settings, m_nTicksPerSixteenth);
}

void Melody::TakeEdit(std::string text, std::string title,
                      const notation::ReaderSettings& settings) {
  m_strSongText = std::move(text);
  m_strSongTitle = std::move(title);
  // An emptied text empties the melody: nothing is left to play, export or save.
  if (m_strSongText.empty())
    events().clear();
  else
    ParseSongText(m_strSongText, settings);
  m_bModified = 1;
}

void Melody::TakeEvents(const NoteEvent* events, int count, int ticksPerSixteenth) {
  const EventBuffer buffer = this->events();
  buffer.clear();
  if (buffer.events && buffer.count) {
    const int kept = std::clamp(count, 0, kEventCapacity);
    std::copy_n(events, kept, buffer.events);
    *buffer.count = kept;
  }
  m_nTicksPerSixteenth = ticksPerSixteenth;
}

void Melody::Clear() {
  m_strSongText.clear();
  m_strPathName.clear();
  m_strSongTitle.clear();
  events().clear();
  m_bModified = 0;
}

bool Melody::LoadContent(const std::string& content, const notation::ReaderSettings& settings) {
  songfile::LoadedMelody loaded = songfile::LoadSongFileContent(content, events(), settings);
  if (!loaded.found) return false;
  m_strSongTitle = std::move(loaded.title);
  // What the phone-type command leaves, with the file's text and the resolution its
  // reader set in place of what the command renders and sets.
  m_nPhoneType = loaded.phoneType;
  m_strSongText = std::move(loaded.songText);
  m_nTicksPerSixteenth = loaded.ticksPerSixteenth;
  return true;
}

std::string Melody::SaveContent() const {
  return songfile::SongFileContent(m_strSongTitle, m_nPhoneType, m_strSongText);
}

bool Melody::SaveContentReadable() const {
  return songfile::TypeLineWithinReadLimit(m_strSongTitle, m_nPhoneType);
}

MelodyFields Melody::Fields() {
  return {m_strSongText, m_strSongTitle, events(),   m_nTicksPerSixteenth,
          m_nPhoneType,  m_bModified,    m_strPathName};
}

MelodySnapshot Melody::Snapshot(std::string caption) {
  return TakeMelodySnapshot(Fields(), std::move(caption));
}

void Melody::Restore(const MelodySnapshot& snapshot, const KnownFiles& files) {
  MelodyFields fields = Fields();
  RestoreMelodySnapshot(snapshot, fields);
  // A save or an open since the snapshot was taken may have changed what its file
  // holds: the melody is changed exactly when it differs from that.
  m_bModified = ModifiedAgainstFile(snapshot, files);
}
