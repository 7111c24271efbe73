#pragma once
// Short names of up to 32 characters in fixed lists of five: the copy into a 33-byte field and
// the list operations, among them the history of distinct recent names.
#include <cstdint>

#include "records/layouts/counted_arrays.h"

// Copies the first min(length, 32) characters and zero-fills the rest of the 33 bytes; a name of
// 32 characters keeps no terminating zero.
void copy_name33(uint8_t* field, const char* text);
// Equal up to the first zero byte (at most 33 bytes).
bool name33_equal(const uint8_t* a, const uint8_t* b);

namespace Name33List {
bool contains(const Name33Array& list, const char* text);
// Drops the last entry of a full list, then appends the name unless a remaining entry holds it.
void add_recent(Name33Array& list, const char* text);
void copy_construct(Name33Array& destination, const Name33Array& source);
}  // namespace Name33List
