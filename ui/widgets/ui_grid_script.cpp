// The script classes of grid cells, their tween array, the cell enumerations and the four cell
// effects.
#include <cstring>

#include "script/binding/script_record_array.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_node.h"
#include "ui/widgets/ui_grid_effects.h"
#include "ui/widgets/ui_grid_item.h"
#include "script/binding/kept_values.h"

LuaBoundClass g_ui_grid_item_class;
LuaBoundClass g_ui_tween_array_class;
LuaBoundClass g_ui_grid_item_content_enum;
LuaBoundClass g_ui_grid_item_layout_enum;
LuaBoundClass g_ui_grid_item_fade_class;
LuaBoundClass g_ui_grid_item_zoom_class;
LuaBoundClass g_ui_grid_item_bar_class;
LuaBoundClass g_ui_grid_item_wave_class;
LuaBoundClass g_ui_grid_item_bar_state_enum;
LuaBoundClass g_ui_grid_item_wave_state_enum;
extern LuaBoundClass g_ui_tween_class;
extern LuaBoundClass g_countdown_tween_class;
extern LuaBoundClass g_state_tween_set_class;
extern LuaBoundClass g_ui_tween_state_class;
extern LuaBoundClass g_ui_panel_element_class;

namespace {

// The classes whose script values own their tween until a list takes it over (objects made by
// their constructors or `create`).
LuaBoundClass* const kOwningTweenClasses[] = {&g_countdown_tween_class, &g_state_tween_set_class,
                                              &g_ui_grid_item_fade_class, &g_ui_grid_item_zoom_class,
                                              &g_ui_grid_item_bar_class, &g_ui_grid_item_wave_class};

// A tween handed over from a script: only a value that owns its tween can hand it on; the value
// then no longer reaches it. A tween another list owns (read from a tween array) is an error.
// The cell field of a cell effect, or null for any other tween.
UiGridItem** effect_cell(LuaClassDescriptor* d, UiTween* tween) {
    if (d == &g_ui_grid_item_fade_class.descriptor) return &static_cast<UiGridItemFade*>(tween)->cell;
    if (d == &g_ui_grid_item_zoom_class.descriptor) return &static_cast<UiGridItemZoom*>(tween)->cell;
    if (d == &g_ui_grid_item_bar_class.descriptor) return &static_cast<UiGridItemBar*>(tween)->cell;
    if (d == &g_ui_grid_item_wave_class.descriptor) return &static_cast<UiGridItemWave*>(tween)->cell;
    return nullptr;
}

// A tween handed over from a script to the cell's list: only a value that owns its tween can
// hand it on; the value then no longer reaches it. A tween another list owns (read from a tween
// array) is an error. A cell effect joins only the cell it works on (one without a cell takes
// this one), so it never outlives that cell.
UiTween* adoptable_tween(lua_State* L, int arg, UiGridItem* owner) {
    auto* tween = static_cast<UiTween*>(LuaBinding::to_native(L, &g_ui_tween_class.descriptor, arg, nullptr));
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg);
    bool owning = false;
    for (LuaBoundClass* c : kOwningTweenClasses) owning = owning || d == &c->descriptor;
    if (!owning || tween->script_borrowed)
        luaL_argerror(L, arg, "a tween made by a constructor or create, not yet handed over, expected");
    if (UiGridItem** cell = effect_cell(d, tween)) {
        if (*cell && *cell != owner) luaL_argerror(L, arg, "a cell effect joins the cell it works on");
        *cell = owner;
    }
    return static_cast<UiTween*>(LuaBinding::take_native(L, d, arg));
}

// The script view of a cell's tween list; the list owns its tweens. The view reaches the list
// only while the cell's script value still reaches the cell.
struct UiTweenArray {
    TweenList* list;
    UiGridItem* cell;
    uint16_t cell_handle;
};

