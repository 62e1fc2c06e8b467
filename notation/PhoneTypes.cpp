#include "notation/PhoneTypes.h"

namespace notation {
namespace {

// "タイプ：" in CP932; every type line begins with it.
#define KANORA_TYPE_PREFIX "\x83\x5E\x83\x43\x83\x76\x81\x46"

constexpr std::string_view kDoremiLine = KANORA_TYPE_PREFIX "\x83\x68\x83\x8C\x83\x7E";  // ドレミ
constexpr std::string_view kP206Line = KANORA_TYPE_PREFIX "P206";
constexpr std::string_view kP207Line = KANORA_TYPE_PREFIX "P207";
constexpr std::string_view kTLine = KANORA_TYPE_PREFIX "T";

#undef KANORA_TYPE_PREFIX

// A writer whose time units are fixed tick counts, whatever the buffer's resolution.
template <std::string (*render)(const NoteEvent*, int)>
std::string InTicks(const NoteEvent* events, int eventCount, int) {
  return render(events, eventCount);
}

// The order is the order of the file reader's search, not the order of the type
// numbers: a content that holds both the T and the P207 line is read as T series.
// The display shows the type line itself as the type's label.
constexpr PhoneTypeInfo kPhoneTypes[] = {
    {kDoremi, kDoremiLine, kDoremiLine, 2, InTicks<RenderDoremi>, ParseDoremi},
    {kP206, kP206Line, kP206Line, std::nullopt, InTicks<RenderP206>, ParseP206},
    {kTSeries, kTLine, kTLine, std::nullopt, RenderTSeries, ParseTSeries},
    {kP207, kP207Line, kP207Line, 2, InTicks<RenderP207>, ParseP207},
};

}  // namespace

std::span<const PhoneTypeInfo> PhoneTypes() { return kPhoneTypes; }

const PhoneTypeInfo* FindPhoneType(int type) {
  for (const PhoneTypeInfo& row : kPhoneTypes) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

}  // namespace notation
