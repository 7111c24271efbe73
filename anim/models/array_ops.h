#pragma once
// Array and script-table routines of the model-set module that other modules share: resizing
// with fill values, a four-wide int32 fill, and the per-element callback that copies names into a
// script table.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/stack_ref.h"

using DynArray32 = DynArray<32>;

// Count becomes n: below it the array is only shortened; above it the storage is reserved to n
// (when smaller) and elements are appended whose two 16-byte halves are both {0, 0, 0, 1}. False,
// with the count unchanged, when the storage cannot grow.
bool resize_fill(DynArray32& array, int32_t n);
// The same for 24-byte elements, new elements zeroed.
bool resize_zeroed(DynArray24& array, int32_t n);
// Stores *value into every element of [first, last), four at a time where the range does not
// hold the value itself.
void fill_i32_b(int32_t* first, int32_t* last, const int32_t* value);
// table[*index + 1] = the name's text; for copying a name array into a script table.
void script_table_set_name(const LuaStackRef& table, const int32_t* index, NameHandle* const* name);
