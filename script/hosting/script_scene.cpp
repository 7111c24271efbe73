// The loading scene: its steps, the temporary allocator around the collector step, and its script
// class.
#include "script/hosting/script_scene.h"

#include <cstring>

#include "platform/services/engine_registry.h"
#include "script/binding/engine_services.h"
#include "script/binding/fatal_error.h"
#include "script/hosting/entity_world.h"
#include "script/binding/instance_identity.h"

using namespace service_names;

// Runs a loading scene as a small state machine: load_step adds the frame time to elapsed and runs
// the one step that the step field names. The steps go from starting the load (0) through waiting
// for idle (1), a collector step (2), UI and render cleanup (3 and 4) and buffer release (5) to an
// optional wait for input (6) and the hand-over (7). A step that is not done leaves the field
// alone, so the next call repeats it. activate must come first, because it stores the two table
// references that the hand-over pushes for the next scene.
int32_t g_gc_step_active = 0;
// May be null, in which case step_wait_idle leaves the journal out of its busy test.
SnapshotJournal* g_script_host_journal = nullptr;

// Follows Lua's allocator contract: a new size of 0 is a free and returns null, which is no
// failure. Other requests go to the saved allocator, and a null result from it sets repeat, which
// makes step_collect run again on the next call.
void* temp_script_alloc(void* ud, void* block, size_t old_size, size_t new_size) {
    auto* record = static_cast<TempAllocatorRecord*>(ud);
    if (new_size == 0) {
        temp_script_free(record, block, old_size);
        return nullptr;
    }
    void* result = record->saved_alloc(record->saved_ud, block, old_size, new_size);
    if (!result) record->repeat = 1;
    return result;
}

void temp_script_free(TempAllocatorRecord* record, void* block, size_t old_size) {
    record->saved_alloc(record->saved_ud, block, old_size, 0);
}

namespace {

// Every service a step names must be registered while the step runs: a missing one is reported
// once by name (and its part of the step is left out).
template <typename T>
T* service(ServiceRegistry* services, const char* name) {
    return require_service<T>(services, name, "ScriptScene");
}
// The current-task service may be absent.
template <typename T>
T* optional_service(ServiceRegistry* services, const char* name) {
    return services ? services->get<T>(name) : nullptr;
}

// Calls a global function of the state with no arguments and no results, unprotected: an error or
// a missing global propagates to the calling script.
void call_global(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    lua_call(L, 0, 0);
}

// The service's own flag and those of its items change under one lock, so code that takes the same
// lock does not find them half switched. Null entries in the item list are skipped.
void set_paused(PauseService* pause, uint8_t paused) {
    if (!pause) return;
    pause->lock();
    pause->paused = paused;
    for (int32_t i = 0; i < pause->item_count; ++i)
        if (pause->items[i]) pause->items[i]->paused = paused;
    pause->unlock();
}

// Reads a boolean field; -1 when it is nil.
int read_bool_field(LuaStackRef table, const char* name) {
    // The field is pushed and popped again, so the stack ends as it began. The three results let a
    // caller tell an absent field from false: nil gives -1, false gives 0 and true gives 1.
    lua_getfield(table.state, table.index, name);
    const int result = lua_isnil(table.state, -1) ? -1 : (lua_toboolean(table.state, -1) ? 1 : 0);
    lua_pop(table.state, 1);
    return result;
}

}  // namespace

// The pin marks the target as owned while it waits. The script constructor below tests the same
// mark to refuse a scene that is already taken.
ScriptScene::ScriptScene(ServiceRegistry*, Scene* next) : target(next) {
    if (target) LuaBinding::pin(target);
}

// A target that was never handed over is destroyed here; after a hand-over the field is null and
// destroy does nothing. The registry references can only be released through a Lua state, so
// without one they are just reset to -1.
ScriptScene::~ScriptScene() {
    Scene* owned = target;
    target = nullptr;
    Scene::destroy(owned);
    if (script_calling_state()) {
        LuaBinding::release_ref(script_calling_state(), &carry_table_ref);
        LuaBinding::release_ref(script_calling_state(), &scene_table_ref);
    }
    carry_table_ref = scene_table_ref = -1;
    LuaBinding::detach(this);
}

