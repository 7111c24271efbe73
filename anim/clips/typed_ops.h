#pragma once
// Operations dispatched by an object's type index. An object handled this way begins with its
// 32-bit type index; the process keeps one row of seven operations per registered type. Entry 0
// initialises an object, entry 6 answers an integer query; the others belong to the types.
#include <cstdint>

#include "anim/common/ptr_list.h"

struct TypedOpsRow;
// An operation gets the object, its type's row, an integer argument and the caller's extra pointer.
using TypedOp = int64_t (*)(void* object, const TypedOpsRow* row, int64_t arg, void* extra);

struct TypedOpsRow {
    TypedOp ops[7];
};
static_assert(sizeof(TypedOpsRow) == 56);

struct TypedOps {
    static constexpr int32_t kMaxTypes = 64;
    static constexpr int32_t kInitOp = 0;
    static constexpr int32_t kQueryOp = 6;

    // Adds a row and returns its type index; more than kMaxTypes rows end the program.
    static int32_t register_type(const TypedOpsRow& row);
    // The row of a type index; null when no row has that index.
    static const TypedOpsRow* row(int32_t type);

    // Runs entry 0 of the object's type, then appends the object to the list and returns the new
    // count. A full list ends the program before the object is touched; so does a type index
    // with no row. A type without entry 0 is appended as it is.
    static int32_t init_and_push(void* object, PtrList* list, void* extra);
    // Runs entry 6 of the object's type with n + 1 and returns its result (0 for a type without
    // entry 6); a type index with no row ends the program.
    static int64_t call_op6(void* object, int32_t n, void* extra);
};
