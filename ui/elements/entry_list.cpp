// The entry list and its filter: entries, page moves, drawing and the script classes.
#include "ui/elements/entry_list.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "script/binding/kept_values.h"
#include "ui/core/ui_context.h"
#include "ui/elements/label_grid.h"
#include "vector/draw_list_2d.h"

// Keeps a one-column list of entries, draws it and exposes it to Lua scripts. A script load
// empties the list, passes each entry table through take_entry with the filter value, and ends in
// finish_load, which sorts the rows, picks a valid selection and invalidates the drawing. The list
// owns its entries while scripts may still hold values for them, so clear detaches each value
// before its entry is destroyed. Drawing works from the same entries and reports itself as final
// only when no wanted texture is still loading.
LuaBoundClass g_ui_entry_filter_class;
LuaBoundClass g_entry_list_kind_enum;
LuaBoundClass g_ui_entry_list_item_class;
LuaBoundClass g_ui_entry_list_class;

namespace {

constexpr int32_t kEntryFont = 5;
constexpr uint32_t kEntryBoxColour = 0xDC4A387Du;
constexpr uint32_t kEntryTextColour = 0xFF6C3FF8u;
constexpr uint32_t kEntryFootColour = 0xFFBEBEBEu;
constexpr int32_t kEntryNoteStyle = 167;
// Used in both directions: rows start this far below the list's floored top, the icon goes back up
// by it and the first two texts go down by it again. With absolute_y at 100.7 the first row's y is
// 115, its icon's y is 100 and its first text's y is 130.
constexpr float kEntryTop = 15.0f;

}  // namespace

UiEntryFilter::UiEntryFilter() : name(name_add_ref(g_empty_name)) {}
// Delegates to the default constructor first because name has no initialiser: the assignment
// replaces a held reference, so there must already be a valid one in the member.
UiEntryFilter::UiEntryFilter(const UiEntryFilter& other) : UiEntryFilter() { *this = other; }
UiEntryFilter& UiEntryFilter::operator=(const UiEntryFilter& other) {
    name_assign(name, other.name);
    filter_value = other.filter_value;
    flag_a = other.flag_a;
    flag_b = other.flag_b;
    return *this;
}
UiEntryFilter::~UiEntryFilter() { name_release(name); }

UiEntryListItem::UiEntryListItem() {
    // The line slots have no initialiser in the class, so each gets its own reference to the empty
    // name here. add_entry can then replace any of them, drawing can read all four, and the
    // destructor can release all four without telling set lines from unset ones.
    for (NameHandle*& l : line) l = name_add_ref(g_empty_name);
}
UiEntryListItem::~UiEntryListItem() {
    named_resource_release(texture);
    for (NameHandle*& l : line) name_release(l);
}

UiEntryList::UiEntryList(UiEnvironment* environment)
    : UiGridList(environment, 2048, 2048, UiGridListRules{UiGridListRules::kKeepInView, UiGridListRules::kBarEntries}),
      extra_name_a(name_add_ref(g_empty_name)),
      extra_name_b(name_add_ref(g_empty_name)) {}

// The entries are cleared explicitly instead of being left to the vector's destructor, which would
// free them without detaching the values that scripts still hold.
UiEntryList::~UiEntryList() {
    clear();
    name_release(extra_name_a);
    name_release(extra_name_b);
}

// Drops the entries and the drawing references but keeps the two extra names, which belong to the
// object until its destructor runs.
void UiEntryList::dispose() {
    clear();
    release_draw_refs();
}

// The script value handed out for an entry reads as destroyed once the entry goes.
void UiEntryList::clear() {
    while (!entries.empty()) {  // last to first
        // Must come before pop_back: detaching needs the entry's address, and after the pop a
        // script value would still point at freed memory.
        LuaBinding::detach_handed_out(entries.back().get());
        entries.pop_back();
    }
    // -1 stands for no selection; entry() turns it into null, and finish_load turns it into the
    // first row.
    selected = -1;
}

