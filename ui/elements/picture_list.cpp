// The picture list: loading from a picture catalogue, selection that keeps its row in view, the
// tile drawing and the script classes of the entries, their array and the list.
#include "ui/elements/picture_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "script/binding/named_resource_service.h"
#include "script/binding/script_record_array.h"
#include "script/modules/availability_filter.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/elements/tile_grid.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_picture_entry_class;
LuaBoundClass g_picture_entry_array_class;
LuaBoundClass g_ui_picture_list_class;

// ---- entry

PictureEntry::PictureEntry(const PictureEntry& o) : definition(o.definition), picture(o.picture), available(o.available) {
    if (picture) ++picture->references;
}
PictureEntry::PictureEntry(PictureEntry&& o) noexcept
    : definition(o.definition), picture(std::exchange(o.picture, nullptr)), available(o.available) {}
PictureEntry& PictureEntry::operator=(const PictureEntry& o) {
    if (this == &o) return *this;
    if (o.picture) ++o.picture->references;
    release_picture();
    definition = o.definition, picture = o.picture, available = o.available;
    return *this;
}
PictureEntry& PictureEntry::operator=(PictureEntry&& o) noexcept {
    if (this == &o) return *this;
    release_picture();
    definition = o.definition, picture = std::exchange(o.picture, nullptr), available = o.available;
    return *this;
}
PictureEntry::~PictureEntry() { release_picture(); }
void PictureEntry::release_picture() {
    named_resource_release(picture);
    picture = nullptr;
}

// ---- list

UiPictureList::UiPictureList(UiEnvironment* environment) : UiListView(environment, 2048, 1024) {}

UiPictureList::~UiPictureList() {
    release_entries();
    release_catalogue();
}

void UiPictureList::dispose() {
    release_entries();
    release_catalogue();
    UiListView::dispose();
}

void UiPictureList::pin_catalogue(lua_State* L, int arg) {
    LuaBinding::release_ref(L, &catalogue_ref);
    LuaBinding::store_ref(L, arg, &catalogue_ref);
}

void UiPictureList::release_catalogue() { LuaBinding::release_ref(script_calling_state(), &catalogue_ref); }

float UiPictureList::column_width(int32_t) {
    return tiles_per_row < 1 ? 0.0f : width() / static_cast<float>(tiles_per_row);
}

void UiPictureList::release_entries() { entries.clear(); }

void UiPictureList::load_entries(const PictureCatalogue& catalogue, NamedResourceService* resources,
                                 const AvailabilityFilter* filter, int32_t level, int32_t allowance) {
    release_entries();
    entries.reserve(catalogue.records.size());
    for (const PictureCatalogueRecord& source : catalogue.records) {
        PictureEntry& e = entries.emplace_back();
        // The map decides which record an id stands for; an unmapped id has no definition, so
        // neither tests nor a picture.
        const PictureCatalogueRecord* found = catalogue.find(source.id);
        if (!found) continue;
        e.definition = *found;
        const PictureCatalogueRecord& d = *e.definition;
        e.available = d.required_level <= level && (!filter || filter->key_passes(static_cast<uint32_t>(d.key_value))) &&
                      (!d.restricted || allowance > 0);
        e.picture = resources ? resources->acquire(d.picture->c_str()) : nullptr;
    }
    invalidate();
}

const PictureEntry* UiPictureList::selected_entry() const {
    return selected >= 0 && selected < static_cast<int32_t>(entries.size()) ? &entries[static_cast<size_t>(selected)]
                                                                            : nullptr;
}

bool UiPictureList::select(int32_t index) {
    const bool changed = UiListView::select(index);
    // Keep the selected tile's row in view.
    if (tiles_per_row >= 1 && selected >= 0) {
        const int32_t row = selected / tiles_per_row, v = std::max(1, visible_rows);
        if (row < first_row) first_row = row;
        else if (row >= int64_t{first_row} + v) first_row = row - v + 1;
    } else {
        first_row = 0;
    }
    return changed;
}

