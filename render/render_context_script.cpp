#include "render/render_context_script.h"

LuaBoundClass g_render_context_class;

namespace {
const LuaClassSpec kRenderContextSpec{.name = "RenderContext",
                                      .bound = &g_render_context_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8};
LUA_REGISTER_CLASS(kRenderContextSpec);
}  // namespace