// Appends one entry and returns a pointer the list still owns. The pointer stays good while more
// entries are added, because each entry is allocated on its own and only the owning pointers move
// when the vector grows. A null line leaves that slot at the empty name.
UiEntryListItem* UiEntryList::add_entry(int32_t id, const NameHandle* texture_name, NameHandle* const lines[4]) {
    auto e = std::make_unique<UiEntryListItem>();
    e->id = id;
    if (texture_name && texture_name->length() > 0) {
        // Recorded apart from the handle, so that draw_content can tell an entry whose texture is
        // not ready yet from one that never asked for a texture.
        e->wants_texture = 1;
        if (resource_service) e->texture = resource_service->acquire(texture_name->c_str());
    }
    for (int i = 0; i < 4; ++i)
        if (lines[i]) name_assign(e->line[i], lines[i]);
    entries.push_back(std::move(e));
    return entries.back().get();
}

// Any index outside the list gives null, including the -1 of an empty selection, so callers can
// pass selected unchecked.
UiEntryListItem* UiEntryList::entry(int32_t index) {
    return index >= 0 && index < item_count() ? entries[static_cast<size_t>(index)].get() : nullptr;
}

void UiEntryList::finish_load() {
    // Sorting comes before any selection because the selection is a row index and would point at
    // another entry once the rows move.
    sort_rows();
    // Clamps the old selection into the new list. After clear has set -1, a load of 5 entries
    // gives max(min(-1, 4), 0) = 0; a selection of 7 kept over 5 entries would give 4.
    select(std::max(std::min(selected, item_count() - 1), 0));
    move_selection(0);
    select(selected);
    invalidate();
}

// Moves by delta from the edge of the visible page, not from the selected row. With 20 entries,
// first_row 5 and 6 visible rows, the page is rows 5 to 10: a move of +6 starts at 10 and selects
// 16, and a move of -6 starts at 5, reaches -1 and wraps to 19.
bool UiEntryList::move_rows(int32_t delta) {
    const int32_t n = item_count(), v = visible_rows;
    if (n <= 0) return false;
    // The sum is made in 64 bits so that a large first_row plus the visible rows can't overflow
    // before it is cut to the item count.
    const UiGridRange r = selected < 0 || v <= 0 ? UiGridRange{} : UiGridRange{first_row, static_cast<int32_t>(std::min<int64_t>(n, int64_t{first_row} + v))};
    // From the page edge in the direction of the move.
    const int32_t e = std::clamp(delta > 0 ? r.end - 1 : r.first, 0, n - 1);
    // Set directly so that select starts from the page edge. The result below is therefore
    // measured against this edge and not against the row selected before the call.
    selected = e;
    int64_t t = static_cast<int64_t>(e) + delta;
    if (t < 0) t = n - 1;
    // Going past the end stops at the last row first and wraps to row 0 only when the move already
    // started there. With 20 entries, 16 + 6 gives 19, while 19 + 6 gives 0.
    if (t > n - 1) t = e < n - 1 ? n - 1 : 0;
    select(static_cast<int32_t>(t));
    const bool changed = selected != e;
    if (changed) invalidate();
    return changed;
}

