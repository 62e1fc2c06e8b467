#pragma once
// Titles that come from other programs' files: decoded into CP932 and kept within what
// a melody's title holds. No Qt.
#include <cstddef>
#include <string>
#include <string_view>

namespace formats {

/// The longest title a melody holds, in bytes of CP932: what the song edit dialog takes.
inline constexpr std::size_t kTitleLimit = 100;

/// The title cut to at most `limit` bytes, never inside a double-byte character.
std::string BoundedTitle(std::string_view cp932, std::size_t limit = kTitleLimit);

/// A name from a file (a MIDI track name, say) as a title: read as UTF-8 when it is
/// valid UTF-8, else as CP932 (Shift_JIS, as Japanese MIDI files write it); control
/// characters dropped and the rest bounded. Empty when the name is neither, or when its
/// characters have no CP932 form.
std::string TitleFromName(std::string_view bytes);

}  // namespace formats
