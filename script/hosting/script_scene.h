#pragma once
// The loading scene. A script creates it with the service registry and the scene to show next,
// makes it current and updates it every frame; each update runs one numbered loading step: drain
// the vector work, wait until the services are idle, run one collector step under a temporary
// allocator, freeze the interface, drain the render device, release cached buffers, optionally
// wait for a continue input, and hand the target scene and the two tables to the scene switch.
#include <cstddef>

#include "script/hosting/loading_services.h"
#include "script/hosting/scene.h"

class ScriptScene final : public Scene {
public:
    ScriptScene(ServiceRegistry* services, Scene* target);
    ~ScriptScene() override;

    const char* type_name() const override { return "ScriptScene"; }
    void activate(LuaStackRef context, ServiceRegistry* services, EntityWorld* world, LuaStackRef scene_table,
                  LuaStackRef carry_table) override;
    void resume(ServiceRegistry* services, bool flag) override;
    void update(LuaStackRef context, ServiceRegistry* services, EntityWorld* world, float dt, LuaStackRef view) override {
        load_step(context, services, world, dt, view);
    }
    void load_step(LuaStackRef context, ServiceRegistry* services, EntityWorld* world, float dt, LuaStackRef view);
    // Begins the default render pass when there is no current pass or it must be begun again.
    void ensure_render_pass(ServiceRegistry* services);

    int32_t step = 0;
    int32_t scene_table_ref = -1;
    int32_t carry_table_ref = -1;
    uint8_t wait_for_input = 0;
    Scene* target = nullptr;
    float elapsed = -1.0f;
    float last_stall_report = 0.0f;

private:
    void short_stall_check();
    void loading_stall_check(ServiceRegistry* services);
    bool step_wait_idle(ServiceRegistry* services);
    void step_collect(ServiceRegistry* services);
    void step_release(ServiceRegistry* services);
    void step_wait_input(ServiceRegistry* services);
    void step_hand_over(LuaStackRef context, ServiceRegistry* services, EntityWorld* world);
};
static_assert(sizeof(ScriptScene) == 72);

// The user datum of the temporary allocator: the saved allocator, its second entry (unused by
// this interpreter's single-function interface), its user datum, and the repeat flag that asks for
// the collection step to run again.
struct TempAllocatorRecord {
    lua_Alloc saved_alloc;
    void* saved_entry2;
    void* saved_ud;
    int32_t repeat;
};
// The temporary allocator's entry points: allocation forwards to the saved allocator and sets the
// repeat flag when it fails; freeing forwards and never fails.
void* temp_script_alloc(void* ud, void* block, size_t old_size, size_t new_size);
void temp_script_free(TempAllocatorRecord* record, void* block, size_t old_size);
// 1 while the loading scene's collector step runs.
extern int32_t g_gc_step_active;

// The global script functions the loading scene calls: two on activation, two before hand-over.
inline constexpr const char* kLoadingBeginFunction = "on_loading_begin";
inline constexpr const char* kLoadingPrepareFunction = "on_loading_prepare";
inline constexpr const char* kLoadingFinishFunction = "on_loading_finish";
inline constexpr const char* kLoadingHandOverFunction = "on_loading_hand_over";

// Stall thresholds (seconds) and the interval between two reports.
inline constexpr float kShortStallSeconds = 10.0f;
inline constexpr float kLoadingStallSeconds = 120.0f;
inline constexpr float kStallReportInterval = 5.0f;

extern LuaBoundClass g_script_scene_class;
