// The user's services in the running engine: the profile of the local user (its data with the
// defaults of a new profile; no platform identity: the user is not signed in) under the name the
// fixtures look it up by, the settings and user services the background task host attaches to
// (the engine's settings by key, and no current platform user), and the team availability the
// team lists grey out locked teams by (`engine.team_availability`; every team is available until a
// script locks its key).
#include <cstdio>

#include "game/ai/teams/background_tasks.h"
#include "game/ai/teams/team_locks.h"
#include "game/ai/teams/user_profile.h"
#include "platform/services/engine_registry.h"
#include "script/binding/engine_services.h"

namespace {

class EngineSettings final : public TaskSettingsService {
public:
    explicit EngineSettings(const char* (*lookup)(const char*)) : lookup_(lookup) {}
    const char* text(const char* key) const override { return lookup_ && key ? lookup_(key) : nullptr; }

private:
    const char* (*lookup_)(const char*);
};

class NoPlatformUsers final : public TaskUserService {
public:
    TaskUser* current_user() override { return nullptr; }
};

UserProfile* g_profile = nullptr;
EngineSettings* g_settings = nullptr;
NoPlatformUsers* g_users = nullptr;
TeamLocks* g_team_locks = nullptr;

ServiceStart user_services_start(EngineRun& run) {
    g_profile = new UserProfile;
    g_settings = new EngineSettings(run.setting);
    g_users = new NoPlatformUsers;
    g_team_locks = new TeamLocks;
    engine_register_service(UserProfile::kServiceName, g_profile);
    engine_register_service(TeamLocks::kServiceName, static_cast<TeamAvailability*>(g_team_locks));
    engine_register_service(BackgroundTaskHost::kSettingsService, static_cast<TaskSettingsService*>(g_settings));
    engine_register_service(BackgroundTaskHost::kUserService, static_cast<TaskUserService*>(g_users));
    return ServiceStart::running;
}

void user_services_stop(EngineRun&) {
    engine_register_service(UserProfile::kServiceName, nullptr);
    engine_register_service(BackgroundTaskHost::kSettingsService, nullptr);
    engine_register_service(BackgroundTaskHost::kUserService, nullptr);
    engine_register_service(TeamLocks::kServiceName, nullptr);
    delete g_profile;
    delete g_settings;
    delete g_users;
    delete g_team_locks;
    g_profile = nullptr;
    g_settings = nullptr;
    g_users = nullptr;
    g_team_locks = nullptr;
}

void user_services_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_team_locks_class.descriptor, g_team_locks);
    lua_setfield(L, table, "team_availability");
}

void user_services_describe(char* out, size_t capacity) {
    if (g_profile)
        std::snprintf(out, capacity, "local profile, %s, %d teams locked", g_profile->identity ? "signed in" : "not signed in",
                      g_team_locks ? g_team_locks->locked_count() : 0);
}

constinit const EngineService kUserServices{.name = "user profile",
                                            .boot = BootStage::records,
                                            .frame_stage = FrameStage::none,
                                            .start = user_services_start,
                                            .frame = nullptr,
                                            .stop = user_services_stop,
                                            .publish = user_services_publish,
                                            .describe = user_services_describe};
EngineServiceRegistration s_user_services(kUserServices);

}  // namespace
