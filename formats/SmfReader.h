#pragma once
// Reading Standard MIDI Files (format 0 and 1) into the notes they play. No Qt.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

/// One note of the file, in the file's own ticks.
struct SmfNote {
  int track = 0;          // 1-based, as MIDI editors count
  int channel = 0;        // 1-16
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;   // a note never ended runs to the end of its track
};

/// A program change: the General MIDI instrument a channel plays from its tick on.
struct SmfProgram {
  int track = 0;          // 1-based
  int channel = 0;        // 1-16
  std::int64_t tick = 0;
  std::uint8_t program = 0;
};

struct SmfTempo {
  std::int64_t tick = 0;
  std::uint32_t microsecondsPerQuarter = 500000;
};

struct SmfSong {
  int format = 0;
  int trackCount = 0;              // track chunks read
  int ticksPerQuarter = 0;         // metrical division; 0 with an SMPTE division
  double framesPerSecond = 0;      // SMPTE division: frames per second (29.97 for drop frame)
  int ticksPerFrame = 0;           // SMPTE division: ticks per frame
  std::vector<SmfNote> notes;      // in the order they start, track by track
  std::vector<SmfTempo> tempos;    // every tempo event, in tick order
  std::vector<SmfProgram> programs;  // every program change, track by track, in file order
  std::vector<std::string> trackNames;  // per track chunk read: its first track name, raw bytes; empty: none
  std::vector<std::string> instrumentNames;  // per track chunk read: its first instrument name, likewise

  bool smpte() const { return ticksPerQuarter == 0; }
  /// The tempo in force at the start: the earliest tempo event, else 120 beats per minute.
  std::uint32_t firstTempo() const;
};

/// The most notes a file may hold: far more than any melody, few enough that a hostile
/// file cannot take all the memory.
inline constexpr std::size_t kMaxSmfNotes = 1000000;

/// Reads the file's bytes. False with a message for a file that is not a Standard MIDI
/// File, a format 2 file, or one whose chunks or events run past its end. Every length
/// is checked against the bytes at hand.
bool ReadSmf(std::string_view bytes, SmfSong& song, std::string& error);

}  // namespace formats
