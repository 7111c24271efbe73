#pragma once
// Kernels that describe every listed entity relative to the situation: its ground distance and
// direction to a reference entity, its flags from the match context, and a latch of two of its
// components. Each call walks a whole entity list.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "game/types/services/match_context.h"
#include "script/hosting/component_table.h"

struct EntityRelation {
    uint8_t is_reference;
    uint8_t reserved[3];
    float distance;
    float direction[2];  // toward the reference, scaled by the unit factor
};
static_assert(sizeof(EntityRelation) == 16 && offsetof(EntityRelation, distance) == 4 &&
              offsetof(EntityRelation, direction) == 8);

// The record naming the reference entity: its index first, then its ground position (x, y).
struct RelationReference {
    EntityIndex entity;
    uint8_t reserved[3];
    float position[2];
};
static_assert(sizeof(RelationReference) == 12);

// The flag names, in bit order. Bits 4 to 9 are also the keys of boolean values of the match
// context.
#define CONTEXT_FLAG_NAMES(X)                                                                  \
    X(external_a) X(external_b) X(in_context_group) X(in_other_group) X(context_switch_1)      \
        X(context_switch_2) X(context_switch_3) X(context_switch_4) X(context_switch_5) X(context_switch_6)

struct ContextFlags {
    static constexpr int32_t kNamedFlags = 10;
    static constexpr int32_t kFirstSwitch = 4;
    static const char* const kNames[kNamedFlags];

    uint64_t words[4];

    // Bit n of a word array.
    static int32_t test(const uint64_t* words, int32_t n) { return static_cast<int32_t>((words[n >> 6] >> (n & 63)) & 1u); }
    // ORs bits 2 to 9 of an entity of the given group into the first word.
    static void build(ContextFlags& flags, int32_t group, const MatchContext* context);
    // Stores the flag numbers 1 to 10 under the ten names, in bit order, in the table at `index`.
    static void fill_flag_numbers(lua_State* L, int index);
};
static_assert(sizeof(ContextFlags) == 32);
struct LuaBoundClass;
// The script class of the flag set: `flags:to_table()` gives the ten named bits as booleans,
// `ContextFlags.fill_flag_numbers(t)` stores 1 to 10 under the names.
extern LuaBoundClass g_context_flags_class;

// A class derived from AuxBaseClass, whose registration is completed by its caller. The base must
// be registered first: its class table and member table are what the derived class starts from.
struct LuaClassBuilder;
extern LuaBoundClass g_aux_base_class;
extern LuaBoundClass g_aux_derived_class;
struct AuxDerivedClass {
    static constexpr const char* kName = "AuxDerivedClass";
    // With the namespace table on top of the stack: begins the class as an object class of
    // alignment 8 over the base's class table, stores it under its name in the namespace and
    // copies every base member; the class table is left on top for the caller, who adds members
    // through the returned builder and pops it. Ends the program when the base has no class table.
    static LuaClassBuilder begin_registration(lua_State* L);
};

// Inputs: 0 EntityList, 1 RelationReference, 2 position table, 3 previous relation table.
// Output 0: the table of EntityRelation.
void entity_relation_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused,
                            ComponentRef* out);
// Inputs: 0 EntityList (144), 1 Component448 (448), 2 match context (1540), 3 a table read for its
// size only, 4 table of group numbers (an int32 first), 5 previous flag table. Output 0: the table
// of ContextFlags.
void context_flags_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused,
                          ComponentRef* out);
// Inputs: 0 EntityList, 1 source table A (16-byte elements), 2 source table B (8-byte elements),
// 3 previous copy of A, 4 previous copy of B. Outputs: 0 copy of A, 1 copy of B.
void latch_pair_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
