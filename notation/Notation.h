#pragma once
// The phone notations: writing a performance as melody text and reading melody
// text back into a performance. No Qt: the converter and the fuzzers use it alone.
// Texts are raw CP932 bytes, judged one byte at a time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "notation/EventBuffer.h"
#include "notation/NoteEvent.h"

namespace notation {

/// Notation of the melody text (m_nPhoneType).
enum PhoneType : int { kDoremi = 0, kP206 = 1, kP207 = 2, kTSeries = 3 };

/// What a reader needs from the view besides the buffer.
struct ReaderSettings {
  int octave = 1;                // m_nOctave: 0 one octave down, 1 normal, 2 one up
  std::uint8_t velocity = 100;   // m_nVelocity: velocity of every note-on read
};

// --- shared tables and rules -------------------------------------------------------
std::uint8_t KeyToNote(std::uint8_t byte);   // "1".."8" -> 60..72; every other byte 0
const char* PhoneKeyTable(int pitchClass);   // "1", "11", "2", ... for pitch class 0..11
bool NeedsSeparator(std::uint8_t note, std::uint8_t nextNote);
/// The P206 unit: the shortest positive onset-to-onset distance from a note to the
/// next, 9999 when there is none. Distances of 0 and negative ones (ticks wrapped past 65535) are passed over,
/// so the unit is never 0.
int FindShortestInterval(const NoteEvent* events, int eventCount);

/// Index of the note or rest that follows the event at index i (-1: from the start):
/// the next event with a non-zero velocity, or the first event of a rest (kRestNote in
/// EventBuffer.h) that has a note after it. A rest follows only a note or the start:
/// the events of a rest, and of rests run together, count as one. -1 when there is none.
int NextNoteOrRest(const NoteEvent* events, int eventCount, int i);

// Writers measure a note from its tick to the tick of the next note, the next event
// with a non-zero velocity (4 for the last); a negative length (wrapped ticks) counts
// as 0. The Do-Re-Mi and P207 writers also write rests: there a note lasts to the next
// note or rest, and a rest to the next note. P206 and T series text hold a rest only as
// "0" steps of the note before, which is how they write its time. A null buffer or a
// count below 1 gives an empty text.

// --- writers: each returns the whole melody text for the events ---------------------
void AppendDoremiNote(std::string& text, std::uint8_t note, unsigned length);
void AppendP206Note(std::string& text, std::uint8_t note, unsigned length, unsigned unit);
void AppendP207Note(std::string& text, std::uint8_t note, unsigned length);
/// A rest of `length` ticks: "/" and its "-" marks; nothing below one mark.
void AppendDoremiRest(std::string& text, unsigned length);
/// A rest of `length` ticks: rest keys "0" with duration marks, ">" between them.
void AppendP207Rest(std::string& text, unsigned length);
void AppendTSeriesNote(std::string& text, std::uint8_t note, unsigned length, unsigned step);

std::string RenderDoremi(const NoteEvent* events, int eventCount);
std::string RenderP206(const NoteEvent* events, int eventCount);
std::string RenderP207(const NoteEvent* events, int eventCount);
std::string RenderTSeries(const NoteEvent* events, int eventCount);
/// T series text of events held at ticksPerSixteenth ticks per sixteenth: one step is an
/// eighth note, 2 ticks at 1 tick per sixteenth (the form above), 4 at 2.
std::string RenderTSeries(const NoteEvent* events, int eventCount, int ticksPerSixteenth);

// --- readers: empty the buffer, append the notes read through AppendEvent and return
// --- the ticks per sixteenth of the notation (the caller stores it) -----------------
// Note arithmetic is 8-bit; a note that comes to more than 127 is not stored (its time
// still passes), since playback would send that byte as a status byte.
int ParseDoremi(const std::string& text, std::size_t start, const EventBuffer& buffer,
                const ReaderSettings& settings);
int ParseP206(const std::string& text, std::size_t start, const EventBuffer& buffer,
              const ReaderSettings& settings);
int ParseP207(const std::string& text, std::size_t start, const EventBuffer& buffer,
              const ReaderSettings& settings);
int ParseTSeries(const std::string& text, std::size_t start, const EventBuffer& buffer,
                 const ReaderSettings& settings);

// --- dispatch on the phone type, through its row of the table in PhoneTypes.h ------
/// Writes the events, held at ticksPerSixteenth ticks per sixteenth, in the notation of
/// phoneType into songText. Returns false, and leaves songText as it was, for a phone
/// type that has no notation.
bool RenderSongText(int phoneType, const NoteEvent* events, int eventCount,
                    std::string& songText, int ticksPerSixteenth = 1);

/// Reads text (from position 0) with the reader of phoneType. Returns false and
/// changes nothing for a phone type that has no notation; otherwise sets
/// ticksPerSixteenth to the notation's resolution.
bool ParseSongText(int phoneType, const std::string& text, const EventBuffer& buffer,
                   const ReaderSettings& settings, int& ticksPerSixteenth);

}  // namespace notation
