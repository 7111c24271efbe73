#pragma once
// The script-visible scene base class and the scene switch. A scene is a script-bound engine
// object from the engine heap; scripts reach its virtual operations through the same-named methods.
// A scene that nobody holds is destroyed when its script value is collected; a holder pins it.
// While one of its operations runs (a SceneHold around it) a scene is not destroyed: destroying it
// then only marks it, and the hold that ends last destroys it.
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

    // Detaches the script value and frees the scene (every scene lives in an engine-heap block);
    // a scene under a hold is freed as its last hold ends.
    static void destroy(Scene* scene);
    // Destroyed while held: it goes as its last hold ends.
    bool destroy_pending() const { return destroy_pending_ != 0; }

    void on_script_released() override { destroy(this); }

private:
    friend class SceneHold;
    // Holds nest no deeper than native calls do (the script machine allows 200).
    uint16_t holds_ = 0;
    uint8_t destroy_pending_ = 0;
};

// Holds a scene for one of its operations (an activation, an update, a resume): whatever the
// operation's script functions do, a switch that retires the scene or the end of its owner, the
// scene outlives the operation. The hold that ends last destroys a scene destroyed meanwhile,
// however the operation ends (an error unwinding through it included).
class SceneHold {
public:
    explicit SceneHold(Scene* scene) : scene_(scene) { ++scene_->holds_; }
    ~SceneHold() {
        if (--scene_->holds_ == 0 && scene_->destroy_pending_) {
            scene_->destroy_pending_ = 0;
            Scene::destroy(scene_);
        }
    }
    SceneHold(const SceneHold&) = delete;
    SceneHold& operator=(const SceneHold&) = delete;

private:
    Scene* scene_;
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
