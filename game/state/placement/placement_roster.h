#pragma once
// The roster of a match as the placement readers and scene props see it: one record per entity
// index, each holding the entity's byte of class flags, and the record 0 through which props are
// attached to an entity's joint. The entity reader's class filter and its third measuring pass read
// the flags; an entity without a record has no class bits.
#include <cstdint>
#include <utility>

#include "script/binding/name_handle.h"
#include "script/hosting/component_table.h"

struct LuaBoundClass;
struct lua_State;

struct PlacementRoster {
    struct Record {
        uint8_t present;
        uint8_t class_flags;
        // What attach last gave the record (scene props attach to an entity's joint through the
        // record 0); the joint is held with one reference.
        uint8_t attached;
        EntityIndex attached_entity;
        NameHandle* attached_joint;
        void attach(EntityIndex entity, const char* joint);
        void release() { name_release_and_clear(attached_joint); }
    };
    Record records[kMaxEntities] = {};

    PlacementRoster() = default;
    ~PlacementRoster() {
        for (Record& r : records) r.release();
    }
    PlacementRoster(const PlacementRoster&) = delete;
    PlacementRoster& operator=(const PlacementRoster&) = delete;

    // The record of an entity, or null (no record, or an index outside 0 to 127).
    const Record* find(int32_t entity) const {
        if (entity < 0 || entity >= kMaxEntities || !records[entity].present) return nullptr;
        return &records[entity];
    }
    Record* find(int32_t entity) { return const_cast<Record*>(std::as_const(*this).find(entity)); }
    void set(int32_t entity, uint8_t class_flags) {
        records[entity].present = 1;
        records[entity].class_flags = class_flags;
    }
    void clear(int32_t entity) {
        records[entity].release();
        records[entity] = {};
    }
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
// Attaches through the record 0 of such an argument: a PlacementRoster's record keeps the entity
// and joint; a table's record 0 has its `attach` function called as attach(record, entity or nil,
// joint). Nothing happens without a record 0 (or without its function).
void lua_roster_attach(lua_State* L, int arg, EntityIndex entity, const char* joint);
