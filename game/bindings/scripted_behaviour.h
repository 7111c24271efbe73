#pragma once
// A behaviour whose decisions are made by the functions of a script table: each engine operation
// looks its handler up by a fixed name and, when it exists, calls it with the engine's arguments.
// Missing handlers give fixed defaults. The table's `flags` field sets the behaviour's flags.
#include <cstdint>

#include "script/hosting/behaviour_sequencing.h"

struct EntityObjectMap;

// The behaviour queries of the sequencing's callers (readiness and target choice).
class BehaviourQueries {
public:
    virtual ~BehaviourQueries() = default;
};

struct OptionalPosition {
    float value[4];
    uint8_t has_value;
};

class ScriptedBehaviour : public FlaggedBehaviour, public BehaviourQueries {
public:
    ScriptedBehaviour() = default;
    ~ScriptedBehaviour() override;

    int table_ref = -1;  // the bound script table (registry reference)

    // Binds the object to the table at the index and reads its flags.
    void bind(lua_State* L, int index);
    // ORs every value of the table's `flags` field (through its __pairs when it has one) into flags.
    void reload_flags();

    bool can_start(int64_t now, EntityIndex e, EntityWorld* world) override;
    bool start(EntityWorld* world, EntityIndex e, LuaStackRef a, LuaStackRef b) override;
    void step(TransitionSet* transitions, LuaStackRef value, int registry_ref, EntityIndex e, void* subject,
              EntityWorld* world, const uint64_t* owner, ClipQueue* clips, int64_t now) override;
    NameHandle* entity_name(EntityIndex e) override;
    NameHandle* describe_text() override { return label(); }

    bool is_ready(EntityIndex e, EntityWorld* world, EntityObjectMap* objects, int64_t now);
    bool has_target();
    // Calls `target` in protected mode; the first result (not nil) is the entity (kNoEntity when
    // negative), the second (not nil) the position.
    bool choose_target(EntityIndex e, EntityWorld* world, EntityObjectMap* objects, int64_t now,
                       ScriptBoundObject* extra, EntityIndex* out_entity, OptionalPosition* out_position);
    // The `kind` text, interned and pinned; else the default kind name and false.
    bool kind_name(NameHandle** out);
    NameHandle* label();
    NameHandle* name();

    static NameHandle* type_name();
    static int32_t global_setting();
    static void set_global_setting(int32_t value);

    static void destroy(ScriptedBehaviour* behaviour);
    void on_script_released() override { destroy(this); }

private:
    // Pushes the table and its field; returns the stack height to restore.
    int push_field(lua_State* L, const char* field);
};

extern LuaBoundClass g_scripted_behaviour_class;
