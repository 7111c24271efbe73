// The value panel's rows, height, drawing and script class.
#include "ui/widgets/ui_value_panel.h"

#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_value_panel_class;

UiValuePanel::~UiValuePanel() { clear_rows(); }

// Both lists are emptied together because drawing pairs a label with a value by index.
void UiValuePanel::clear_rows() {
    for (NameHandle* n : labels) name_release(n);
    for (NameHandle* n : values) name_release(n);
    labels.clear();
    values.clear();
}

void UiValuePanel::set_row(NameHandle* label, NameHandle* value) {
    // References first: the new names may be the ones released below.
    name_add_ref(label);
    name_add_ref(value);
    clear_rows();
    labels.push_back(label);
    values.push_back(value);
    invalidate();
}

// These sums must agree with the places draw_content() uses, or rows leave the panel. With the
// default sizes no items give 8 + 28 + 8 = 44, and three give 8 + 28 + 8 + 78 + 8 = 130.
float UiValuePanel::height() {
    if (item_count == 0) return top_padding + header_height + top_padding;
    return top_padding + header_height + row_gap + static_cast<float>(item_count) * row_height + top_padding;
}

void UiValuePanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    ui_cached_draw(*this, ctx, scissor, buffer, [&](DrawList2D& list) {
        const float X = absolute_x(), Y = absolute_y(), W = width(), H = height();
        const float A = world_alpha(), S = world_scale();
        ctx->draw_list_item_piece_c(&list, X, Y, W, H, A);
        const float left = X + side_padding, right = X + W - side_padding, y = Y + top_padding;
        // Draws pair `i` at height `ly`. A style id without a tint drops both texts, and a null
        // name is drawn as an empty string.
        auto line = [&](size_t i, float ly, int32_t font, int32_t style) {
            Colour32 colour{};
            if (!ui_widget_tint(*ctx, style, kUiDefaultColour, &colour)) return;
            const char* value = values[i] ? values[i]->c_str() : "";
            ctx->draw_text(nullptr, &list, labels[i] ? labels[i]->c_str() : "", font, S, colour, left, ly, A, nullptr);
            // The value is measured first so that it ends at `right`: with X 100, W 300 and the
            // default padding, `right` is 382 and a value 50 wide starts at 332.
            const float vw = ctx->measure_text(value, font, S);
            ctx->draw_text(nullptr, &list, value, font, S, colour, right - vw, ly, A, nullptr);
        };
        if (item_count == 0) {
            // `item_count` picks the layout, not the number of rows held: at zero a stored row
            // still shows, without the separator.
            if (!labels.empty()) line(0, y, kValuePanelLineFont, kValuePanelLineStyle);
            return;
        }
        // With Y at 0 and the default sizes, the separator starts at 36 and the first row at 44.
        ctx->fill_rect(&list, left, y + header_height, right - left, kValuePanelSeparator, kUiDefaultColour, A, 0, 0.0f,
                       0.5f, 0.5f);
        float ry = y + header_height + row_gap;
        // Only stored rows are drawn, so an `item_count` of 3 with one row leaves the lower two
        // places blank.
        for (size_t i = 0; i < labels.size(); ++i, ry += row_height) line(i, ry, kValuePanelRowFont, kValuePanelRowStyle);
    });
}

namespace {

int panel_set_row(lua_State* L) {
    auto* p = lua_self<UiValuePanel>(L, g_ui_value_panel_class);
    if (!p) return luaL_argerror(L, 1, "UiValuePanel expected");
    // Both arguments are checked before the Names below exist, because a Lua error leaves the
    // function at once and could skip their destructors. A number passes the check too and is
    // turned into a string in place.
    luaL_checkstring(L, 2);
    luaL_checkstring(L, 3);
    const Name label(lua_tostring(L, 2)), value(lua_tostring(L, 3));
    // set_row() takes references of its own, so the row outlives these two locals.
    p->set_row(label.get(), value.get());
    return 0;
}

constexpr LuaMethod kPanelMethods[] = {{"set_row", panel_set_row}};

void panel_members(LuaClassBuilder& b) {
    using T = UiValuePanel;
    b.field("item_count", &T::item_count)
        .field("top_padding", &T::top_padding)
        .field("header_height", &T::header_height)
        .field("row_height", &T::row_height)
        .field("side_padding", &T::side_padding)
        .field("row_gap", &T::row_gap);
}

const LuaClassSpec kPanelSpec{.name = "UiValuePanel",
                              .bound = &g_ui_value_panel_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiValuePanel>,
                              .bound_part_offset = lua_bound_part_offset<UiValuePanel>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiValuePanel>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiValuePanel>,
                              .methods = kPanelMethods,
                              .members = panel_members};
LUA_REGISTER_CLASS(kPanelSpec);

}  // namespace
