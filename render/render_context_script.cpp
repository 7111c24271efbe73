/*
 * Defines the class records for render contexts and command lists and registers a spec for each
 * under its script name. Each spec points at its record and describes object storage with an
 * alignment of 8.
 */
#include "render/render_context_script.h"

LuaBoundClass g_render_context_class;
LuaBoundClass g_command_list_class;

namespace {
const LuaClassSpec kRenderContextSpec{.name = "RenderContext",
                                      .bound = &g_render_context_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8};
const LuaClassSpec kCommandListSpec{.name = "CommandList",
                                    .bound = &g_command_list_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8};
LUA_REGISTER_CLASS(kRenderContextSpec);
LUA_REGISTER_CLASS(kCommandListSpec);
}  // namespace
