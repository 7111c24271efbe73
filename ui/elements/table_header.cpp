// The table header's caption layout and its script class, whose three column properties read and
// write whole script tables.
#include "ui/elements/table_header.h"

#include <new>

#include "script/binding/stack_ref.h"
#include "ui/core/ui_constants.h"
#include "vector/draw_list_2d.h"

// Draws a table's column captions in one line across the header and lets scripts read and replace
// the widths, alignments and names behind them. The three lists are parallel: draw_captions pairs
// them by index, stops at the shorter of names and widths, and treats a missing alignment as left.
// Names are counted string references and are therefore emptied through clear_names, while widths
// and alignments are plain values. Each list setter replaces its whole list and then invalidates
// the header.
LuaBoundClass g_ui_table_header_class;
extern LuaBoundClass g_colour32_class;

UiTableHeader::~UiTableHeader() { clear_names(); }

// Releases from last to first. The decrement inside the condition lets an unsigned index stop at
// zero without wrapping, and an empty list skips the loop.
void UiTableHeader::clear_names() {
    for (size_t i = column_names.size(); i-- > 0;) name_release(column_names[i]);
    column_names.clear();
}

void UiTableHeader::draw_captions(UiContext* ctx, UiTargetSize* target, float y) {
    if (column_names.empty()) return;
    float x = absolute_x() + header_left;
    for (size_t i = 0; i < column_names.size() && i < column_widths.size(); ++i) {
        // Widths are fractions of the table: 0.25 of 800 gives 200.
        const float W = column_widths[i] * table_width;
        const char* caption = column_names[i]->c_str();
        const float base_width = ctx->measure_text(caption, kCaptionFont, kCaptionBase);
        // A caption too wide for its column shrinks in proportion: 120 wide in a column of 90
        // gives 0.75 of the base size. Captions that fit are never enlarged.
        const float size = base_width > W ? W / base_width * kCaptionBase : kCaptionBase;
        // Measured again at the final size, because the alignment below needs the width as drawn.
        const float T = ctx->measure_text(caption, kCaptionFont, size);
        const float H = static_cast<float>(ui_count_newlines(caption) + 1) * ctx->set_font_size(kCaptionFont, size);
        // Skips empty captions and columns of zero width, which leave nothing to draw.
        if (size != 0.0f && H > 0.0f && T > 0.0f) {
            const int32_t align = i < column_aligns.size() ? column_aligns[i] : 0;
            float offset = 0.0f;
            // Alignments 1 and 2 are placed alike. With 3 the caption ends at the column's right
            // edge: width 80 in a column of 200 starts at 120.
            if (align == 1 || align == 2) offset = (W - T) * kCaptionHalf;
            else if (align == 3) offset = W - T;
            ctx->draw_text(target, draw_list, caption, kCaptionFont, size, caption_colour, x + offset,
                           y + header_height * kCaptionHalf - H * kCaptionHalf, kCaptionBase, nullptr);
        }
        // Advances for skipped captions too, so the following ones keep their columns.
        x += W;
    }
}

namespace {

UiTableHeader* self(lua_State* L) { return lua_self<UiTableHeader>(L, g_ui_table_header_class); }

int get_widths(lua_State* L) {
    const UiTableHeader* h = self(L);
    // A new table on each read, so a script that edits it must assign it back to change the
    // header.
    lua_createtable(L, static_cast<int>(h->column_widths.size()), 0);
    for (size_t i = 0; i < h->column_widths.size(); ++i) {
        lua_pushnumber(L, h->column_widths[i]);
        // Stores the value at the top and pops it, leaving the table on top; script indices start
        // at 1.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}
int set_widths(lua_State* L) {
    UiTableHeader* h = self(L);
    h->column_widths.clear();
    // Keys are ignored: values are appended in the order the pairs are visited.
    lua_for_each_pair(L, 2, [&](int, int value) {
        h->column_widths.push_back(static_cast<float>(luaL_checknumber(L, value)));
    });
    h->invalidate();
    return 0;
}
int get_aligns(lua_State* L) {
    const UiTableHeader* h = self(L);
    lua_createtable(L, static_cast<int>(h->column_aligns.size()), 0);
    for (size_t i = 0; i < h->column_aligns.size(); ++i) {
        // Pushed as values of the alignment enum, the same type the setter reads back.
        LuaBinding::push_enum_value(L, &g_text_align_enum.descriptor, h->column_aligns[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}
int set_aligns(lua_State* L) {
    UiTableHeader* h = self(L);
    h->column_aligns.clear();
    lua_for_each_pair(L, 2, [&](int, int value) { h->column_aligns.push_back(ui_enum_value(L, value, g_text_align_enum)); });
    h->invalidate();
    return 0;
}
int get_names(lua_State* L) {
    const UiTableHeader* h = self(L);
    lua_createtable(L, static_cast<int>(h->column_names.size()), 0);
    for (size_t i = 0; i < h->column_names.size(); ++i) {
        lua_pushstring(L, h->column_names[i]->c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}
int set_names(lua_State* L) {
    UiTableHeader* h = self(L);
    // The old names must be released here; a plain clear of the vector would leak their
    // references.
    h->clear_names();
    lua_for_each_pair(L, 2, [&](int, int value) {
        const char* text = luaL_checkstring(L, value);
        h->column_names.push_back(StringPool::instance().intern(text));
    });
    h->invalidate();
    return 0;
}
constexpr LuaProperty kProperties[] = {{"column_widths", get_widths, set_widths},
                                       {"column_aligns", get_aligns, set_aligns},
                                       {"column_names", get_names, set_names}};

// The colour class converts to a pointer into its value, so the setter copies from there.
int set_colour(lua_State* L, int arg, void* field) {
    const auto* c = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, arg, nullptr));
    // A value that does not convert leaves the colour as it was.
    if (c) *static_cast<Colour32*>(field) = *c;
    return 0;
}
int push_colour(lua_State* L, const void* field) {
    return g_colour32_class.descriptor.push(L, &g_colour32_class.descriptor, field);
}
// Scripts see the field caption_colour under the name text_colour.
void members(LuaClassBuilder& b) { b.add_member("text_colour", &UiTableHeader::caption_colour, set_colour, push_colour); }

// The alignment enum and the colour class are needed by the property and member conversions above.
LuaBoundClass* const kPrerequisites[] = {&g_text_align_enum, &g_colour32_class};
const LuaClassSpec kSpec{.name = "UiTableHeader",
                         .bound = &g_ui_table_header_class,
                         .base = &g_ui_table_frame_class,
                         .storage = kLuaStorageFrameworkRef,
                         .alignment = 16,
                         .size_of = lua_size_of<UiTableHeader>,
                         .bound_part_offset = lua_bound_part_offset<UiTableHeader>(),
                         .push = ui_node_push_callback,
                         .construct = ui_construct_from_environment<UiTableHeader>,
                         .ctor_arg_count = 1,
                         .identity = LuaTypeIdentity::kFromInstance,
                         .read_identity = ui_class_identity<UiTableHeader>,
                         .properties = kProperties,
                         .members = members,
                         .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kSpec);

}  // namespace
