// The tri-text panel and its script class.
#include "ui/controls/tri_text_panel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ui/core/ui_context.h"
#include "vector/draw_list_2d.h"

// Draws a banner with four texts and gives Lua access to those texts. The geometry is built into a
// draw list in absolute coordinates, with scale and alpha already applied, so a moved node or a
// changed text shows only at the next rebuild. Each of the three interned names holds a reference
// from construction to destruction, while the tag is stored inline in the object. The script
// accessors at the end work on raw field addresses, one pair for the names and one for the tag.
LuaBoundClass g_ui_tri_text_panel_class;

namespace {
constexpr Colour32 kPieceTint{0xF2, 0xF2, 0xF2, 0xFF};
constexpr Colour32 kTextColour{255, 255, 255, 255};
constexpr int32_t kMainFont = 14, kValueFont = 0, kDetailFont = 16, kTagFont = 1;
constexpr float kTextSize = 1.0f;
constexpr float kValueTop = 0.1f, kDetailTop = 0.55f, kTagTop = 0.05f, kMainLeft = 0.05f;
}  // namespace

// The field is cleared before the text is measured, so text must not point into field. It must
// also be non-null, and size must be at least 1.
void copy_utf8_field(char* field, int32_t size, const char* text) {
    // This supplies the terminator, since the memcpy below copies only the n text bytes.
    std::memset(field, 0, static_cast<size_t>(size));
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(size - 1)) {
        // With size 64, n starts at 63. If a three-byte character fills bytes 62 to 64, byte 63 is
        // a continuation byte, so n drops to 62, the lead byte, and the whole character is left
        // out.
        n = static_cast<size_t>(size - 1);
        // Step back over continuation bytes so the cut falls between characters.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(field, text, n);
}

// Each field takes its own reference to the shared empty name, so drawing can call c_str() without
// a null test and the destructor has one reference per field to give back.
UiTriTextPanel::UiTriTextPanel()
    : main_text(name_add_ref(g_empty_name)), value_text(name_add_ref(g_empty_name)),
      detail_text(name_add_ref(g_empty_name)) {
    // The class gives tag_text no initial value, and it is measured as a C string on the first
    // rebuild.
    std::memset(tag_text, 0, sizeof tag_text);
}

UiTriTextPanel::UiTriTextPanel(UiEnvironment* environment)
    : UiNode(environment, 16, 8), main_text(name_add_ref(g_empty_name)), value_text(name_add_ref(g_empty_name)),
      detail_text(name_add_ref(g_empty_name)) {
    std::memset(tag_text, 0, sizeof tag_text);
}

UiTriTextPanel::~UiTriTextPanel() {
    name_release_and_clear(main_text);
    name_release_and_clear(value_text);
    name_release_and_clear(detail_text);
}

void UiTriTextPanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // An atlas change forces a rebuild because the cap's proportions come from its atlas
    // rectangle.
    if (!cache_valid || ctx->atlas_changed) {
        draw_list->clear();
        const float s = world_scale(), a = world_alpha();
        // W is half the node's width, which is why the body length below uses 2 * W for the full
        // width.
        const float W = width() * kTriTextWidthFactor, H = height();
        const float x = absolute_x(), y = absolute_y();
        const float T = std::max(ctx->measure_text(main_text->c_str(), kMainFont, s),
                                 ctx->measure_text(tag_text, kMainFont, s));
        const UiAtlasRect cap = ctx->atlas_rect(kTriTextCapSprite);
        // A cap rectangle without height gives ratio 0 instead of a division by zero; the cap then
        // has no width and the body takes the full length.
        const float ratio = cap.bottom > cap.top ? (cap.right - cap.left) / (cap.bottom - cap.top) : 0.0f;
        cap_width = H * ratio * kTriTextPixelFactor;
        // Body and cap together span the node's width plus T. With width 200, T 50 and a cap of
        // 20, the body is 230 long and the cap ends at x + 250.
        body_length = 2.0f * W + T - cap_width;
        ctx->draw_sprite(draw_list, kTriTextBodySprite, 1, x, y, body_length, H, 0.0f, kPieceTint, a, 0);
        ctx->draw_sprite(draw_list, kTriTextCapSprite, 1, x + body_length, y, cap_width, H, 0.0f, kPieceTint, a, 0);
        const float vw = ctx->measure_text(value_text->c_str(), kValueFont, s);
        // Subtracting the measured width makes the value end at x + W, the middle of the node; the
        // detail text below ends there too.
        ctx->draw_text(nullptr, draw_list, value_text->c_str(), kValueFont, kTextSize, kTextColour,
                       x + W - vw * kTriTextPixelFactor, y + H * kValueTop, a, scissor);
        const float dw = ctx->measure_text(detail_text->c_str(), kDetailFont, s);
        ctx->draw_text(nullptr, draw_list, detail_text->c_str(), kDetailFont, kTextSize, kTextColour,
                       x + W - dw * kTriTextPixelFactor, y + H * kDetailTop, a, scissor);
        const char* main = main_text->c_str();
        // The count is of line breaks, so one is added for the last line; an empty text still
        // counts as one line.
        const float lines = static_cast<float>(std::count(main, main + main_text->length(), '\n')) + 1.0f;
        const float line = ctx->set_font_size(kMainFont, kTextSize);
        // The main text grows upwards from the bottom edge: with H 40 and two lines of 12 it
        // starts at y + 16.
        ctx->draw_text(nullptr, draw_list, main, kMainFont, kTextSize, kTextColour, x + W * kMainLeft,
                       y + H - lines * line, a, scissor);
        ctx->draw_text(nullptr, draw_list, tag_text, kTagFont, kTextSize, kTextColour, x + W * kMainLeft,
                       y + H * kTagTop, a, scissor);
        cache_valid = 1;
    }
    // The flush runs on every draw, also when the cached list is reused.
    draw_list->flush("tri_text", scissor, buffer);
}

namespace {

int set_interned(lua_State* L, int arg, void* field) {
    LuaBinding::read_name_arg(L, arg, static_cast<NameHandle**>(field));
    return 0;
}
int push_interned(lua_State* L, const void* field) {
    // The member is itself a pointer, so field is the address of that pointer; a null name reads
    // as an empty string in Lua.
    const NameHandle* n = *static_cast<NameHandle* const*>(field);
    lua_pushstring(L, n ? n->c_str() : "");
    return 1;
}
int set_tag(lua_State* L, int arg, void* field) {
    // luaL_checkstring raises its error before the copy starts, so a wrong argument leaves the old
    // tag in place. The copy ends at the first zero byte or after at most 63 bytes.
    copy_utf8_field(static_cast<char*>(field), kTriTextTagSize, luaL_checkstring(L, arg));
    return 0;
}
int push_tag(lua_State* L, const void* field) {
    lua_pushstring(L, static_cast<const char*>(field));
    return 1;
}
void panel_members(LuaClassBuilder& b) {
    // The accessors cast the field address without a check, so each member must be paired with the
    // functions for its own type: a NameHandle pointer or the char array.
    b.add_member("main_text", &UiTriTextPanel::main_text, set_interned, push_interned)
        .add_member("value_text", &UiTriTextPanel::value_text, set_interned, push_interned)
        .add_member("detail_text", &UiTriTextPanel::detail_text, set_interned, push_interned)
        .add_member("tag_text", &UiTriTextPanel::tag_text, set_tag, push_tag);
}
const LuaClassSpec kPanelSpec{.name = "UiTriTextPanel",
                              .bound = &g_ui_tri_text_panel_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiTriTextPanel>,
                              .bound_part_offset = lua_bound_part_offset<UiTriTextPanel>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiTriTextPanel>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiTriTextPanel>,
                              .members = panel_members};
LUA_REGISTER_CLASS(kPanelSpec);

}  // namespace
