#pragma once
// The melody file: title line, type line, melody text, all raw CP932 bytes. No Qt.
#include <cstddef>
#include <string>
#include <string_view>

#include "notation/EventBuffer.h"
#include "notation/Notation.h"

namespace songfile {

/// Bytes the Open command takes from a file at most.
inline constexpr std::size_t kReadLimit = 999;

/// Longest title the song edit dialog takes, in bytes.
inline constexpr std::size_t kTitleLimit = 100;

/// The type line of a phone type ("タイプ：ドレミ" ... in CP932); empty for other values.
std::string TypeLine(int phoneType);

/// The whole content WriteSongFile writes: title CR LF, type line CR LF, melody text.
std::string SongFileContent(const std::string& title, int phoneType,
                            const std::string& songText);

/// Whether Open finds the type line of the file written with this title and type: the
/// line must end within the first kReadLimit bytes.
bool TypeLineWithinReadLimit(const std::string& title, int phoneType);

/// A title from another format as the melody holds one: its first line (up to a CR or
/// LF), cut to kTitleLimit bytes at a character boundary.
std::string BoundedTitle(std::string_view title);

/// How a file's bytes differ from the form Kanora writes (CP932, lines ended by CR LF).
struct ContentForm {
  bool utf8 = false;               // the file holds a type line in UTF-8
  bool lfLineEnds = false;         // some line ends are a bare LF
  bool crLineEnds = false;         // some line ends are a bare CR
  bool charactersReplaced = false; // UTF-8 characters without a CP932 form became "?"

  bool differs() const { return utf8 || lfLineEnds || crLineEnds; }
};

/// The content the Open command reads from raw file bytes: at most the first
/// kReadLimit bytes, up to the first zero byte, in the form Kanora writes. A file that
/// holds a type line in UTF-8 (with a byte-order mark or without) is UTF-8 and is
/// turned into CP932: a CP932 type line is never valid UTF-8, so a CP932 file is never
/// taken for one. A bare LF or bare CR becomes CR LF, so that such a file reads exactly
/// as Kanora's own. form, when given, tells what was changed.
std::string ContentFromFileBytes(const std::string& fileBytes, ContentForm* form = nullptr);

/// The title of a content: the bytes before its first LF, less the byte just before
/// the LF; empty when there is no LF or it stands at offset 0 or 1.
std::string TitleOf(const std::string& content);

struct SplitResult {
  bool found = false;     // a type line was recognised
  int phoneType = 0;      // the type whose line was recognised
  std::string title;      // always set, also when no type line was found
  std::string songText;   // melody text after the type line and its two line-end bytes
};

/// Takes a file's content apart as the Open command does (type lines searched in the
/// order of the phone-type table: ドレミ, P206, T, P207; a match counts only past
/// offset 0 and never begins on the second byte of a double-byte character).
SplitResult SplitSongFileContent(const std::string& content);

struct LoadedMelody : SplitResult {
  int ticksPerSixteenth = 0;  // the resolution of the type's reader; 0 when none was found
};

/// Loads a melody from a file's content into a performance: takes the content apart,
/// and when a type line was found reads the melody text with that type's reader into
/// the buffer. Without a type line the buffer is left as it was.
LoadedMelody LoadSongFileContent(const std::string& content, const EventBuffer& buffer,
                                 const notation::ReaderSettings& settings);

}  // namespace songfile
