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
    {.type = kDoremi, .typeLine = kDoremiLine, .label = kDoremiLine, .ticksPerSixteenth = 2,
     .render = InTicks<RenderDoremi>, .parse = ParseDoremi, .word = "doremi",
     .listEntry = "ドレミ", .menuCaption = "ドレミデータ", .separatorAbove = false,
     .command = 32778},
    {.type = kP206, .typeLine = kP206Line, .label = kP206Line, .ticksPerSixteenth = std::nullopt,
     .render = InTicks<RenderP206>, .parse = ParseP206, .word = "p206", .listEntry = "P206",
     .menuCaption = "P206シリーズ", .separatorAbove = true, .command = 32775},
    {.type = kTSeries, .typeLine = kTLine, .label = kTLine, .ticksPerSixteenth = std::nullopt,
     .render = RenderTSeries, .parse = ParseTSeries, .word = "t", .listEntry = "T",
     .menuCaption = "Tシリーズ", .separatorAbove = true, .command = 32777},
    {.type = kP207, .typeLine = kP207Line, .label = kP207Line, .ticksPerSixteenth = 2,
     .render = InTicks<RenderP207>, .parse = ParseP207, .word = "p207", .listEntry = "P207",
     .menuCaption = "P207シリーズ", .separatorAbove = false, .command = 32806},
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
