#pragma once
// The table link system: a script-configured object that holds the velocity table and the
// auxiliary reference it shares with the body sweep, a table of entity links and a clock (a
// reference to a time value held by a script object). Its `update` checks its arguments and does
// nothing else yet. Also the entity link table.
#include <cstdint>

#include "game/types/body_sweep.h"

// Entity -> linked entity (kNoEntity: none).
struct EntityLinkTable {
    EntityIndex links[kMaxEntities];

    void clear();
};

struct TableLinkSystem {
    ComponentTable* velocities;
    BoundObjectRef aux;
    EntityLinkTable* link_table;
    int64_t* clock;
    // Keeps the script object that holds the clock alive while the system refers to it.
    int32_t clock_ref;
};

extern LuaBoundClass g_table_link_system_class;
extern LuaBoundClass g_entity_link_table_class;