bool UiPictureList::move(int32_t delta, bool within_row) {
    const GridMove m = grid_move(item_count(), selected, tiles_per_row, delta, within_row);
    if (!m.valid) return false;
    if (m.reset) selected = 0;
    return select(m.target);
}

void UiPictureList::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    if (is_cache_valid() && !ctx->atlas_changed) {
        draw_list->flush(scissor, buffer);
        return;
    }
    draw_list->clear();
    const float alpha = world_alpha(), tw = column_width(0), th = row_height;
    const TileRange range = tile_range(first_row, tiles_per_row, visible_rows, item_count());
    for_each_tile(range, tiles_per_row, absolute_x(), absolute_y(), tw, th, [&](int32_t i, float x, float y, int32_t, int32_t) {
        const PictureEntry& e = entries[static_cast<size_t>(i)];
        const bool lit = i == selected;
        UiSkin::draw_box(kTileFramePiece, draw_list, *ctx, ui_colour_of(lit ? kTileSelectedColour : kTileColour), x, y,
                           tw - kTileMargin, th - kTileMargin, lit ? alpha : alpha * 0.5f, 0.0f, 3);
        if (e.picture) {
            draw_list->add_quad(e.picture->texture_resource(), x, y, tw - kTileMargin, th * kTilePictureScale,
                                UvRect{0, 0, 1, 1}, 0, 0.0f,
                                Colour32{255, 255, 255, ui_trunc_byte(alpha * 255.0f)},
                                1.0f,
                                e.available ? 0 : 1, 0, 0.5f, 0.5f);
        }
    });
    cache_valid = 1;
    cache_valid_b = 1;
    draw_list->flush(scissor, buffer);
}