void UiEntryList::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx || !ui_grid_begin_draw(this, ctx, scissor, buffer)) return;
    const float a = world_alpha(), s = world_scale();
    const float w = secondary_size, h = row_height;
    const float x0 = absolute_x();
    bool textures_final = true;
    const Colour32 text_colour = ui_colour_of(kEntryTextColour);
    for_each_visible(x0, std::floor(absolute_y()) + kEntryTop, 0.0f, h, [&](int32_t i, float, float y) {
        const UiEntryListItem& e = *entries[static_cast<size_t>(i)];
        fill_rect_centred(ctx, x0, y, w - kEntryCellPadding, h - kEntryCellPadding, a, kEntryBoxColour);
        if (e.texture && e.texture->is_loaded()) {
            const double tw = static_cast<double>(e.texture->width()) * kEntryIconScale;
            const double th = static_cast<double>(e.texture->height()) * kEntryIconScale;
            draw_list->add_quad(e.texture->texture_resource(), x0 - kEntryIconOffset, y - kEntryTop,
                                static_cast<float>(tw), static_cast<float>(th), UvRect{0, 0, 1, 1}, 0, 0.0f,
                                Colour32{255, 255, 255, 255}, a, 0, 0, 0.5f, 0.5f);
        } else if (e.wants_texture) {
            textures_final = false;  // drawn again once it has loaded
        }
        ctx->draw_text(nullptr, draw_list, e.line[0]->c_str(), kEntryFont, 1.5f, text_colour, x0 + kEntryTextX,
                       y + kEntryTop, a, scissor);
        // Measured with the same font and size as the draw call, since the text is placed by its
        // right edge: for a row 800 wide and a text 120 wide it starts at 800 - 120 - 24 = 656
        // from the row's left.
        const float w2 = ctx->measure_text(e.line[1]->c_str(), kEntryFont, kEntryTextSizeB);
        ctx->draw_text(nullptr, draw_list, e.line[1]->c_str(), kEntryFont, kEntryTextSizeB, text_colour,
                       x0 + w - w2 - kEntryTextInset, y + kEntryTop, a, scissor);
        // The wrap width is the row's width less the text's own left offset, so a wrapped line
        // ends at the row's right edge at the latest.
        const std::string note = ctx->wrap_text(e.line[2]->c_str(), kEntryFont, kEntryTextSizeC, 1, w - kEntryTextX);
        ctx->draw_text(nullptr, draw_list, note.c_str(), kEntryFont, kEntryTextSizeC,
                       ui_colour_of(ui_style_colour(ctx, kEntryNoteStyle)), x0 + kEntryTextX, y + kEntryNoteY, a,
                       scissor);
        // Unlike the other three lines, which have fixed text sizes, this one follows the world
        // scale; measuring and drawing must both use it to keep the right edge in place.
        const float w4 = ctx->measure_text(e.line[3]->c_str(), kEntryFont, s);
        ctx->draw_text(nullptr, draw_list, e.line[3]->c_str(), kEntryFont, s, ui_colour_of(kEntryFootColour),
                       x0 + w - w4 - kEntryTextInset, y + h - kEntryBottomInset, a, scissor);
    });
    end_cached_draw(textures_final, scissor, buffer);
}

// --- script classes

