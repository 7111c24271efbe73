// The skin panel, its fill child, its drawing, the two skin-piece enumerations and the script class.
#include "ui/widgets/ui_skin_panel.h"

#include "ui/core/ui_constants.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/widgets/ui_fill_rect.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"
#include "script/binding/kept_values.h"

// Draws one skin piece over the node's rectangle into a cached draw list and can hold a reference
// to a fill rectangle, which is a node in its own right and is not drawn by the panel's own
// drawing code. Creation, copying, script assignment and destruction all change the fill through
// set_fill, the one place that adjusts its reference count. Copying shares the fill and ends by
// invalidating, so the copied look is drawn next time. The remainder binds the panel to Lua, along
// with two enumerations for its piece and piece mode.
LuaBoundClass g_ui_skin_panel_class;
LuaBoundClass g_ui_skin_piece_enum;
LuaBoundClass g_ui_skin_piece_mode_enum;
extern LuaBoundClass g_colour32_class;

// Setting null gives back the panel's own reference. One held by a child list is separate and is
// not touched here.
UiSkinPanel::~UiSkinPanel() { set_fill(nullptr); }

void UiSkinPanel::set_fill(UiFillRect* value) {
    // Setting the fill already held changes no counts. Otherwise the new reference is taken and
    // the field switched before the old fill is released, so anything that release sets off
    // already sees the new fill.
    if (value == fill) return;
    if (value) value->add_ref();
    UiFillRect* old = fill;
    fill = value;
    if (old) old->release();
}

UiFillRect* UiSkinPanel::add_fill() {
    // The new object starts with one reference, owned by this function. set_fill makes it two,
    // add_child three, and the release at the end brings it back to two.
    auto* f = new UiFillRect(environment);
    set_fill(f);
    add_child(f);
    f->set_layout(0, 0, 0, 0, 1.0f, 0, 1.0f, 0);
    f->release();  // the child list and `fill` hold it
    // The pointer returned is borrowed. A caller that wants to keep it beyond the panel's hold
    // must add a reference of its own.
    return f;
}

void UiSkinPanel::copy_from(const UiSkinPanel& other) {
    if (&other == this) return;
    copy_layout_from(other);
    flip = other.flip;
    // add_fill builds its child from this environment, so after a copy new fills are made with the
    // other panel's one.
    environment = other.environment;
    // This takes a second reference to the same object, so a change made to the fill through one
    // panel is seen through the other.
    set_fill(other.fill);
    clip_x = other.clip_x;
    clip_y = other.clip_y;
    clip_width = other.clip_width;
    clip_height = other.clip_height;
    clip_enabled = other.clip_enabled;
    custom_colour = other.custom_colour;
    piece = other.piece;
    piece_mode = other.piece_mode;
    use_custom_colour = other.use_custom_colour;
    separate_batch = other.separate_batch;
    // Plain assignments leave the cache as it is. Without this call a panel already drawn would go
    // on replaying its old look.
    invalidate();
}

void UiSkinPanel::set_clip(float x, float y, float w, float h) { ui_set_own_clip(*this, x, y, w, h); }

void UiSkinPanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        // The stored colour is used only while use_custom_colour is set, otherwise the skin's
        // colour applies. Colour, piece and mode are read only during a rebuild, so a change to
        // them shows once the cache has been dropped.
        ui_draw_skin_piece(piece, draw_list, *ctx, use_custom_colour ? custom_colour : kUiSkinColour, absolute_x(),
                           absolute_y(), width(), height(), world_alpha(), 0.0f, piece_mode);
        // The clip is put on the cached list after the piece is recorded, so it too takes effect
        // only when the list is rebuilt.
        ui_apply_own_clip(*this, *draw_list);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    // Standing outside the rebuild, this lets separate_batch take effect on a panel whose drawing
    // is already cached.
    if (separate_batch) draw_list->begins_segment = 1;
    draw_list->flush(scissor, buffer);
}

