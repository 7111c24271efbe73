// The table frame: its defaults, the header band and its script class.
#include "ui/core/ui_table_frame.h"

#include <cmath>
#include <new>

#include "ui/core/ui_constants.h"
#include "vector/draw_list_2d.h"

// Draws a table's header band into a cached draw list and exposes the frame to scripts. A draw
// rebuilds the list only when the cache is stale or the atlas changed, fills the band, lets a
// subclass add captions through draw_captions, and then flushes the list. Scripts create the frame
// through construct and reach part of its layout through members.
LuaBoundClass g_ui_table_frame_class;

// Alpha sits in the top byte: 0xFFE2E6E5 becomes red E2, green E6, blue E5, alpha FF.
Colour32 ui_colour_from_argb(uint32_t v) {
    return Colour32{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
                    static_cast<uint8_t>(v >> 24)};
}

// Each constructor takes its own reference on the shared empty name, which the destructor gives
// back. Code that puts another name in frame_name must leave it owning one reference.
UiTableFrame::UiTableFrame() : frame_name(name_add_ref(g_empty_name)) {}

UiTableFrame::UiTableFrame(UiEnvironment* environment, int32_t capacity, int32_t layer)
    : UiNode(environment, capacity, layer), frame_name(name_add_ref(g_empty_name)) {}

UiTableFrame::~UiTableFrame() { name_release_and_clear(frame_name); }

void UiTableFrame::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // Layout fields and colours are read only during a rebuild, so a change to them shows once the
    // cache is dropped.
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        // Flooring the top puts the band on a whole unit, and the captions receive this same
        // floored value.
        const float x = absolute_x(), y = std::floor(absolute_y());
        ctx->fill_rect(draw_list, x + frame_left, y, table_width, header_height, ui_colour_from_argb(band_colour_a),
                       world_alpha(), 0, 0.0f, 0.5f, 0.5f);
        // Captions come after the fill so that they lie over the band. They go out with a null
        // target.
        draw_captions(ctx, nullptr, y);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

void members(LuaClassBuilder& b) {
    b.field("frame_left", &UiTableFrame::frame_left)
        .field("table_width", &UiTableFrame::table_width)
        .field("header_height", &UiTableFrame::header_height)
        .field("header_left", &UiTableFrame::header_left)
        .field("frame_mode", &UiTableFrame::frame_mode);
}

// Builds the frame in storage the binding supplies, from the single script argument at index
// first, the environment.
void construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    (new (object) UiTableFrame(env, 256, 1024))->adopt_script_reference();
}
// The size, the offset and the identity must name the same class that construct builds.
const LuaClassSpec kSpec{.name = "UiTableFrame",
                         .bound = &g_ui_table_frame_class,
                         .base = &g_ui_node_class,
                         .storage = kLuaStorageFrameworkRef,
                         .alignment = 16,
                         .size_of = lua_size_of<UiTableFrame>,
                         .bound_part_offset = lua_bound_part_offset<UiTableFrame>(),
                         .push = ui_node_push_callback,
                         .construct = construct,
                         .ctor_arg_count = 1,
                         .identity = LuaTypeIdentity::kFromInstance,
                         .read_identity = ui_class_identity<UiTableFrame>,
                         .members = members};
LUA_REGISTER_CLASS(kSpec);

}  // namespace
