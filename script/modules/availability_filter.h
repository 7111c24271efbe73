#pragma once
// The availability filter scripts hand to the catalogue lists: it answers whether a group is
// available and whether a record's key passes. The built-in form keeps a mask of available
// groups (bit n for group n; groups outside 0-31 are unavailable) and the highest key that
// passes; the operations are virtual so that the game's own rules can take their place.
#include <cstdint>

#include "script/binding/lua_class.h"

class AvailabilityFilter {
public:
    virtual ~AvailabilityFilter() = default;
    virtual bool group_available(int32_t group) const {
        return group >= 0 && group < 32 && ((group_mask >> group) & 1u) != 0;
    }
    virtual bool key_passes(uint32_t key) const { return key <= key_limit; }

    uint32_t group_mask = 0xFFFFFFFFu;
    uint32_t key_limit = 0xFFFFFFFFu;
};

// The filter of a script argument; a script error names the class for any other value.
AvailabilityFilter* availability_filter_arg(lua_State* L, int arg);

extern LuaBoundClass g_availability_filter_class;