// Runs the script's two loading functions first, so an error in either leaves the stored tables
// and the pause state untouched. It then stores the tables, pauses the game, pushes pending work
// along and winds down user and online activity. A missing service is reported and only its part
// is left out.
void ScriptScene::activate(LuaStackRef, ServiceRegistry* services, EntityWorld*, LuaStackRef scene_table,
                           LuaStackRef carry_table) {
    lua_State* L = scene_table.state;
    call_global(L, kLoadingBeginFunction);
    call_global(L, kLoadingPrepareFunction);

    // The old reference is released before the new one is stored, so a second activation does not
    // leave the earlier table held in the registry.
    LuaBinding::release_ref(L, &scene_table_ref);
    LuaBinding::store_ref(L, scene_table.index, &scene_table_ref);
    LuaBinding::release_ref(L, &carry_table_ref);
    LuaBinding::store_ref(L, carry_table.index, &carry_table_ref);

    // An absent field gives -1 and keeps the present wait_for_input; only an explicit value in the
    // scene table overrides it. step_release reads the result to choose step 6 or 7.
    const int wait = read_bool_field(scene_table, "wait_for_input");
    if (wait >= 0) wait_for_input = static_cast<uint8_t>(wait);

    auto* users = service<LocalUserService>(services, kLocalUserService);
    auto* online = service<OnlineSessionService>(services, kOnlineSessionService);
    auto* work = service<WorkCountService>(services, kWorkCountService);
    auto* named = service<NamedWorkService>(services, kNamedWorkService);
    auto* render = service<RenderDeviceService>(services, kRenderDeviceService);
    auto* pause = service<PauseService>(services, kPauseService);
    auto* activation = service<ActivationService>(services, kActivationService);

    if (activation) activation->activate();
    set_paused(pause, 1);
    if (named) named->update();
    if (render && render->device) render->device->run_deferred();
    if (work) work->flush();
    if (users) {
        // The count is clamped to 0 through 4 before it indexes the slots: 6 becomes 4, and -1
        // becomes 0, which skips the loop.
        const int32_t n = users->count < 0 ? 0 : (users->count > 4 ? 4 : users->count);
        for (int32_t i = 0; i < n; ++i) {
            UserSlot& slot = users->slots[i];
            if (slot.script_object) LuaBinding::detach(slot.script_object);
            if (UserBuffer* buffered = slot.buffered) {
                // Only an owned buffer is freed, but the pointer, size and ownership flag are
                // cleared in either case, so another activation cannot free the same buffer again.
                if (buffered->owns_buffer && buffered->buffer) users->free_buffer(buffered->buffer);
                buffered->buffer = nullptr;
                buffered->size = 0;
                buffered->owns_buffer = 0;
                if (buffered->script_object) LuaBinding::detach(buffered->script_object);
            }
        }
    }

    OnlineSessionLink* session = online ? online->session : nullptr;
    // Only a true value takes this branch; false and an absent field both go on to the code below.
    // The branch returns early, so bound objects are not stopped and the stopping flag is not set
    // on this path.
    if (read_bool_field(carry_table, "disconnect_online") == 1) {
        if (session) {
            if (session->has_online_services()) {
                session->close_handles();
                session->shutdown_online_state();
            }
            session->leave_slot();
            session->cancel_transports();
        }
        return;
    }
    if (users)
        for (int32_t i = 0; i < users->bound_count; ++i)
            if (UserBoundObject* object = users->bound_objects[i]; object && object->is_active()) object->stop();
    if (session) {
        session->close_connections();
        session->clear_messages();
        session->stopping = 1;
        session->release_all();
    }
}

// Undoes the pause that activate set, then makes sure a render pass is open to draw into.
void ScriptScene::resume(ServiceRegistry* services, bool) {
    set_paused(service<PauseService>(services, kPauseService), 0);
    ensure_render_pass(services);
}