// ---- script classes
namespace {

const PictureEntry& entry_arg(lua_State* L, int arg) {
    const auto* e = static_cast<const PictureEntry*>(LuaBinding::to_native(L, &g_picture_entry_class.descriptor, arg, nullptr));
    if (!e) luaL_typerror(L, arg, "PictureEntry");
    return *e;
}
int push_entry(lua_State* L, const PictureEntry* e) {
    // A copy of its own (taking a picture reference): entries move when the list reloads.
    if (!e) {
        lua_pushnil(L);
        return 1;
    }
    return g_picture_entry_class.descriptor.push(L, &g_picture_entry_class.descriptor, e);
}
// The entry's own copy of its record, a part of the entry.
int entry_definition(lua_State* L) {
    const PictureEntry& e = entry_arg(L, 1);
    return LuaBinding::push_view(L, g_picture_catalogue_record_class, e.definition ? &*e.definition : nullptr);
}
int entry_available(lua_State* L) {
    lua_pushboolean(L, entry_arg(L, 1).available);
    return 1;
}
constexpr LuaProperty kEntryProperties[] = {{"definition", entry_definition, nullptr},
                                            {"available", entry_available, nullptr}};
LuaBoundClass* const kEntryPrerequisites[] = {&g_picture_catalogue_record_class};
const LuaClassSpec kEntrySpec = lua_constructible_value_class<PictureEntry>(
    {.name = "PictureEntry",
     .bound = &g_picture_entry_class,
     .alignment = 8,
     .destruct = lua_destruct<PictureEntry>,
     .properties = kEntryProperties,
     .prerequisites = kEntryPrerequisites});
LUA_REGISTER_CLASS(kEntrySpec);

// A script-made array of entries of its own.
struct PictureEntryArray {
    std::vector<PictureEntry> entries;
};
struct EntryArrayTraits {
    using View = PictureEntryArray;
    using Element = PictureEntry;
    static constexpr const char* kName = "PictureEntryArray expected";
    static LuaBoundClass& bound() { return g_picture_entry_array_class; }
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static int32_t count(const View& v) { return static_cast<int32_t>(v.entries.size()); }
    static void push(lua_State* L, const View& v, int32_t i) { push_entry(L, &v.entries[static_cast<size_t>(i)]); }
    static Element take(lua_State* L, int arg) { return entry_arg(L, arg); }
    static void insert(View& v, int32_t i, Element e) { v.entries.insert(v.entries.begin() + i, std::move(e)); }
    static void set(View& v, int32_t i, Element e) { v.entries[static_cast<size_t>(i)] = std::move(e); }
    static void clear(View& v) { v.entries.clear(); }
};
using EntryArray = ScriptRecordArray<EntryArrayTraits>;
LuaBoundClass* const kArrayPrerequisites[] = {&g_picture_entry_class};
const LuaClassSpec kArraySpec = lua_constructible_value_class<PictureEntryArray>(
    {.name = "PictureEntryArray",
     .bound = &g_picture_entry_array_class,
     .alignment = 8,
     .destruct = lua_destruct<PictureEntryArray>,
     .shared = true,
     .methods = EntryArray::kMethods,
     .properties = EntryArray::kProperties,
     .prerequisites = kArrayPrerequisites});
LUA_REGISTER_CLASS(kArraySpec);

UiPictureList* list(lua_State* L) { return lua_self<UiPictureList>(L, g_ui_picture_list_class); }
// The integer field of the progress record (a table) by name; a script error when it is missing.
int32_t progress_field(lua_State* L, int record, const char* name) {
    lua_getfield(L, record, name);
    if (!lua_isnumber(L, -1)) luaL_error(L, "load_entries: progress record field '%s' must be an integer", name);
    const int32_t v = lua_field_int32(L, -1, record, name);
    lua_pop(L, 1);
    return v;
}
// load_entries(catalogue, resources, filter, progress record): pictures come from the list's
// own resource service; the resource argument is required by the call form.
int l_load_entries(lua_State* L) {
    UiPictureList* l = list(L);
    const PictureCatalogue& c = picture_catalogue_arg(L, 2);
    luaL_checkany(L, 3);
    const AvailabilityFilter* f = availability_filter_arg(L, 4);
    luaL_checktype(L, 5, LUA_TTABLE);
    const int32_t level = progress_field(L, 5, kLevelFieldName);
    const int32_t allowance = progress_field(L, 5, kAllowanceFieldName);
    l->load_entries(c, l->resource_service, f, level, allowance);
    l->pin_catalogue(L, 2);
    return 0;
}
int l_move(lua_State* L) {
    UiPictureList* l = list(L);
    const auto delta = lua_check_int32(L, 2);
    lua_pushboolean(L, l->move(delta, lua_toboolean(L, 3) != 0));
    return 1;
}
int l_selected_entry(lua_State* L) { return push_entry(L, list(L)->selected_entry()); }
int l_entries(lua_State* L) {
    PictureEntryArray copy{list(L)->entries};
    return g_picture_entry_array_class.descriptor.push(L, &g_picture_entry_array_class.descriptor, &copy);
}
constexpr LuaMethod kListMethods[] = {
    {"load_entries", l_load_entries}, {"move", l_move}, {"selected_entry", l_selected_entry}};
constexpr LuaProperty kListProperties[] = {{"entries", l_entries, nullptr}};
void list_members(LuaClassBuilder& b) { b.field("tiles_per_row", &UiPictureList::tiles_per_row); }
LuaBoundClass* const kListPrerequisites[] = {&g_picture_entry_class, &g_picture_entry_array_class,
                                             &g_picture_catalogue_class, &g_availability_filter_class};
const LuaClassSpec kListSpec{.name = "UiPictureList",
                             .bound = &g_ui_picture_list_class,
                             .base = &g_ui_list_view_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 16,
                             .size_of = lua_size_of<UiPictureList>,
                             .bound_part_offset = lua_bound_part_offset<UiPictureList>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiPictureList>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiPictureList>,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .members = list_members,
                             .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
