#pragma once
// Titles that come from other programs' files: decoded into CP932 and kept within what
// a melody's title holds. No Qt.
#include <string>
#include <string_view>

namespace formats {

/// A name from a file (a MIDI track name, say) as a title: read as UTF-8 when it is
/// valid UTF-8, else as CP932 (Shift_JIS, as Japanese MIDI files write it); bounded as
/// songfile::BoundedTitle bounds a title (its first line, 100 bytes), control
/// characters dropped.
/// Empty when the name is neither, or when its characters have no CP932 form.
std::string TitleFromName(std::string_view bytes);

/// A name from a file as UTF-8 text to show: as it is when it is UTF-8, else read as
/// CP932; control characters as spaces.
std::string NameToShow(std::string_view bytes);

}  // namespace formats