void ScriptScene::ensure_render_pass(ServiceRegistry* services) {
    auto* passes = service<RenderPassService>(services, kRenderPassService);
    auto* render = service<RenderDeviceService>(services, kRenderDeviceService);
    if (!passes || !render || !render->device) return;
    // A pass is begun only when there is no current one or the current one is in state 1, so a
    // pass in another state is left running.
    if (!passes->current || passes->current->state == 1) render->device->begin_pass(render->default_pass, render->shader_library);
}

// Reports nothing; it only moves last_stall_report forward. loading_stall_check uses the same
// field, so a time noted here also delays its next report.
void ScriptScene::short_stall_check() {
    if (elapsed > kShortStallSeconds && elapsed - last_stall_report > kStallReportInterval) last_stall_report = elapsed;
}

void ScriptScene::loading_stall_check(ServiceRegistry* services) {
    // Both tests must hold: the scene has run longer than the stall limit, and more than one
    // interval has passed since the last noted time. Setting that time to elapsed below keeps a
    // long stall from being reported on every frame.
    if (!(elapsed > kLoadingStallSeconds && elapsed - last_stall_report > kStallReportInterval)) return;
    last_stall_report = elapsed;
    auto* online = service<OnlineSessionService>(services, kOnlineSessionService);
    if (online && online->session) online->session->report_stall(elapsed);
    if (auto* finish = service<FinishPassService>(services, kFinishPassService)) finish->dump_state();
    // A report, every kStallReportInterval of the scene's time: what keeps the loading busy may be
    // the script's own (a search it ended and its session still winds down), and the scene goes on
    // waiting for it as long as the script updates it.
    engine_report_error("script scene: loading has stalled for %.0f s: the scene waits on", static_cast<double>(elapsed));
}

// Step 1: every condition is evaluated on each call, in this order; true while anything is busy.
bool ScriptScene::step_wait_idle(ServiceRegistry* services) {
    // Tests set this flag instead of returning, because several of them also push their work
    // forward, such as run_deferred and the named work's update. Returning at the first busy one
    // would starve the others.
    bool busy = false;
    if (auto* render = service<RenderDeviceService>(services, kRenderDeviceService)) {
        for (int v = 0; v < 2; ++v) {
            // The second view counts only when the two views are distinct; otherwise the loop ends
            // after the first.
            if (v == 1 && !render->views_distinct) break;
            if (PendingViewObject* pending = render->view_pending[v]) {
                pending->flag = 1;
                pending->mark_chain_dirty();
                busy = true;
            }
        }
    }
    auto* jobs = service<JobCountService>(services, kJobCountService);
    if (jobs && jobs->job_count > 0) busy = true;
    if (auto* flag = service<BusyFlagService>(services, kBusyFlagService); flag && flag->is_busy()) busy = true;
    if (auto* render = service<RenderDeviceService>(services, kRenderDeviceService); render && render->device &&
                                                                                      !render->device->run_deferred())
        busy = true;
    if (auto* online = service<OnlineSessionService>(services, kOnlineSessionService); online && online->session) {
        OnlineSessionLink* s = online->session;
        if (s->connections_active() || s->pending_sends > 0 || s->pending_receives > 0 || s->messages_pending() ||
            s->channel_pending() || s->online_state == 1 || s->services_not_ready())
            busy = true;
    }
    auto* users = service<LocalUserService>(services, kLocalUserService);
    if (users && users->is_busy()) busy = true;
    if (auto* task = optional_service<TaskPointerService>(services, kTaskPointerService); task && task->current_task)
        busy = true;
    if (auto* pending = service<PendingCountService>(services, kPendingCountService); pending && pending->pending_count() > 0)
        busy = true;
    auto* finish = service<FinishPassService>(services, kFinishPassService);
    // Sampled here but acted on only after the remaining tests, so the pass runs on a call where
    // nothing else is busy.
    const bool needs_pass = finish && finish->needs_pass();
    if (auto* work = service<WorkCountService>(services, kWorkCountService); work && work->count > 0) busy = true;
    if (auto* named = service<NamedWorkService>(services, kNamedWorkService); named && named->update()) busy = true;
    if (SnapshotJournal* journal = g_script_host_journal; journal && (journal->pending[0] || journal->pending[1])) {
        // A pending journal is updated with the active user's data, or with nulls when there is no
        // active user. It counts as busy either way, so step 1 runs at least once more after the
        // update.
        UserSlot* active = users ? users->active_user() : nullptr;
        if (active)
            journal->update(active->journal_data, finish, jobs);
        else
            journal->update(nullptr, nullptr, nullptr);
        busy = true;
    }
    if (auto* ui = service<UiFrameService>(services, kUiFrameService); ui && ui->frame_state && ui->frame_state->pending > 0)
        busy = true;

    if (busy) {
        loading_stall_check(services);
        return true;
    }
    // Running the pass ends this call without leaving step 1, so the idle tests are all made again
    // before the step can advance. finish is called only once no pass is needed.
    if (needs_pass) {
        finish->run_pass();
        return true;
    }
    if (finish) finish->finish();
    step = 2;
    return false;
}