namespace {


// --- UiEntryFilter
int filter_set(lua_State* L) {
    UiEntryFilter* f = lua_self<UiEntryFilter>(L, g_ui_entry_filter_class);
    auto* other = static_cast<UiEntryFilter*>(LuaBinding::to_native(L, &g_ui_entry_filter_class.descriptor, 2, nullptr));
    // An argument that yields no filter leaves this one unchanged.
    if (other) *f = *other;
    return 0;
}
void filter_members(LuaClassBuilder& b) {
    b.field("filter_value", &UiEntryFilter::filter_value)
        .field("filter_name", &UiEntryFilter::name)
        .add_bool_field("filter_flag_a", offsetof(UiEntryFilter, flag_a))
        .add_bool_field("filter_flag_b", offsetof(UiEntryFilter, flag_b));
}
constexpr LuaMethod kFilterMethods[] = {{"set", filter_set}};
const LuaClassSpec kFilterSpec{.name = "UiEntryFilter",
                               .bound = &g_ui_entry_filter_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<UiEntryFilter>,
                               .construct = lua_construct_default<UiEntryFilter>,
                               .destruct = lua_destruct<UiEntryFilter>,
                               .methods = kFilterMethods,
                               .members = filter_members};
LUA_REGISTER_CLASS(kFilterSpec);

// --- EntryListKind and UiEntryListItem
constexpr LuaEnumValue kEntryKinds[] = {{"kind_0", 0}, {"check_a", 1}, {"text_11", 2}, {"text_12", 3}};
const LuaClassSpec kKindSpec{.name = "EntryListKind", .bound = &g_entry_list_kind_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kEntryKinds, .enum_default = &kEntryKinds[0]};
LUA_REGISTER_CLASS(kKindSpec);

// The fields are read-only to scripts: an entry's texts and id are set through add_entry alone.
void item_members(LuaClassBuilder& b) {
    b.add_name_field_readonly("line_1", offsetof(UiEntryListItem, line[0]))
        .add_name_field_readonly("line_2", offsetof(UiEntryListItem, line[1]))
        .add_name_field_readonly("line_3", offsetof(UiEntryListItem, line[2]))
        .add_name_field_readonly("line_4", offsetof(UiEntryListItem, line[3]))
        .field_readonly("id", &UiEntryListItem::id);
}
// There is no constructor here and the class is not collectable, because entries belong to their
// list and a script value only refers to one.
const LuaClassSpec kItemSpec{.name = "UiEntryListItem",
                             .bound = &g_ui_entry_list_item_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .collectable = false,
                             .members = item_members};
LUA_REGISTER_CLASS(kItemSpec);

// --- UiEntryList
UiEntryList* list(lua_State* L) { return lua_self<UiEntryList>(L, g_ui_entry_list_class); }
// An entry is handed out as one value, which reads as destroyed once the list drops the entry (its
// clear, its next load, its disposal).
int push_item(lua_State* L, UiEntryListItem* e) { return LuaBinding::push_handed_out(L, g_ui_entry_list_item_class, e); }

// Holds the name references read from the stack for the length of one call. add_entry assigns the
// lines into the entry's own slots, so these references are given back on every normal return.
struct EntryNames {
    NameHandle* texture = nullptr;
    NameHandle* line[4] = {};
    ~EntryNames() {
        name_release(texture);
        for (NameHandle* l : line) name_release(l);
    }
};

// A string field of the table at `table`, or null when absent (checked beforehand).
NameHandle* optional_text(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    NameHandle* name = nullptr;
    // Tests the exact Lua type, so a number is not converted and gives null like a missing field.
    // The returned reference belongs to the caller, which keeps it in EntryNames.
    if (lua_type(L, -1) == LUA_TSTRING) LuaBinding::read_name_arg(L, lua_gettop(L), &name);
    lua_pop(L, 1);
    return name;
}
// The order matters to take_entry: index 0 is the texture and index i + 1 is line i.
constexpr const char* kEntryTextKeys[5] = {"texture_name", "line_1", "line_2", "line_3", "line_4"};

int el_clear(lua_State* L) {
    list(L)->clear();
    return 0;
}
// Takes the id at stack position 2, the texture name at 3 and the four lines at 4 to 7. Unlike
// load_entries it doesn't run finish_load, so the new entry stays last and the selection is
// untouched.
int el_add_textured_entry(lua_State* L) {
    UiEntryList* l = list(L);
    const int32_t id = lua_check_int32(L, 2);
    for (int i = 3; i <= 7; ++i) luaL_checkstring(L, i);  // all checked before any is read
    EntryNames names;
    LuaBinding::read_name_arg(L, 3, &names.texture);
    for (int i = 0; i < 4; ++i) LuaBinding::read_name_arg(L, 4 + i, &names.line[i]);
    return push_item(L, l->add_entry(id, names.texture, names.line));
}
int el_selected_item(lua_State* L) {
    UiEntryList* l = list(L);
    return push_item(L, l->entry(l->selected));
}
int el_entry_at(lua_State* L) {
    UiEntryList* l = list(L);
    return push_item(L, l->entry(ui_grid_script_index(L, 2, l->item_count())));
}
int el_move_rows(lua_State* L) {
    UiEntryList* l = list(L);
    lua_pushboolean(L, l->move_rows(lua_check_int32(L, 2)));
    return 1;
}
// Takes one entry table (at the top of the stack) when the filter accepts it.
void take_entry(lua_State* L, UiEntryList* l, int32_t wanted) {
    // The entry is addressed by its absolute position because the field reads below push values
    // above it. Each return path leaves the stack as it was, which both loops in el_load_entries
    // rely on.
    const int e = lua_gettop(L);
    if (!lua_istable(L, e)) luaL_argerror(L, 3, "a table of entry tables expected");
    lua_getfield(L, e, "filter_value");
    if (lua_isnil(L, -1)) {  // no value to filter on: not taken
        lua_pop(L, 1);
        return;
    }
    if (!lua_isnumber(L, -1)) luaL_argerror(L, 3, "integer expected for filter_value");
    const int32_t v = lua_field_int32(L, -1, 3, "filter_value");
    lua_pop(L, 1);
    // A wanted value of -1 takes every entry that has a filter value; otherwise the two must be
    // equal, so wanted 3 skips an entry with 5.
    if (wanted != -1 && v != wanted) return;
    // Every text is checked before any is read, so an error leaves nothing half-made.
    for (const char* key : kEntryTextKeys) {
        lua_getfield(L, e, key);
        const int type = lua_type(L, -1);
        lua_pop(L, 1);
        if (type != LUA_TNIL && type != LUA_TSTRING) luaL_argerror(L, 3, lua_pushfstring(L, "string expected for %s", key));
    }
    EntryNames names;
    names.texture = optional_text(L, e, kEntryTextKeys[0]);
    for (int i = 0; i < 4; ++i) names.line[i] = optional_text(L, e, kEntryTextKeys[i + 1]);
    // The filter value also becomes the entry's id, so entries taken through a filter other than
    // -1 all share one id.
    l->add_entry(v, names.texture, names.line);
}
int el_load_entries(lua_State* L) {
    UiEntryList* l = list(L);
    auto* f = static_cast<UiEntryFilter*>(LuaBinding::to_native(L, &g_ui_entry_filter_class.descriptor, 2, nullptr));
    // Checked before clear, so a call with a wrong argument keeps the entries already in the list.
    luaL_checktype(L, 3, LUA_TTABLE);
    // No filter means all entries. A newly made filter has the value 0 and so takes only entries
    // whose value is 0.
    const int32_t wanted = f ? f->filter_value : -1;
    l->clear();
    // lua_next walks the raw table and ignores __pairs, so a table with its own iterator has to be
    // driven by hand.
    if (luaL_getmetafield(L, 3, "__pairs")) {
        // The table's own iterator: f, s, c = __pairs(t); repeat k, v = f(s, c) until k is nil.
        lua_pushvalue(L, 3);
        lua_call(L, 1, 3);
        const int fn = lua_gettop(L) - 2;
        for (;;) {
            lua_pushvalue(L, fn);
            lua_pushvalue(L, fn + 1);
            lua_pushvalue(L, fn + 2);
            lua_call(L, 2, 2);
            if (lua_isnil(L, -2)) {
                lua_pop(L, 2);
                break;
            }
            // The key is copied into the control slot before the entry is taken, because the next
            // iterator call needs it and both results are popped at the end of the round. The
            // value stays on top, where take_entry expects it.
            lua_pushvalue(L, -2);
            lua_replace(L, fn + 2);
            take_entry(L, l, wanted);
            lua_pop(L, 2);
        }
        lua_pop(L, 3);
    } else {
        lua_pushnil(L);
        while (lua_next(L, 3)) {
            take_entry(L, l, wanted);
            // Pops the value only; the key must stay on the stack for lua_next to find the
            // following pair.
            lua_pop(L, 1);
        }
    }
    l->finish_load();
    return 0;
}
int el_set_grid(lua_State* L) {
    UiEntryList* l = list(L);
    // The column count is checked and passed on, but this list still lays out one entry per row
    // because its grid_columns returns 1.
    l->set_grid(ui_check_grid_columns(L, 2), lua_check_int32(L, 3));
    return 0;
}
int el_selected_or_none(lua_State* L) {
    UiEntryList* l = list(L);
    return push_item(L, l->selected < 0 ? nullptr : l->entry(l->selected));
}
int el_is_last_selected(lua_State* L) {
    UiEntryList* l = list(L);
    // Also true for an empty list with no selection, since 0 equals -1 + 1.
    lua_pushboolean(L, l->item_count() == l->selected + 1);
    return 1;
}
int el_first_row(lua_State* L) {
    lua_pushinteger(L, list(L)->first_row);
    return 1;
}
constexpr LuaMethod kListMethods[] = {{"clear", el_clear},
                                      {"add_textured_entry", el_add_textured_entry},
                                      {"selected_item", el_selected_item},
                                      {"entry_at", el_entry_at},
                                      {"move_rows", el_move_rows},
                                      {"load_entries", el_load_entries},
                                      {"set_grid", el_set_grid},
                                      {"selected_entry_or_none", el_selected_or_none},
                                      {"is_last_selected", el_is_last_selected}};
// The null setter makes first_row read-only for scripts.
constexpr LuaProperty kListProperties[] = {{"first_row", el_first_row, nullptr}};
void list_members(LuaClassBuilder& b) {
    b.field("extra_name_a", &UiEntryList::extra_name_a)
        .add_bool_field("extra_flag", offsetof(UiEntryList, extra_flag))
        .field("extra_name_b", &UiEntryList::extra_name_b);
}
LuaBoundClass* const kListPrerequisites[] = {&g_entry_list_kind_enum, &g_ui_entry_list_item_class,
                                             &g_ui_entry_filter_class};
const LuaClassSpec kListSpec{.name = "UiEntryList",
                             .bound = &g_ui_entry_list_class,
                             .base = &g_ui_list_view_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 16,
                             .size_of = lua_size_of<UiEntryList>,
                             .bound_part_offset = lua_bound_part_offset<UiEntryList>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiEntryList>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiEntryList>,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .members = list_members,
                             .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
