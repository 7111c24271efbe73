// The sky atmosphere feature as scripts create it: an owned object, constructed without arguments
// and released with its GPU resources when collected.
#include <new>

#include "render/render_features_script.h"
#include "render/sky_atmosphere.h"

LuaBoundClass g_sky_atmosphere_feature_class;

namespace {

SkyAtmosphereFeature* sky_self(lua_State* L) { return lua_self<SkyAtmosphereFeature>(L, g_sky_atmosphere_feature_class); }

int sky_is_created(lua_State* L) {
    lua_pushboolean(L, sky_self(L)->created != 0);
    return 1;
}
int sky_frame_counter(lua_State* L) {
    lua_pushinteger(L, sky_self(L)->frame_counter);
    return 1;
}

void construct_sky(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) SkyAtmosphereFeature(); }
// Collection frees the GPU resources of a created feature on the device that created them.
void destruct_sky(LuaClassDescriptor*, void* object) {
    auto* sky = static_cast<SkyAtmosphereFeature*>(object);
    if (sky->created && g_render_system.device) sky->release(g_render_system.device);
    sky->~SkyAtmosphereFeature();
}

const LuaMethod kSkyMethods[] = {{"is_created", sky_is_created}, {"frame_counter", sky_frame_counter}};

const LuaClassSpec kSkySpec{.name = "SkyAtmosphereFeature",
                            .bound = &g_sky_atmosphere_feature_class,
                            .storage = kLuaStorageObject,
                            .alignment = 16,
                            .size_of = lua_size_of<SkyAtmosphereFeature>,
                            .construct = construct_sky,
                            .destruct = destruct_sky,
                            .methods = kSkyMethods};

LuaClassRegistration s_registration(&SkyAtmosphereFeature_register, g_sky_atmosphere_feature_class);

}  // namespace

void SkyAtmosphereFeature_register(LuaRegistrationContext* context) { lua_register_class(context, kSkySpec); }