// Runs one collector step with a wrapper around the state's allocator, which notes whether an
// allocation failed. Without a registered machine or a state it returns and stays at step 2, so
// the loading waits until the state is there.
void ScriptScene::step_collect(ServiceRegistry* services) {
    auto* vm = service<ScriptVmService>(services, kScriptVmService);
    lua_State* L = vm ? vm->state : nullptr;
    if (!L) return;
    TempAllocatorRecord record{};
    // The current allocator and its user data must be read before the wrapper goes in, because the
    // wrapper forwards each request to them and the guard's destructor puts them back.
    record.saved_alloc = lua_getallocf(L, &record.saved_ud);
    record.saved_entry2 = nullptr;
    record.repeat = 0;
    {
        // The record lives in this frame: the saved allocator is put back however the step ends,
        // a finaliser's error unwinding through it included.
        struct TempAllocator {
            lua_State* L;
            TempAllocatorRecord* record;
            TempAllocator(lua_State* state, TempAllocatorRecord* r) : L(state), record(r) {
                lua_setallocf(L, temp_script_alloc, record);
                g_gc_step_active = 1;
            }
            ~TempAllocator() {
                lua_setallocf(L, record->saved_alloc, record->saved_ud);
                g_gc_step_active = 0;
            }
            TempAllocator(const TempAllocator&) = delete;
            TempAllocator& operator=(const TempAllocator&) = delete;
        };
        const TempAllocator temp(L, &record);
        lua_gc(L, LUA_GCSTEP, 256);
    }
    // Progress depends on the failure mark, not on what lua_gc returns: a step without a failed
    // allocation moves on even if the collection cycle is not finished.
    if (record.repeat == 0)
        step = 3;
    else
        short_stall_check();
}

void ScriptScene::step_release(ServiceRegistry* services) {
    if (auto* vm = service<ScriptVmService>(services, kScriptVmService)) vm->maintain();
    auto* rings = service<BufferRingService>(services, kBufferRingService);
    if (ReleaseRing* ring = rings ? rings->ring : nullptr) {
        for (int32_t k = 0; k < ring->count; ++k) {
            // Walks the ring from its oldest entry and wraps at the end: when oldest is the last
            // slot, k = 0 releases that slot and k = 1 releases slot 0.
            const int32_t index = (ring->oldest + k) % kReleaseRingSize;
            if (ring->pool) ring->pool->release(ring->ring[index]);
        }
        ring->count = 0;
        // These pointers are kept apart from the ring entries and are released separately. They
        // are cleared even without a pool, so nothing later picks up an old buffer.
        for (void*& current : ring->current) {
            if (current && ring->pool) ring->pool->release(current);
            current = nullptr;
        }
    }
    if (auto* sets = service<BufferSetService>(services, kBufferSetService)) {
        NameHashMap& map = sets->entries;
        for (int32_t i = 0; map.entries && i < map.capacity; ++i) {
            if (!map.is_live(i)) continue;
            PooledBufferPair* pair = nullptr;
            // The map hands out the address of its value bytes, which hold a pointer to the pair.
            // Copying the bytes reads that pointer without relying on their alignment.
            std::memcpy(&pair, map.value_at(i), sizeof(pair));
            if (!pair) continue;
            for (PooledBuffer& b : pair->buffers) {
                if (b.buffer && b.pool) b.pool->release(b.buffer);
                // Cleared after the release, so another pass over the map does not give the same
                // buffer back twice.
                b.buffer = nullptr;
            }
        }
    }
    step = wait_for_input ? 6 : 7;
}

