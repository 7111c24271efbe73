#pragma once
// Name tables of the group enumerations of saved setups (expanded from the value lists the setup
// groups' script enumerations expand too) and the group-name format.
#include <cstdint>

#include "game/records/graphs/setup_group_choices.h"

namespace group_names {
#define INTERACTIVE_GROUP_TEXT(value, text) text,
inline constexpr const char* kA[] = {INTERACTIVE_GROUP_KIND_A_VALUES(INTERACTIVE_GROUP_TEXT)};
inline constexpr const char* kB[] = {INTERACTIVE_GROUP_KIND_B_VALUES(INTERACTIVE_GROUP_TEXT)};
#undef INTERACTIVE_GROUP_TEXT
}  // namespace group_names

// Entry (i & 0xFF) of the table; the empty text beyond it.
inline const char* group_name_a(uint32_t i) {
    const uint32_t k = i & 0xFFu;
    return k < 5 ? group_names::kA[k] : "";
}
inline const char* group_name_b(uint32_t i) {
    const uint32_t k = i & 0xFFu;
    return k < 9 ? group_names::kB[k] : "";
}

// The name of a group made from a template: the B text, then the A text.
constexpr const char* kGroupNameFormat = "%s %s";