namespace {

UiSkinPanel* panel_self(lua_State* L) {
    auto* p = static_cast<UiSkinPanel*>(LuaBinding::to_native(L, &g_ui_skin_panel_class.descriptor, 1, nullptr));
    if (!p) luaL_argerror(L, 1, "UiSkinPanel expected");
    return p;
}

int panel_set_custom_colour(lua_State* L) {
    UiSkinPanel* p = panel_self(L);
    const auto* c = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, 2, nullptr));
    if (!c) return luaL_argerror(L, 2, "Colour32 expected");
    // The colour is passed by value, so the panel does not depend on the Lua object staying alive.
    p->set_custom_colour(*c);
    return 0;
}
int panel_add_fill(lua_State* L) {
    // The new fill is not returned to the script, which reaches it through the fill property
    // instead.
    panel_self(L)->add_fill();
    return 0;
}
int panel_copy_from(lua_State* L) {
    UiSkinPanel* p = panel_self(L);
    auto* other = static_cast<UiSkinPanel*>(LuaBinding::to_native(L, &g_ui_skin_panel_class.descriptor, 2, nullptr));
    if (!other) return luaL_argerror(L, 2, "UiSkinPanel expected");
    p->copy_from(*other);
    // The copy points where the original does (its environment): it keeps what the original keeps.
    LuaBinding::copy_kept_values(L, 2, 1);
    return 0;
}
int panel_set_clip(lua_State* L) {
    UiSkinPanel* p = panel_self(L);
    // All four numbers are converted before set_clip runs, so a bad one raises an error and leaves
    // the clip unchanged.
    p->set_clip(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)),
                static_cast<float>(luaL_checknumber(L, 4)), static_cast<float>(luaL_checknumber(L, 5)));
    return 0;
}
int panel_is_loaded(lua_State* L) {
    // The answer is the constant true. This call is kept for its check, which rejects a receiver
    // that is not a panel.
    panel_self(L);
    lua_pushboolean(L, 1);
    return 1;
}
int panel_get_fill(lua_State* L) {
    ui_node_push(L, panel_self(L)->fill);
    return 1;
}
int panel_set_fill(lua_State* L) {
    UiSkinPanel* p = panel_self(L);
    // Nil is taken out first because it is a valid value meaning no fill, while anything else that
    // is not a UiFillRect is an error.
    if (lua_isnil(L, 2)) {
        p->set_fill(nullptr);
        return 0;
    }
    auto* f = static_cast<UiFillRect*>(LuaBinding::to_native(L, &g_ui_fill_rect_class.descriptor, 2, nullptr));
    if (!f) return luaL_argerror(L, 2, "UiFillRect expected");
    // This changes only the reference the panel holds. Unlike add_fill, it neither adds the
    // rectangle to the child list nor sets its layout.
    p->set_fill(f);
    return 0;
}

constexpr LuaMethod kPanelMethods[] = {{"set_custom_colour", panel_set_custom_colour},
                                       {"add_fill", panel_add_fill},
                                       {"copy_from", panel_copy_from},
                                       {"set_clip", panel_set_clip},
                                       {"is_loaded", panel_is_loaded}};
// The fill is a property with its own setter because assignment has to go through set_fill.
// Writing the pointer as a plain field would leave the reference counts wrong.
constexpr LuaProperty kPanelProperties[] = {{"fill", panel_get_fill, panel_set_fill}};

// The helpers follow the width of the fields: piece and piece_mode are single bytes, flip is a
// 32-bit integer. custom_colour is bound by its offset alone, so writing it does not switch
// use_custom_colour on, whereas the set_custom_colour method does both.
void panel_members(LuaClassBuilder& b) {
    b.add_member("piece", &UiSkinPanel::piece, ui_set_enum_byte_member<g_ui_skin_piece_enum, kUiSkinPieceCount>,
                 ui_push_enum_byte_member<g_ui_skin_piece_enum>)
        .add_member("piece_mode", &UiSkinPanel::piece_mode,
                    ui_set_enum_byte_member<g_ui_skin_piece_mode_enum, kUiSkinPieceModeCount>,
                    ui_push_enum_byte_member<g_ui_skin_piece_mode_enum>)
        .add_value_field<g_colour32_class>("custom_colour", offsetof(UiSkinPanel, custom_colour))
        .add_bool_field("use_custom_colour", offsetof(UiSkinPanel, use_custom_colour))
        .add_member("flip", &UiSkinPanel::flip, ui_set_enum_int_member<g_sprite_flip_mode_enum, 4>,
                    ui_push_enum_int_member<g_sprite_flip_mode_enum>)
        .add_bool_field("separate_batch", offsetof(UiSkinPanel, separate_batch));
}