struct TweenArrayTraits {
    using View = UiTweenArray;
    using Element = UiTween*;
    static constexpr const char* kName = "UiTweenArray of a live cell expected";
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static LuaBoundClass& bound() { return g_ui_tween_array_class; }
    static bool valid(const View& v) { return v.list && LuaBinding::bound_object(v.cell_handle) == v.cell; }
    static int32_t count(const View& v) { return v.list->count(); }
    static void push(lua_State* L, const View& v, int32_t i) { ui_tween_push_borrowed(L, v.list->at(i)); }
    static Element take(lua_State* L, const View& v, int arg) { return adoptable_tween(L, arg, v.cell); }
    static void insert(View& v, int32_t i, Element e) {
        void* slot = v.list->tweens.insert_at(i);
        if (slot) *static_cast<UiTween**>(slot) = e;
        else delete e;
    }
    // Replacing or clearing deletes the tweens the list drops: it owns them.
    static void set(View& v, int32_t i, Element e) {
        UiTween*& slot = v.list->tweens.as<UiTween*>(i);
        if (slot != e) delete slot;
        slot = e;
    }
    static void clear(View& v) { v.list->clear(); }
};
using TweenArray = ScriptRecordArray<TweenArrayTraits>;

const LuaClassSpec kTweenArraySpec = lua_value_class<UiTweenArray>(
    {.name = "UiTweenArray",
     .bound = &g_ui_tween_array_class,
     .alignment = 8,
     .shared = true,
     .methods = TweenArray::kMethods,
     .properties = TweenArray::kProperties});
LUA_REGISTER_CLASS(kTweenArraySpec);

// --- the cell

UiGridItem* cell_self(lua_State* L) {
    auto* c = static_cast<UiGridItem*>(LuaBinding::to_native(L, &g_ui_grid_item_class.descriptor, 1, nullptr));
    if (!c) luaL_argerror(L, 1, "UiGridItem expected");
    return c;
}

// set_cell(row, column, row span, column span): row and column 1-based.
int cell_set_cell(lua_State* L) {
    UiGridItem* c = cell_self(L);
    // Position - 1 in unsigned arithmetic: position 0 gives the none value 0xFFFFFFFF; a position or
    // span past 32 bits is refused rather than read as its low bits.
    c->row = static_cast<uint32_t>(lua_check_integer(L, 2, 0, UINT32_MAX)) - 1u;
    c->column = static_cast<uint32_t>(lua_check_integer(L, 3, 0, UINT32_MAX)) - 1u;
    c->row_span = static_cast<uint32_t>(lua_check_integer(L, 4, 0, UINT32_MAX));
    c->column_span = static_cast<uint32_t>(lua_check_integer(L, 5, 0, UINT32_MAX));
    return 0;
}

int cell_reset(lua_State* L) {
    cell_self(L)->reset();
    return 0;
}

int cell_release_panels(lua_State* L) {
    cell_self(L)->release_panels();
    return 0;
}

UiNode* panel_arg(lua_State* L, int arg) {
    auto* p = static_cast<UiNode*>(LuaBinding::to_native(L, &g_ui_panel_element_class.descriptor, arg, nullptr));
    if (!p) luaL_argerror(L, arg, "UiPanelElement expected");
    return p;
}

int cell_set_content_panel(lua_State* L) {
    UiGridItem* c = cell_self(L);
    c->set_content_panel(panel_arg(L, 2));
    return 0;
}

int cell_set_overlay_panel(lua_State* L) {
    UiGridItem* c = cell_self(L);
    c->set_overlay_panel(panel_arg(L, 2));
    return 0;
}

int cell_get_content_panel(lua_State* L) {
    UiGridItem* c = cell_self(L);
    ui_node_push(L, c->has_content_panel ? c->content_panel : nullptr);
    return 1;
}

int cell_add_tween(lua_State* L) {
    UiGridItem* c = cell_self(L);
    c->add_tween(adoptable_tween(L, 2, c));
    return 0;
}

template <DynArray8 UiGridItem::*Pages>
int cell_add_page(lua_State* L) {
    UiGridItem* c = cell_self(L);
    NameHandle* n = LuaBinding::intern_script_name(L, luaL_checkstring(L, 2));
    if (!(c->*Pages).push(n)) name_release(n);
    return 0;
}

