#pragma once
// Owners of gated entries: an entry is open for an owner when the owner's availability query
// answers true for the entry's key. The script-made owner answers from a short list of open keys;
// richer owners override the query. The one-value owner enumeration is shared with the scripted
// lists, which use it as their group enumeration.
#include <cstdint>

#include "script/binding/lua_class.h"

class EntryOwner {
public:
    static constexpr int32_t kMaxOpenKeys = 32;

    virtual ~EntryOwner() = default;
    // True when the key is open for this owner.
    virtual bool is_available(int32_t key) const;

    // Opens a key; false (nothing stored) when the list is full. A key already open stays once.
    bool open_key(int32_t key);

    int32_t open_count = 0;
    int32_t open_keys[kMaxOpenKeys] = {};
};

// The owner enumeration: one value, 0.
constexpr int32_t kOwnerGroupCount = 1;
constexpr const char* kOwnerGroupName = "Default";

extern LuaBoundClass g_entry_owner_class;
extern LuaBoundClass g_owner_group_enum;