// The number is turned into text and joined to the prefix, so UI_SKIN_VALUE("piece_", 7) becomes
// {"piece_7", 7}. It must be given as a plain literal, since its spelling becomes part of the
// name.
#define UI_SKIN_VALUE(prefix, n) {prefix #n, n}
// The entries run from 0 without gaps, so an entry's index is also its value.
constexpr LuaEnumValue kSkinPieces[] = {
    UI_SKIN_VALUE("piece_", 0),  UI_SKIN_VALUE("piece_", 1),  UI_SKIN_VALUE("piece_", 2),  UI_SKIN_VALUE("piece_", 3),
    UI_SKIN_VALUE("piece_", 4),  UI_SKIN_VALUE("piece_", 5),  UI_SKIN_VALUE("piece_", 6),  UI_SKIN_VALUE("piece_", 7),
    UI_SKIN_VALUE("piece_", 8),  UI_SKIN_VALUE("piece_", 9),  UI_SKIN_VALUE("piece_", 10), UI_SKIN_VALUE("piece_", 11),
    UI_SKIN_VALUE("piece_", 12), UI_SKIN_VALUE("piece_", 13), UI_SKIN_VALUE("piece_", 14), UI_SKIN_VALUE("piece_", 15),
    UI_SKIN_VALUE("piece_", 16), UI_SKIN_VALUE("piece_", 17), UI_SKIN_VALUE("piece_", 18), UI_SKIN_VALUE("piece_", 19),
    UI_SKIN_VALUE("piece_", 20), UI_SKIN_VALUE("piece_", 21), UI_SKIN_VALUE("piece_", 22), UI_SKIN_VALUE("piece_", 23),
    UI_SKIN_VALUE("piece_", 24), UI_SKIN_VALUE("piece_", 25), UI_SKIN_VALUE("piece_", 26), UI_SKIN_VALUE("piece_", 27)};
constexpr LuaEnumValue kSkinPieceModes[] = {UI_SKIN_VALUE("mode_", 0), UI_SKIN_VALUE("mode_", 1),
                                            UI_SKIN_VALUE("mode_", 2), UI_SKIN_VALUE("mode_", 3),
                                            UI_SKIN_VALUE("mode_", 4)};
#undef UI_SKIN_VALUE
// Changing either count without changing its table stops the build. Only the number of entries is
// compared, not their values.
static_assert(std::size(kSkinPieces) == kUiSkinPieceCount && std::size(kSkinPieceModes) == kUiSkinPieceModeCount);

// The default is entry 0 here and for the modes below. It is separate from a new panel's own
// starting values, piece 18 and mode 3.
const LuaClassSpec kSkinPieceSpec{.name = "UiSkinPiece", .bound = &g_ui_skin_piece_enum, .storage = kLuaStorageEnum,
                                  .alignment = 1, .enum_values = kSkinPieces, .enum_default = &kSkinPieces[0]};
const LuaClassSpec kSkinPieceModeSpec{.name = "UiSkinPieceMode", .bound = &g_ui_skin_piece_mode_enum,
                                      .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kSkinPieceModes,
                                      .enum_default = &kSkinPieceModes[0]};
LUA_REGISTER_CLASS(kSkinPieceSpec);
LUA_REGISTER_CLASS(kSkinPieceModeSpec);

// The colour and fill classes are the ones the functions above check arguments against, and the
// two enumerations type the piece members.
LuaBoundClass* const kPanelPrerequisites[] = {&g_ui_constants_class, &g_colour32_class, &g_ui_skin_piece_enum,
                                              &g_ui_skin_piece_mode_enum, &g_ui_fill_rect_class};

const LuaClassSpec kSkinPanelSpec{.name = "UiSkinPanel",
                                  .bound = &g_ui_skin_panel_class,
                                  .base = &g_ui_node_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 8,
                                  .size_of = lua_size_of<UiSkinPanel>,
                                  .bound_part_offset = lua_bound_part_offset<UiSkinPanel>(),
                                  .push = ui_node_push_callback,
                                  .construct = ui_construct_from_environment<UiSkinPanel>,
                                  .ctor_arg_count = 1,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = ui_class_identity<UiSkinPanel>,
                                  .methods = kPanelMethods,
                                  .properties = kPanelProperties,
                                  .members = panel_members,
                                  .prerequisites = kPanelPrerequisites};
LUA_REGISTER_CLASS(kSkinPanelSpec);

}  // namespace
