#include "cli/Convert.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "cli/EventLines.h"
#include "files/SongFile.h"
#include "formats/SmfReader.h"
#include "formats/VoiceChoice.h"
#include "formats/registry/FormatRegistry.h"
#include "formats/registry/Titles.h"
#include "melody/Melody.h"
#include "notation/Notation.h"

namespace convert {
namespace {

constexpr const char* kNoTypeLine = "携帯電話タイプが未指定のため読み込めません。";

// What the input gave: the melody, as the program's view holds one from a fresh start,
// and the tempo, where the input gives one.
struct Input {
  Melody melody;
  std::optional<int> tempo;
};

std::string Prefixed(const std::string& message) {
  return "kanora-convert: " + message + "\n";
}

// The bytes of a melody file the Open command reads: no more than its limit.
std::string ReadMelodyFileBytes(const ReadChunk& input) {
  std::string bytes(songfile::kReadLimit, '\0');
  std::size_t size = 0;
  while (size < bytes.size()) {
    const std::size_t got = input(bytes.data() + size, bytes.size() - size);
    if (got == 0) break;
    size += got;
  }
  bytes.resize(size);
  return bytes;
}

// Up to `limit` bytes of the input, and whether more followed.
std::string ReadUpTo(const ReadChunk& input, std::size_t limit, bool& more) {
  std::string bytes(limit + 1, '\0');
  std::size_t size = 0;
  while (size < bytes.size()) {
    const std::size_t got = input(bytes.data() + size, bytes.size() - size);
    if (got == 0) break;
    size += got;
  }
  more = size > limit;
  bytes.resize(std::min(size, limit));
  return bytes;
}

// --from file: the melody file as the Open command reads it.
bool ReadMelodyFile(const Options& options, const ReadChunk& input, Input& in, Outcome& result) {
  notation::ReaderSettings settings;
  settings.octave = options.octave + 1;
  settings.velocity = static_cast<std::uint8_t>(options.velocity);
  songfile::ContentForm form;
  if (!in.melody.LoadContent(songfile::ContentFromFileBytes(ReadMelodyFileBytes(input), &form),
                             settings)) {
    result.exitCode = 2;
    result.err = std::string(kNoTypeLine) + "\n";
    return false;
  }
  // As Open says it: the file's text is not all there.
  if (form.charactersReplaced)
    result.err += Prefixed("warning: characters CP932 cannot hold were read as \"?\"");
  return true;
}

// --from events: event lines up to the first bad one.
bool ReadEvents(const Options&, const ReadChunk& input, Input& in, Outcome& result) {
  std::string error;
  std::int64_t dropped = 0;
  if (!ReadEventLines(input, in.melody.events(), error, dropped)) {
    result.exitCode = 2;
    result.err = Prefixed(error);
    return false;
  }
  // Reading stops storing at a full buffer or at the end of the ticks, whichever comes
  // first; with room left it was the ticks.
  if (dropped > 0 && in.melody.EventCount() == kEventCapacity) {
    result.err += Prefixed("warning: the buffer holds " + std::to_string(kEventCapacity) +
                           " events; the last " + std::to_string(dropped) + " were left out");
  } else if (dropped > 0) {
    result.err += Prefixed(formats::LastTickWarning(dropped, "events"));
  }
  return true;
}

// The inputs that are Kanora's own; every other --from word names a row of the format
// table.
struct OwnInput {
  Source source;
  bool (*read)(const Options&, const ReadChunk&, Input&, Outcome&);
};
const OwnInput kOwnInputs[] = {{Source::kFile, ReadMelodyFile}, {Source::kEvents, ReadEvents}};

// A format of the table read whole, up to its size limit, at the resolution of the
// target's notation as the program's Import reads it (2 for every other target, the
// finer of the program's two); what it read and left out on standard error.
bool ReadFormat(const formats::FormatInfo& format, const Options& options,
                const ReadChunk& input, Input& in, Outcome& result) {
  bool more = false;
  const std::string bytes = ReadUpTo(input, format.sizeLimit, more);
  if (more) {
    result.exitCode = 2;
    result.err = Prefixed(std::string(format.tooLarge));
    return false;
  }
  formats::ImportRequest request;
  request.phoneType = options.to == Target::kMelodyFile ? options.toPhoneType : -1;
  request.velocity = static_cast<std::uint8_t>(options.velocity);
  request.octave = options.octave;
  request.track = options.track;
  request.channel = options.channel;
  request.transpose = options.transpose;
  request.fit = options.fit;
  formats::ImportedMelody imported;
  formats::ImportProblem problem;
  if (!format.read(bytes, request, imported, problem)) {
    result.exitCode = 2;
    result.err = Prefixed(problem.message);
    return false;
  }
  in.melody.TakeEvents(imported.events.data(), imported.count, imported.ticksPerSixteenth);
  in.melody.m_strSongTitle = std::move(imported.title);
  if (imported.tempo > 0) in.tempo = imported.tempo;
  for (const std::string& line : imported.notes) result.err += Prefixed(line);
  return true;
}

bool ReadInput(const Options& options, const ReadChunk& input, Input& in, Outcome& result) {
  for (const OwnInput& own : kOwnInputs) {
    if (own.source == options.from) return own.read(options, input, in, result);
  }
  const formats::FormatInfo* format = formats::FindFormat(options.from.word);
  if (!format || !format->read) {
    result.exitCode = 2;
    result.err = Prefixed("--from " + std::string(options.from.word) + " cannot be read");
    return false;
  }
  return ReadFormat(*format, options, input, in, result);
}

std::string NoteName(int note) {
  static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F",
                                           "F#", "G", "G#", "A", "A#", "B"};
  return kNames[note % 12] + std::to_string(note / 12 - 1);
}

// --list-voices: the candidates, best first, the one the import reads marked. The file
// is read as --from mid reads it, up to its row's size limit.
Outcome ListVoices(const Options& options, const ReadChunk& input) {
  Outcome result;
  const formats::FormatInfo& midi = *formats::FindFormat(Source::kMidi.word);
  bool more = false;
  const std::string bytes = ReadUpTo(input, midi.sizeLimit, more);
  if (more) {
    result.exitCode = 2;
    result.err = Prefixed(std::string(midi.tooLarge));
    return result;
  }
  formats::SmfSong song;
  std::string error;
  if (!formats::ReadSmf(bytes, song, error)) {
    result.exitCode = 2;
    result.err = Prefixed(error);
    return result;
  }
  const std::vector<formats::VoiceCandidate> voices =
      formats::RankVoices(song, {options.track, options.channel});
  result.out = "  track channel name                 program notes range    overlap sounds  score  shows\n";
  char line[256];
  for (std::size_t i = 0; i < voices.size(); ++i) {
    const formats::VoiceCandidate& v = voices[i];
    std::string shows;
    for (const auto& [flag, word] : {std::pair{v.drums, "drums"}, std::pair{v.bass, "bass"},
                                     std::pair{v.chords, "chords"}, std::pair{v.named, "named"}}) {
      if (flag) shows += shows.empty() ? word : std::string(",") + word;
    }
    if (v.allVoices) shows = "highest line of all voices";
    const std::string program = v.program < 0 ? "-" : std::to_string(v.program);
    const std::string range = NoteName(v.lowest) + "-" + NoteName(v.highest);
    std::snprintf(line, sizeof line, "%c %5d %7d ", i == 0 ? '*' : ' ', v.track, v.channel);
    result.out += line;
    // Padded by characters, not bytes, so that a Japanese name keeps the columns.
    std::string name = formats::NameToShow(v.name);
    std::size_t shown = 0;
    for (unsigned char c : name) shown += (c & 0xC0) != 0x80;
    result.out += name + std::string(shown < 20 ? 21 - shown : 1, ' ');
    std::snprintf(line, sizeof line, "%7s %5d %-8s %6d%% %5d%% %6.1f  %s\n", program.c_str(),
                  v.notes, range.c_str(), v.overlapPercent, v.soundingPercent, v.score,
                  shows.c_str());
    result.out += line;
  }
  if (voices.empty()) {
    result.exitCode = 2;
    result.err = Prefixed("the MIDI file holds no notes" +
                          std::string(options.track || options.channel ? " in the voices asked for"
                                                                       : " outside the drum channel 10"));
  }
  return result;
}

// Writes the melody in a format of the table.
void WriteFormat(const formats::FormatInfo& format, const Options& options, int tempo,
                 const Melody& m, Outcome& result) {
  formats::ExportRequest request;
  request.events = m.m_pEvents;
  request.count = m.EventCount();
  request.ticksPerSixteenth = m.m_nTicksPerSixteenth;
  request.tempo = tempo;
  request.instrument = options.instrument;
  request.title = m.m_strSongTitle;
  if (options.hasName) request.name = options.name;
  request.soundFontPath = options.soundFont;
  request.loops = options.loops;
  formats::ExportOutcome written = format.write(request);
  if (!written.written) {
    result.exitCode = written.exitStatus;
    result.err += Prefixed(written.message);
    return;
  }
  for (const std::string& line : written.warnings) result.err += Prefixed(line);
  result.out = std::move(written.bytes);
}

}  // namespace