int cell_update_rect(lua_State* L) {
    cell_self(L)->update_rect();
    return 0;
}

constexpr LuaMethod kCellMethods[] = {{"set_cell", cell_set_cell},
                                      {"reset", cell_reset},
                                      {"release_panels", cell_release_panels},
                                      {"set_content_panel", cell_set_content_panel},
                                      {"get_content_panel", cell_get_content_panel},
                                      {"set_overlay_panel", cell_set_overlay_panel},
                                      {"add_tween", cell_add_tween},
                                      {"add_title_page", cell_add_page<&UiGridItem::title_pages>},
                                      {"add_subtitle_page", cell_add_page<&UiGridItem::subtitle_pages>},
                                      {"update_rect", cell_update_rect}};

// The array value keeps the cell's script value alive (in its environment table), so the view
// stays valid for as long as the cell lives.
int cell_tweens(lua_State* L) {
    UiGridItem* c = cell_self(L);
    UiTweenArray view{&c->tweens, c, c->script_handle};
    g_ui_tween_array_class.descriptor.push(L, &g_ui_tween_array_class.descriptor, &view);
    // The array (a value that checks its cell's handle itself) keeps the cell's script value.
    LuaBinding::keep_with_owner(L, -1, LuaBinding::kOwnKeys, 1);
    return 1;
}
constexpr LuaProperty kCellProperties[] = {{"tweens", cell_tweens, nullptr}};

void cell_members(LuaClassBuilder& b) {
    b.add_bool_field("locked", offsetof(UiGridItem, locked))
        .add_bool_field("unselectable", offsetof(UiGridItem, unselectable))
        .add_bool_field("dim_unselected", offsetof(UiGridItem, dim_unselected))
        .field("title", &UiGridItem::title)
        .field("subtitle", &UiGridItem::subtitle)
        .field("corner_label", &UiGridItem::corner_label)
        .add_member("content_kind", &UiGridItem::content_kind,
                    ui_set_enum_int_member<g_ui_grid_item_content_enum, kGridItemContentCount>,
                    ui_push_enum_int_member<g_ui_grid_item_content_enum>)
        .add_member("layout", &UiGridItem::layout, ui_set_enum_int_member<g_ui_grid_item_layout_enum, 4>,
                    ui_push_enum_int_member<g_ui_grid_item_layout_enum>)
        .field("lock_text", &UiGridItem::lock_text)
        .field("lock_text_size", &UiGridItem::lock_text_size)
        .field("spare_value", &UiGridItem::spare_value)
        .add_bool_field("fill_background", offsetof(UiGridItem, fill_background))
        .add_bool_field("show_pan_image", offsetof(UiGridItem, show_pan_image))
        .add_bool_field("shaped_background", offsetof(UiGridItem, shaped_background))
        .add_bool_field("show_background", offsetof(UiGridItem, show_background))
        .add_bool_field("text_option", offsetof(UiGridItem, text_option))
        .add_bool_field("show_lock_icon", offsetof(UiGridItem, show_lock_icon))
        .add_bool_field("always_selected", offsetof(UiGridItem, always_selected))
        .add_bool_field("panel_below_texts", offsetof(UiGridItem, panel_below_texts))
        .add_int32_field_readonly("row", offsetof(UiGridItem, row))
        .add_int32_field_readonly("column", offsetof(UiGridItem, column))
        .add_int32_field_readonly("row_span", offsetof(UiGridItem, row_span))
        .add_int32_field_readonly("column_span", offsetof(UiGridItem, column_span))
        .field("top_caption", &UiGridItem::top_caption)
        .field("bottom_caption", &UiGridItem::bottom_caption)
        .field("page_count", &UiGridItem::page_count)
        .field("caption_offset", &UiGridItem::caption_offset)
        .add_bool_field("same_text_colour", offsetof(UiGridItem, same_text_colour))
        .field("rect_x", &UiGridItem::rect_x)
        .field("rect_y", &UiGridItem::rect_y)
        .field("rect_w", &UiGridItem::rect_w)
        .field("rect_h", &UiGridItem::rect_h)
        .add_bool_field("hidden", offsetof(UiGridItem, hidden));
}

