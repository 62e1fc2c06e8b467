#pragma once
// Which voice of a MIDI file is its melody: every track and channel scored from what
// its notes, names and instrument show, best first. No Qt.
#include <string>
#include <string_view>
#include <vector>

#include "formats/SmfReader.h"

namespace formats {

/// One voice a melody may be read from.
struct VoiceCandidate {
  int track = 0;           // 1-based; 0 for the highest line of every voice
  int channel = 0;         // 1-16; 0 for the highest line of every voice
  bool allVoices = false;  // the highest note of every voice but the drums at each moment
  std::string name;        // the track's name, else its instrument's: raw bytes; may be empty
  int program = -1;        // the General MIDI program the voice starts on; -1: none given
  int notes = 0;
  int lowest = 0;          // MIDI note numbers
  int highest = 0;
  double meanPitch = 0;
  int overlapPercent = 0;  // of the notes, those that sound together with another
  int soundingPercent = 0; // of the song's length, the time a note of the voice sounds
  bool drums = false;      // channel 10
  bool bass = false;       // the lowest voice, low enough to be a bass line
  bool chords = false;     // mostly notes played together
  bool named = false;      // its name says it is the melody
  double score = 0;        // higher: more likely the melody
};

/// Only the voices of one track, or of one channel; 0 leaves either open. The drums
/// are a candidate only when channel 10 is asked for.
struct VoiceFilter {
  int track = 0;
  int channel = 0;
};

/// The voices of the song a melody can be read from, best first. With no filter, the
/// highest line of all non-drum voices is one of them when there are two or more.
/// Empty when no voice (that the filter lets through) holds a note.
std::vector<VoiceCandidate> RankVoices(const SmfSong& song, const VoiceFilter& filter = {});

/// Whether a track or instrument name calls its voice the melody: melody, vocal,
/// voice, solo, lead, in any case, or the Japanese words, in UTF-8 or CP932.
bool NameSaysMelody(const std::string& name);

/// Whether a name's bytes are strict UTF-8 (ASCII included: no overlong forms, no
/// surrogates, nothing above U+10FFFF); names that are not are read as
/// CP932, as most Japanese MIDI files write them.
bool NameIsUtf8(std::string_view name);

/// Whether it calls its voice an accompaniment: bass, drums, chords, rhythm, backing…
bool NameSaysAccompaniment(const std::string& name);

}  // namespace formats
