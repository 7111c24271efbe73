#pragma once
// The built-in names: fixed texts known by a one-byte number, which records store in place of
// the text and code compares against (number 0 is the default scene, 53 the setup-graph scene).
#include <cstdint>

constexpr int32_t kDefaultSceneName = 0;
constexpr int32_t kGraphSceneName = 53;

// The text of a built-in name; null for numbers the table does not hold.
const char* builtin_name_text(int32_t number);