constexpr LuaEnumValue kContents[] = {{"content_none", 0}, {"content_single_line", 1}, {"content_2", 2},
                                      {"content_3", 3},    {"content_4", 4},           {"content_5", 5},
                                      {"content_default", 6}, {"content_text_top", 7}, {"content_8", 8}};
constexpr LuaEnumValue kLayouts[] = {{"layout_frame", 0}, {"layout_frame_alt", 1}, {"layout_caption", 2},
                                     {"layout_plain", 3}};
const LuaClassSpec kContentSpec{.name = "UiGridItemContent", .bound = &g_ui_grid_item_content_enum,
                                .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kContents,
                                .enum_default = &kContents[6]};
const LuaClassSpec kLayoutSpec{.name = "UiGridItemLayout", .bound = &g_ui_grid_item_layout_enum,
                               .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kLayouts,
                               .enum_default = &kLayouts[0]};
LUA_REGISTER_CLASS(kContentSpec);
LUA_REGISTER_CLASS(kLayoutSpec);

LuaBoundClass* const kCellPrerequisites[] = {&g_ui_tween_array_class, &g_ui_grid_item_content_enum,
                                             &g_ui_grid_item_layout_enum, &g_ui_panel_element_class};

// Scripts receive cells from the grid view only (no constructor); a cell's value is cleared when
// its grid destroys it.
const LuaClassSpec kGridItemSpec{.name = "UiGridItem",
                                 .bound = &g_ui_grid_item_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 8,
                                 .methods = kCellMethods,
                                 .properties = kCellProperties,
                                 .members = cell_members,
                                 .prerequisites = kCellPrerequisites};
LUA_REGISTER_CLASS(kGridItemSpec);

// --- the effects: one form for the four, a constructor taking the duration (the script value
// owns the effect) and `create(cell, duration)` (an effect for a cell's add_tween).

UiGridItem* cell_arg(lua_State* L, int arg) {
    auto* c = static_cast<UiGridItem*>(LuaBinding::to_native(L, &g_ui_grid_item_class.descriptor, arg, nullptr));
    if (!c) luaL_argerror(L, arg, "UiGridItem expected");
    return c;
}

// A value that owns its effect keeps the value of the effect's cell (the value at `cell_index`), so
// the link can be checked before any script call: the cell may be destroyed while the effect waits
// outside any list.
constexpr int32_t kKeptCell = LuaBinding::kOwnKeys;
void hold_cell_value(lua_State* L, int value_index, int cell_index) {
    LuaBinding::keep_with_owner(L, value_index, kKeptCell, cell_index);
}

template <typename T>
void construct_effect(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    if (!lua_isnumber(L, first)) {
        ::operator delete(object);  // nothing refers to the block yet
        luaL_checknumber(L, first);
    }
    new (object) T(static_cast<float>(lua_tonumber(L, first)));
}

// create(cell, duration): an effect bound to the cell, owned by the value until add_tween.
template <typename T, LuaBoundClass& C>
int effect_create(lua_State* L) {
    UiGridItem* cell = cell_arg(L, 1);
    const float duration = static_cast<float>(luaL_checknumber(L, 2));
    LuaBinding::new_reference_instance(L, &C.descriptor, new T(duration, cell));
    hold_cell_value(L, -1, 1);
    return 1;
}

template <typename T>
uintptr_t effect_identity() {
    T probe(1.0f);
    return *reinterpret_cast<const uintptr_t*>(&probe);
}