// Looks for the first pressed pair in table order and runs its action; a pair counts when either
// device has its code down. A missing input service leaves the scene waiting in step 6, and a
// missing device only drops its half of each test.
void ScriptScene::step_wait_input(ServiceRegistry* services) {
    struct CodePair {
        int32_t on_a, on_b, action;  // action 0 none, 1 hand over, 2 maintain, 3 debug
    };
    static constexpr CodePair kPairs[] = {{7, 65, 1}, {8, 130, 2}, {9, 49, 0}, {6, 51, 0},
                                          {21, 174, 0}, {19, 175, 0}, {11, 44, 0}, {10, 26, 3}};
    auto* input = service<InputService>(services, kInputService);
    if (!input) return;
    InputDeviceQuery query_a{};
    query_a.first = -1;
    query_a.second = 0;
    query_a.kind = 2;
    InputDeviceQuery query_b{};
    query_b.first = -1;
    query_b.second = -1;
    query_b.kind = 1;
    InputDevice* a = input->find_device(query_a);
    InputDevice* b = input->find_device(query_b);
    for (const CodePair& pair : kPairs) {
        const bool pressed = (a && input->is_pressed(a, pair.on_a)) || (b && input->is_pressed(b, pair.on_b));
        if (!pressed) continue;
        if (pair.action == 1) step = 7;
        if (pair.action == 2) {
            if (auto* vm = service<ScriptVmService>(services, kScriptVmService)) vm->maintain();
        }
        if (pair.action == 3) {
            if (auto* debug = service<DebugActionService>(services, kDebugActionService)) debug->run();
        }
        // The first pressed pair ends the search, even when its action is 0. With codes 9 and 10
        // both down on the first device, the row with 9 matches first and returns, so the debug
        // action of the row with 10 does not run.
        return;
    }
}

// Gives the target to the scene switch together with the two stored tables. The script's finish
// and hand-over functions run first, so an error in them propagates while this scene still owns
// its target.
void ScriptScene::step_hand_over(LuaStackRef context, ServiceRegistry* services, EntityWorld* world) {
    if (auto* ui = service<UiFrameService>(services, kUiFrameService)) ui->frozen = 0;
    lua_State* L = script_calling_state();
    call_global(L, kLoadingFinishFunction);
    call_global(L, kLoadingHandOverFunction);
    // Taken before the tables are pushed, so they land at base + 1 and base + 2: with 5 values on
    // the stack they are at 6 and 7.
    const int base = lua_gettop(L);
    LuaBinding::push_ref(L, scene_table_ref);
    LuaBinding::push_ref(L, carry_table_ref);
    OwnedScene record{target, 1};
    // Ownership is now in the record. The field must be null before the switch runs, or this
    // scene's destructor would destroy a scene that the switch already owns.
    target = nullptr;
    // Drops this scene's pin; the switch sets its own when it takes the target.
    if (record.scene) LuaBinding::unpin(record.scene);
    switch_scene(context, services, &record, world, LuaStackRef{L, base + 1}, LuaStackRef{L, base + 2});
    // The stack is cut back only if both pushed slots are still there. lua_settop would otherwise
    // fill a shorter stack up with nils.
    if (lua_gettop(L) >= base + 2) lua_settop(L, base);
}

