// The sky atmosphere feature as scripts create it: an owned object, constructed without
// arguments and released with its GPU resources when collected. A script attaches a time of day
// (the sky is then drawn in every scene frame, created on its first), optionally an environment,
// and a texture resource the passes read; the feature keeps each attached value alive.
#include <new>

#include "render/render_features_script.h"
#include "render/sky_atmosphere.h"
#include "render/sky_inputs.h"
#include "script/binding/kept_values.h"
#include "script/binding/named_resource_script.h"

LuaBoundClass g_sky_atmosphere_feature_class;

namespace {

// Keys under which the script value keeps what is attached to it.
constexpr int32_t kKeptTimeOfDay = -10;
constexpr int32_t kKeptEnvironment = -11;
constexpr int32_t kKeptResource = -12;

SkyAtmosphereFeature* sky_self(lua_State* L) { return lua_self<SkyAtmosphereFeature>(L, g_sky_atmosphere_feature_class); }

int sky_is_created(lua_State* L) {
    lua_pushboolean(L, sky_self(L)->created != 0);
    return 1;
}
int sky_frame_counter(lua_State* L) {
    lua_pushinteger(L, sky_self(L)->frame_counter);
    return 1;
}
// attach_environment(environment or nil)
int sky_attach_environment(lua_State* L) {
    SkyAtmosphereFeature* sky = sky_self(L);
    sky->attach_environment(lua_optional_native<SkyEnvironment>(L, g_sky_environment_class, 2));
    LuaBinding::keep_with_owner(L, 1, kKeptEnvironment, 2);
    return 0;
}
// attach_time_of_day(time of day or nil): nil takes the sky out of the scene.
int sky_attach_time_of_day(lua_State* L) {
    SkyAtmosphereFeature* sky = sky_self(L);
    sky->attach_time_of_day(lua_optional_native<SkyTimeOfDay>(L, g_sky_time_of_day_class, 2));
    LuaBinding::keep_with_owner(L, 1, kKeptTimeOfDay, 2);
    return 0;
}
int sky_get_resource(lua_State* L) {
    push_named_resource(L, sky_self(L)->resource);
    return 1;
}
// A named resource, or nil for none.
int sky_set_resource(lua_State* L) {
    SkyAtmosphereFeature* sky = sky_self(L);
    sky->set_resource(lua_isnoneornil(L, 2) ? nullptr : named_resource_arg(L, 2));
    LuaBinding::keep_with_owner(L, 1, kKeptResource, 2);
    return 0;
}
int sky_get_quality(lua_State* L) {
    lua_pushinteger(L, sky_self(L)->quality);
    return 1;
}
// 0 to 2; the scene creates the feature again at the new quality.
int sky_set_quality(lua_State* L) {
    SkyAtmosphereFeature* sky = sky_self(L);
    sky->quality = lua_check_int32(L, 2, 0, 2);
    return 0;
}

void construct_sky(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) SkyAtmosphereFeature(); }
// Collection frees the GPU resources of a created feature on the device that created them.
void destruct_sky(LuaClassDescriptor*, void* object) {
    auto* sky = static_cast<SkyAtmosphereFeature*>(object);
    if (sky->created && g_render_system.device) sky->release(g_render_system.device);
    sky->~SkyAtmosphereFeature();
}

const LuaMethod kSkyMethods[] = {{"is_created", sky_is_created},
                                 {"frame_counter", sky_frame_counter},
                                 {"attach_environment", sky_attach_environment},
                                 {"attach_time_of_day", sky_attach_time_of_day}};
const LuaProperty kSkyProperties[] = {{"resource", sky_get_resource, sky_set_resource},
                                      {"quality", sky_get_quality, sky_set_quality}};
LuaBoundClass* const kSkyPrerequisites[] = {&g_sky_time_of_day_class, &g_sky_environment_class, &g_named_resource_class};

const LuaClassSpec kSkySpec{.name = "SkyAtmosphereFeature",
                            .bound = &g_sky_atmosphere_feature_class,
                            .storage = kLuaStorageObject,
                            .alignment = 16,
                            .size_of = lua_size_of<SkyAtmosphereFeature>,
                            .construct = construct_sky,
                            .destruct = destruct_sky,
                            .methods = kSkyMethods,
                            .properties = kSkyProperties,
                            .prerequisites = kSkyPrerequisites};

LuaClassRegistration s_registration(&SkyAtmosphereFeature_register, g_sky_atmosphere_feature_class);

}  // namespace

void SkyAtmosphereFeature_register(LuaRegistrationContext* context) { lua_register_class(context, kSkySpec); }