// The effect of a method's self with its cell link checked: an effect its value still owns drops
// a cell that has been destroyed since (the cell value it holds no longer reaches the cell); an
// effect in a cell's list dies with that cell, so its link stands.
UiTween* checked_effect(lua_State* L, UiGridItem*** cell_out = nullptr) {
    auto* tween = static_cast<UiTween*>(LuaBinding::to_native(L, &g_ui_tween_class.descriptor, 1, nullptr));
    UiGridItem** cell = effect_cell(LuaBinding::descriptor_of(L, 1), tween);
    if (!cell) luaL_argerror(L, 1, "a cell effect expected");
    if (!tween->script_borrowed && *cell) {
        LuaBinding::push_kept_value(L, 1, kKeptCell);
        void* live = LuaBinding::test_native(L, &g_ui_grid_item_class.descriptor, -1);
        lua_pop(L, 1);
        if (live != *cell) *cell = nullptr;
    }
    if (cell_out) *cell_out = cell;
    return tween;
}

int effect_get_cell(lua_State* L) {
    UiGridItem** cell = nullptr;
    checked_effect(L, &cell);
    return g_ui_grid_item_class.descriptor.push(L, &g_ui_grid_item_class.descriptor, *cell);
}
int effect_set_cell(lua_State* L) {
    UiGridItem** cell = nullptr;
    UiTween* tween = checked_effect(L, &cell);
    UiGridItem* c = cell_arg(L, 2);
    if (tween->script_borrowed && c != *cell) return luaL_argerror(L, 2, "an effect in a cell's list keeps its cell");
    *cell = c;
    if (!tween->script_borrowed) hold_cell_value(L, 1, 2);
    return 0;
}
constexpr LuaProperty kEffectProperties[] = {{"cell", effect_get_cell, effect_set_cell}};

