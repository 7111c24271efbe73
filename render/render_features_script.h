#pragma once
// The script enumerations of the render-feature options, registered together by one function.
#include "script/binding/lua_class.h"

constexpr int32_t kRenderFeatureOptionCount = 16;

// RenderFeatureOption01 ... RenderFeatureOption16, in that order; other modules convert script
// arguments through these descriptors.
extern LuaBoundClass g_render_feature_options[kRenderFeatureOptionCount];

// Registers the sixteen enumerations, in order, into the namespace table on top of the stack.
void SkyAtmosphereFeature_enums_register(LuaRegistrationContext* context);

// The sky atmosphere feature's script class (an owned object, constructed without arguments).
extern LuaBoundClass g_sky_atmosphere_feature_class;
void SkyAtmosphereFeature_register(LuaRegistrationContext* context);
