#pragma once
// Whether a shown text matches a filter name: the name's characters occur in the text, letters
// compared without case (an empty name occurs in every text). Null texts match nothing.
#include "script/binding/name_handle.h"

inline bool text_matches(const char* text, const NameHandle* name) { return name && str_match_b(text, name->c_str()); }
