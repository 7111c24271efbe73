// The scroll bar's range and paging, and its script class (made from an environment).
#include "ui/widgets/ui_scroll_bar.h"

#include <algorithm>

LuaBoundClass g_ui_scroll_bar_class;

void UiScrollBar::set_range(int32_t first, int32_t total, int32_t visible, bool flag) {
    range_flag = flag ? 1 : 0;
    if (total <= visible) {
        steps = 0;
        position = 0;
        thumb_length = height();
        tweens.clear();
    } else {
        steps = total - visible;
        const float track = height();
        thumb_length = std::max(track * static_cast<float>(visible) / static_cast<float>(total), minimum_thumb);
        position = std::min(std::max(first, 0), steps);
    }
    invalidate();
}

int32_t UiScrollBar::page_direction(float y) {
    if (steps <= 0) return 0;
    const float track = height() - thumb_length;
    const float centre = absolute_y() + track * static_cast<float>(position) / static_cast<float>(steps) + thumb_length * 0.5f;
    return y < centre ? -1 : 1;
}

namespace {

void construct_scroll_bar(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    (new (object) UiScrollBar(env))->adopt_script_reference();
}

void scroll_bar_members(LuaClassBuilder& b) {
    b.add_int32_field_readonly("steps", offsetof(UiScrollBar, steps))
        .add_int32_field_readonly("position", offsetof(UiScrollBar, position))
        .add_float_field("minimum_thumb", offsetof(UiScrollBar, minimum_thumb));
}

uintptr_t read_scroll_bar_identity() {
    UiScrollBar probe;
    return *reinterpret_cast<const uintptr_t*>(&probe);
}

const LuaClassSpec kScrollBarSpec{.name = "UiScrollBar",
                                  .bound = &g_ui_scroll_bar_class,
                                  .base = &g_ui_node_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 8,
                                  .size_of = lua_size_of<UiScrollBar>,
                                  .bound_part_offset = lua_bound_part_offset<UiScrollBar>(),
                                  .push = ui_node_push_callback,
                                  .construct = construct_scroll_bar,
                                  .ctor_arg_count = 1,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = read_scroll_bar_identity,
                                  .members = scroll_bar_members};
LUA_REGISTER_CLASS(kScrollBarSpec);

}  // namespace
