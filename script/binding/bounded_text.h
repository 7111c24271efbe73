#pragma once
// In-place transforms of a whole bounded text.
#include "script/binding/name_handle.h"

// Turns the ASCII letters a-z of the text into A-Z in place. Every other byte, the bytes of
// multi-byte UTF-8 characters included, stays as it is, so the length and every character
// boundary (and so any caret standing on one) are kept.
void path_string_to_upper(PathString& text);
