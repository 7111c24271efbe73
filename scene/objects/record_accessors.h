#pragma once
// Name tables of the group enumerations of saved setups (value names written once: the script
// enumerations of the setup groups expand the same lists) and the group-name format.
#include <cstdint>

#define INTERACTIVE_GROUP_KIND_A_VALUES(X) X(0, "Free") X(1, "Row") X(2, "Ring") X(3, "Arc") X(4, "Grid")
#define INTERACTIVE_GROUP_KIND_B_VALUES(X)                                                                  \
    X(0, "Choice0") X(1, "Choice1") X(2, "Choice2") X(3, "Choice3") X(4, "Choice4") X(5, "Choice5") \
    X(6, "Choice6") X(7, "Choice7") X(8, "Choice8")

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
