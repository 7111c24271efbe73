// The game state as a service of the engine program: the entity world whose component tables
// the game's systems advance (`engine.world`), the game-state object the interface screens share
// (`engine.game_state`, registered under the name the lists find it by), and the frame's `game`
// step. The step calls the
// script's `on_game_frame(frame, dt)`, where the game hands its systems' jobs to the job system
// (the Parts leave each dispatch to the owning script), then waits until the workers have run
// every job handed over, so that animation and the scene read finished game state.
#include <cstdio>

#include "game/state/game_state.h"
#include "game/state/jobs/job_system.h"
#include "platform/services/engine_registry.h"
#include "script/binding/script_state.h"
#include "script/hosting/entity_world.h"
#include "script/binding/engine_services.h"

namespace {

EntityWorld* g_world = nullptr;
GameState* g_game_state = nullptr;
int32_t g_frames = 0;

ServiceStart game_start(EngineRun&) {
    g_world = new EntityWorld();
    g_game_state = new GameState();
    engine_register_service(kGameStateName, g_game_state);
    return ServiceStart::running;
}

void game_frame(EngineRun& run) {
    lua_State* L = run.script;
    if (L) {
        lua_pushinteger(L, run.frame);
        lua_pushnumber(L, run.dt);
        const GlobalHandler handled = script_call_global(L, "on_game_frame", 2);
        if (handled == GlobalHandler::failed) {
            // An os.exit the script called (here or in a callback the engine made since the last
            // frame) ends the loop as it asked, with no failure; so does a stop signal's interrupt,
            // which meets the handler (or its look-up) when the signal comes before or during this
            // step: the run stops with the signal's status, as when it meets the frame handler.
            run.stop_requested = true;
            if (ScriptState::exit_requested()) {
            } else if (ScriptState::take_interrupted()) {
                engine_report("the game frame handler was interrupted in frame %d", run.frame);
            } else {
                engine_report_error("the game frame handler failed in frame %d: the frame loop stops", run.frame);
                run.failed = true;
            }
        } else if (handled == GlobalHandler::ran) {
            ++g_frames;
        }
    }
    engine_job_system()->wait_idle();
}

void game_stop(EngineRun&) {
    engine_register_service(kGameStateName, nullptr);
    delete g_game_state;
    g_game_state = nullptr;
    delete g_world;
    g_world = nullptr;
}

void game_publish(EngineRun&, lua_State* L, int table) {
    script_keep_global_name(L, "on_game_frame");
    LuaBinding::push_object(L, &g_entity_world_class.descriptor, g_world);
    lua_setfield(L, table, "world");
    LuaBinding::push_object(L, &g_game_state_class.descriptor, g_game_state);
    lua_setfield(L, table, "game_state");
}

void game_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d component tables, %d game frames handled", g_world ? g_world->table_count() : 0,
                  g_frames);
}

constinit const EngineService kGameStateService{.name = "game state",
                                                .boot = BootStage::jobs,
                                                .frame_stage = FrameStage::game,
                                                .start = game_start,
                                                .frame = game_frame,
                                                .begin_frame = nullptr,
                                                .stop = game_stop,
                                                .publish = game_publish,
                                                .describe = game_describe};
EngineServiceRegistration s_game_state_service(kGameStateService);

}  // namespace