void ScriptScene::load_step(LuaStackRef context, ServiceRegistry* services, EntityWorld* world, float dt, LuaStackRef) {
    elapsed += dt;
    switch (step) {
    case 0: {
        auto* vector = service<VectorGraphicsService>(services, kVectorGraphicsService);
        // The load is not started while vector graphics work is pending; the step stays at 0 and
        // is tried again on the next call.
        if (vector && vector->pending_work > 0) {
            short_stall_check();
            return;
        }
        if (auto* start = service<LoadStartService>(services, kLoadStartService)) start->start();
        if (auto* clear = service<LoadClearService>(services, kLoadClearService)) clear->clear();
        step = 1;
        return;
    }
    case 1:
        // The result is not needed here, since step_wait_idle sets step to 2 itself once
        // everything is idle.
        step_wait_idle(services);
        return;
    case 2:
        step_collect(services);
        return;
    case 3: {
        if (auto* vm = service<ScriptVmService>(services, kScriptVmService)) vm->maintain();
        if (auto* ui = service<UiFrameService>(services, kUiFrameService)) {
            if (ui->source) {
                ui->source->clear_list();
                ui->source->list_count = 0;
            }
            // The UI is updated once with a time of zero after its list was emptied, and only then
            // frozen. The hand-over lifts the freeze again.
            if (ui->frame_state) ui->frame_state->update(ui->source, services, ui->layer, 0.0f);
            ui->frozen = 1;
        }
        step = 4;
        return;
    }
    case 4: {
        auto* render = service<RenderDeviceService>(services, kRenderDeviceService);
        LoadingRenderDevice* device = render ? render->device : nullptr;
        if (device) device->destroy_pending_materials();
        // Without a device there is nothing to wait for and the step moves on. With one, it
        // repeats until run_deferred returns true.
        if (!device || device->run_deferred()) step = 5;
        return;
    }
    case 5:
        step_release(services);
        return;
    case 6:
        step_wait_input(services);
        return;
    case 7:
        step_hand_over(context, services, world);
        return;
    default:
        return;
    }
}

LuaBoundClass g_script_scene_class;

namespace {

// ScriptScene(services, target). The loading scene owns its target until it hands it over, so a
// scene that already has an owner (the target of another loading scene, the current scene, one the
// switch has retired or one destroyed while it runs) is refused: two owners would destroy it twice.
void construct_script_scene(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* services = static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, first, nullptr));
    auto* next = static_cast<Scene*>(LuaBinding::to_native(L, &g_scene_class.descriptor, first + 1, nullptr));
    // Tested before the object is built: luaL_error does not return, so a refused target leaves no
    // ScriptScene behind and its pin is not touched.
    if (next && (next->pinned || next->destroy_pending()))
        luaL_error(L, "ScriptScene: bad argument #2 (a Scene without an owner expected, got one that is %s)",
                   next->destroy_pending() ? "being destroyed" : "already a loading scene's target or the scene switch's (current or retired)");
    // The constructor pins the target, so a second ScriptScene given the same scene fails the test
    // above.
    new (object) ScriptScene(services, next);
}

int32_t script_scene_size() { return 72; }

// The step and the option, for diagnostics.
int script_scene_step(lua_State* L) {
    lua_pushinteger(L, lua_self<ScriptScene>(L, g_script_scene_class)->step);
    return 1;
}

constexpr LuaProperty kScriptSceneProperties[] = {{"step", script_scene_step, nullptr}};

// Names the Scene class as its base. The two constructor arguments are the ones
// construct_script_scene reads at first and first + 1.
const LuaClassSpec kScriptSceneSpec{.name = "ScriptScene",
                                    .bound = &g_script_scene_class,
                                    .base = &g_scene_class,
                                    .storage = kLuaStorageFrameworkRef,
                                    .alignment = 8,
                                    .size_of = script_scene_size,
                                    .bound_part_offset = lua_bound_part_offset<ScriptScene>(),
                                    .construct = construct_script_scene,
                                    .ctor_arg_count = 2,
                                    .identity = LuaTypeIdentity::kFromInstance,
                                    .read_identity = lua_instance_identity<ScriptScene, nullptr, nullptr>,
                                    .properties = kScriptSceneProperties};
LUA_REGISTER_CLASS(kScriptSceneSpec);

}  // namespace
