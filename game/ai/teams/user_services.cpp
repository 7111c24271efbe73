// The user's services in the running engine: the profile of the local user (its data with the
// defaults of a new profile; no platform identity: the user is not signed in) under the name the
// fixtures look it up by, and the settings and user services the background task host attaches
// to: the engine's settings by key, and no current platform user.
#include <cstdio>

#include "game/ai/teams/background_tasks.h"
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

ServiceStart user_services_start(EngineRun& run) {
    g_profile = new UserProfile;
    g_settings = new EngineSettings(run.setting);
    g_users = new NoPlatformUsers;
    engine_register_service(UserProfile::kServiceName, g_profile);
    engine_register_service(BackgroundTaskHost::kSettingsService, static_cast<TaskSettingsService*>(g_settings));
    engine_register_service(BackgroundTaskHost::kUserService, static_cast<TaskUserService*>(g_users));
    return ServiceStart::running;
}

void user_services_stop(EngineRun&) {
    engine_register_service(UserProfile::kServiceName, nullptr);
    engine_register_service(BackgroundTaskHost::kSettingsService, nullptr);
    engine_register_service(BackgroundTaskHost::kUserService, nullptr);
    delete g_profile;
    delete g_settings;
    delete g_users;
    g_profile = nullptr;
    g_settings = nullptr;
    g_users = nullptr;
}

void user_services_describe(char* out, size_t capacity) {
    if (g_profile)
        std::snprintf(out, capacity, "local profile, %s", g_profile->identity ? "signed in" : "not signed in");
}

constinit const EngineService kUserServices{.name = "user profile",
                                            .boot = BootStage::records,
                                            .frame_stage = FrameStage::none,
                                            .start = user_services_start,
                                            .frame = nullptr,
                                            .stop = user_services_stop,
                                            .publish = nullptr,
                                            .describe = user_services_describe};
EngineServiceRegistration s_user_services(kUserServices);

}  // namespace
