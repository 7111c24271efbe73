#pragma once
// The roster of a match as the placement readers see it: one record per entity index, each holding
// the entity's byte of class flags. The entity reader's class filter and its third measuring pass
// read the flags; an entity without a record has no class bits.
#include <cstdint>

#include "script/hosting/component_table.h"

struct LuaBoundClass;
struct lua_State;

struct PlacementRoster {
    struct Record {
        uint8_t present;
        uint8_t class_flags;
    };
    Record records[kMaxEntities] = {};

    // The record of an entity, or null (no record, or an index outside 0 to 127).
    const Record* find(int32_t entity) const {
        if (entity < 0 || entity >= kMaxEntities || !records[entity].present) return nullptr;
        return &records[entity];
    }
    void set(int32_t entity, uint8_t class_flags) { records[entity] = {1, class_flags}; }
    void clear(int32_t entity) { records[entity] = {}; }
    uint8_t class_flags(int32_t entity) const {
        const Record* r = find(entity);
        return r ? r->class_flags : 0;
    }
};

extern LuaBoundClass g_placement_roster_class;

// The roster argument of the placement readers: a PlacementRoster, nil (no records) or a table of
// {flags = n} records by entity; anything else is a script type error naming PlacementRoster.
void lua_check_placement_roster(lua_State* L, int arg);
// The class flags of an entity from such an argument (0 without a record).
uint8_t lua_roster_class_flags(lua_State* L, int arg, int32_t entity);
