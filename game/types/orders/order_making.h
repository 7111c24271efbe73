#pragma once
// Orders from script descriptions: a position order built from a description table and refined
// by planning the actor's motion; a plan whose last event is a follow-up becomes a move order.
#include <cstdint>

#include "game/types/orders/entity_orders.h"

// The kind of a planned event that asks for a follow-up move.
inline constexpr uint8_t kPredictedEventFollowUp = 13;
// Bucket B of a follow-up move order.
inline constexpr float kFollowUpBucketB = 999.0f;

// The record of a follow-up event: the event header, then the move's first and second points.
struct FollowUpEvent {
    int64_t start_tick;
    int64_t duration;
    uint8_t kind;
    uint8_t pad[7];
    float first[2];
    float second[2];
};
static_assert(sizeof(FollowUpEvent) == 40);

// The refinement's table_5 element: a value and two records the refinement reads through their
// pointers. No script class makes one: its tables are the engine's (recorded as of this record,
// table_element_record), and a script gives only an empty one.
struct RefineRecordRefs {
    int64_t value;
    const uint8_t* records[2];
};
static_assert(sizeof(RefineRecordRefs) == 24);
struct EngineRecordClass;
extern EngineRecordClass g_refine_record_refs;

// Both read the script's stack: `inputs` is the stack index of the inputs table, `description`
// that of the description table. They return an order with one counted reference for the
// caller. Wrong types or a missing required input raise script errors.
EntityOrder* order_from_description(lua_State* L, EntityIndex actor, void* world, int64_t now, int inputs,
                                    int description);
EntityOrder* order_refine(lua_State* L, EntityIndex actor, void* world, int64_t now, int inputs,
                          EntityOrder* current);