Outcome Convert(const Options& options, const ReadChunk& input) {
  Outcome result;

  if (options.listVoices) return ListVoices(options, input);
  Input in;
  if (!in.melody.ObtainEvents()) {
    result.exitCode = 2;
    result.err = Prefixed("not enough memory for the melody's events");
    return result;
  }
  if (!ReadInput(options, input, in, result)) return result;
  Melody& m = in.melody;
  if (options.hasTitle) m.m_strSongTitle = options.title;
  const int tempo = options.hasTempo ? options.tempo : in.tempo.value_or(options.tempo);

  switch (options.to) {
    case Target::kMelodyFile:
      m.SetPhoneType(options.toPhoneType);
      // A file whose type line Open cannot reach could never be read again.
      if (!m.SaveContentReadable()) {
        result.exitCode = 2;
        result.err += Prefixed("the title is " + std::to_string(m.m_strSongTitle.size()) +
                               " bytes: the type line after it would end past byte " +
                               std::to_string(songfile::kReadLimit) +
                               ", the most Kanora reads of a melody file, and the file "
                               "could not be opened; nothing was written (shorten it with "
                               "--title)");
        return result;
      }
      result.out = m.SaveContent();
      break;
    case Target::kEvents:
      result.out = WriteEventLines(m.m_pEvents, m.EventCount(), m.m_nTicksPerSixteenth);
      break;
    case Target::kFormat:
      WriteFormat(*options.toFormat, options, tempo, m, result);
      break;
    case Target::kNone:
      result.exitCode = 2;
      result.err = Prefixed("--to is missing");
      break;
  }
  return result;
}

}  // namespace convert
