#pragma once
// Script argument and list utilities of the simulation modules: an optional name field of a
// script table, the six leading arguments of a controller constructor call, and the rebuilding of
// two lists of 64-byte slots from two lists of 48-byte items.
#include <cstddef>
#include <cstdint>

#include "anim/candidate_node.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/stack_ref.h"

class ClipLibrary;

namespace ScriptTable {
// The table's field `key` (metamethods honoured): nil gives the default slot's handle (no
// reference taken) and false; text or a number is interned, pinned and stored (the slot's old
// handle is not released) and gives true; another type is a script error.
bool get_name_field(LuaStackRef table, const char* key, NameHandle** out, NameHandle* const* default_slot);
}  // namespace ScriptTable

struct ControllerCallArgs {
    LuaStackRef rest;  // {the calling state, 7}: where the description table is
    void* arg6;
    void* arg5;
    NameHandle* name4;
    NameHandle* name3;
    ClipLibrary* library;
    int32_t value1;
};

// Reads arguments 1 to 6 in order (a failed conversion raises its script error before the later
// ones are read) into the record, whose name slots the caller initialises and releases. Arguments
// 5 and 6 are converted through the given classes. Returns the argument-6 pointer.
void* read_call_args_6(lua_State* L, ControllerCallArgs* out, LuaClassDescriptor* arg5_class,
                       LuaClassDescriptor* arg6_class);

struct SlotList64 {
    static constexpr int32_t kCapacity = 64;
    int32_t count;
    int32_t capacity;
    int64_t word;
    unsigned char slots[kCapacity][64];
};
static_assert(sizeof(SlotList64) == 4112);

struct DualKeyLists {
    unsigned char lead[64];
    struct {
        int32_t count;
        int32_t capacity;
        int64_t word;
        SlotList64 lists[2];
    } outer;

    // Both lists rebuilt from the source's two lists (each item's 48 bytes into the first 48 of a
    // slot, whose last 16 are kept); the source's own leading count is not read.
    void assign_from(const DualPointLists& source);
};
static_assert(offsetof(DualKeyLists, outer) == 64 && sizeof(DualKeyLists) == 64 + 16 + 2 * 4112);
