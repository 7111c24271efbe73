#pragma once
// The script-visible scene base class and the scene switch. A scene is a script-bound engine
// object from the engine heap; scripts reach its virtual operations through the same-named methods.
// A scene that nobody holds is destroyed when its script value is collected; a holder pins it.
#include "platform/services/service_registry.h"
#include "script/binding/script_bound_object.h"
#include "script/binding/stack_ref.h"

class EntityWorld;

class Scene : public ScriptBoundObject, public InterfaceBase {
public:
    Scene() : ScriptBoundObject(this) {}
    ~Scene() override = default;

    virtual const char* type_name() const { return "Scene"; }
    // Slot 4: made current; the two tables are the scene table and the carry-over table.
    virtual void activate(LuaStackRef context, ServiceRegistry* services, EntityWorld* world, LuaStackRef scene_table,
                          LuaStackRef carry_table);
    // Slot 5: shown again after another scene.
    virtual void resume(ServiceRegistry* services, bool flag);
    // Slot 6: one frame.
    virtual void update(LuaStackRef context, ServiceRegistry* services, EntityWorld* world, float dt, LuaStackRef view);

    // Detaches the script value and frees the scene (every scene lives in an engine-heap block).
    static void destroy(Scene* scene);

    void on_script_released() override { destroy(this); }
};

// The owned-pointer record the scene switch receives.
struct OwnedScene {
    Scene* scene;
    uint8_t owner;
};

// Makes the target current (it takes ownership) and activates it with the two tables. The program
// installs its own switch; without one, the target becomes g_current_scene, the previous one is
// destroyed, and the target's activate runs with the two tables.
using SceneSwitchFn = void (*)(LuaStackRef context, ServiceRegistry* services, OwnedScene* target, EntityWorld* world,
                               LuaStackRef scene_table, LuaStackRef carry_table);
extern SceneSwitchFn g_scene_switch;
extern Scene* g_current_scene;
void switch_scene(LuaStackRef context, ServiceRegistry* services, OwnedScene* target, EntityWorld* world,
                  LuaStackRef scene_table, LuaStackRef carry_table);

extern LuaBoundClass g_scene_class;