// The tween methods scripts call on effects, after the cell check.
int effect_set_state(lua_State* L) {
    UiTween* t = checked_effect(L);
    t->set_state(*static_cast<uint8_t*>(
        g_ui_tween_state_class.descriptor.to_native(L, &g_ui_tween_state_class.descriptor, 2, nullptr)));
    return 0;
}
int effect_update(lua_State* L) {
    UiTween* t = checked_effect(L);
    t->update(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int effect_apply(lua_State* L) {
    UiTween* t = checked_effect(L);
    t->apply(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

template <typename T>
void fade_zoom_members(LuaClassBuilder& b) {
    b.field("maximum", &T::maximum)
        .field("minimum", &T::minimum);
}
void fade_members(LuaClassBuilder& b) {
    fade_zoom_members<UiGridItemFade>(b);
    b.add_member("state", &UiGridItemFade::state, ui_set_enum_int_member<g_ui_tween_state_class, 6>,
                 ui_push_enum_int_member<g_ui_tween_state_class>);
}
void zoom_members(LuaClassBuilder& b) {
    fade_zoom_members<UiGridItemZoom>(b);
    b.add_member("state", &UiGridItemZoom::state, ui_set_enum_byte_member<g_ui_tween_state_class, 6>,
                 ui_push_enum_byte_member<g_ui_tween_state_class>);
}
template <typename T, LuaBoundClass& States>
void bar_wave_members(LuaClassBuilder& b) {
    b.add_value_field<g_ui_sprite_desc_class>("sprite", offsetof(T, sprite))
        .add_member("state", &T::state, ui_set_enum_byte_member<States, 4>, ui_push_enum_byte_member<States>);
}
void wave_members(LuaClassBuilder& b) {
    bar_wave_members<UiGridItemWave, g_ui_grid_item_wave_state_enum>(b);
    b.field("bar_height", &UiGridItemWave::bar_height)
        .field("amplitude", &UiGridItemWave::amplitude);
}

int zoom_snap_to_min(lua_State* L) {
    LuaBinding::to_native(L, &g_ui_grid_item_zoom_class.descriptor, 1, nullptr);
    static_cast<UiGridItemZoom*>(checked_effect(L))->snap_to_min();
    return 0;
}

#define UI_EFFECT_TWEEN_METHODS {"set_state", effect_set_state}, {"OnUpdate", effect_update}, {"apply", effect_apply}
constexpr LuaMethod kFadeMethods[] = {{"create", effect_create<UiGridItemFade, g_ui_grid_item_fade_class>},
                                      UI_EFFECT_TWEEN_METHODS};
constexpr LuaMethod kZoomMethods[] = {{"create", effect_create<UiGridItemZoom, g_ui_grid_item_zoom_class>},
                                      UI_EFFECT_TWEEN_METHODS,
                                      {"snap_to_min", zoom_snap_to_min}};
constexpr LuaMethod kBarMethods[] = {{"create", effect_create<UiGridItemBar, g_ui_grid_item_bar_class>},
                                     UI_EFFECT_TWEEN_METHODS};
constexpr LuaMethod kWaveMethods[] = {{"create", effect_create<UiGridItemWave, g_ui_grid_item_wave_class>},
                                      UI_EFFECT_TWEEN_METHODS};
#undef UI_EFFECT_TWEEN_METHODS

constexpr LuaEnumValue kBarStates[] = {{"bar_fading", 0}, {"bar_hidden", 1}, {"bar_shown", 2}, {"bar_showing", 3}};
constexpr LuaEnumValue kWaveStates[] = {{"wave_starting", 0}, {"wave_sinking", 1}, {"wave_hidden", 2}, {"wave_running", 3}};
const LuaClassSpec kBarStateSpec{.name = "UiGridItemBarState", .bound = &g_ui_grid_item_bar_state_enum,
                                 .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kBarStates,
                                 .enum_default = &kBarStates[1]};
const LuaClassSpec kWaveStateSpec{.name = "UiGridItemWaveState", .bound = &g_ui_grid_item_wave_state_enum,
                                  .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kWaveStates,
                                  .enum_default = &kWaveStates[2]};
LUA_REGISTER_CLASS(kBarStateSpec);
LUA_REGISTER_CLASS(kWaveStateSpec);

LuaBoundClass* const kEffectPrerequisites[] = {&g_ui_grid_item_class, &g_ui_tween_state_class,
                                               &g_ui_grid_item_bar_state_enum, &g_ui_grid_item_wave_state_enum,
                                               &g_ui_sprite_desc_class};

template <typename T, LuaBoundClass& C, LuaBoundClass& Base = g_ui_tween_class>
constexpr LuaClassSpec effect_spec(const char* name, void (*members)(LuaClassBuilder&), std::span<const LuaMethod> methods) {
    return LuaClassSpec{.name = name,
                        .bound = &C,
                        .base = &Base,
                        .storage = kLuaStorageObject,
                        .alignment = 8,
                        .size_of = lua_size_of<T>,
                        .new_instance = ui_tween_new_instance,
                        .construct = construct_effect<T>,
                        .ctor_arg_count = 1,
                        .finalizer = ui_tween_gc,
                        .identity = LuaTypeIdentity::kFromInstance,
                        .read_identity = effect_identity<T>,
                        .methods = methods,
                        .properties = kEffectProperties,
                        .members = members,
                        .prerequisites = kEffectPrerequisites};
}

const LuaClassSpec kFadeSpec = effect_spec<UiGridItemFade, g_ui_grid_item_fade_class>("UiGridItemFade", fade_members, kFadeMethods);
const LuaClassSpec kZoomSpec = effect_spec<UiGridItemZoom, g_ui_grid_item_zoom_class>("UiGridItemZoom", zoom_members, kZoomMethods);
const LuaClassSpec kBarSpec = effect_spec<UiGridItemBar, g_ui_grid_item_bar_class>(
    "UiGridItemBar", bar_wave_members<UiGridItemBar, g_ui_grid_item_bar_state_enum>, kBarMethods);
const LuaClassSpec kWaveSpec = effect_spec<UiGridItemWave, g_ui_grid_item_wave_class, g_countdown_tween_class>("UiGridItemWave", wave_members, kWaveMethods);
LUA_REGISTER_CLASS(kFadeSpec);
LUA_REGISTER_CLASS(kZoomSpec);
LUA_REGISTER_CLASS(kBarSpec);
LUA_REGISTER_CLASS(kWaveSpec);

}  // namespace
