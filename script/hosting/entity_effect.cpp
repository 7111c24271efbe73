// The entity effect base class's script class: it only lends its class to derived effects.
#include "script/hosting/entity_effect.h"

LuaBoundClass g_entity_effect_class;

namespace {
const LuaClassSpec kEffectSpec{.name = "EntityEffect", .bound = &g_entity_effect_class,
                               .storage = kLuaStorageFrameworkRef, .alignment = 8};
LUA_REGISTER_CLASS(kEffectSpec);
}  // namespace
