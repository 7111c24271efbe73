// The list item base: defaults, references, the text colour rule, the default input answer and
// the script class every item kind derives from.
#include "ui/widgets/ui_list_item.h"

#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_scroll_list.h"

// Holds what all list entries share: reference counting tied to script ownership, the choice of
// text colour, a default answer to pointer input and the script fields. An item starts with one
// reference, which adopt_script_reference can hand to the script side. A later push lets the
// script side take a reference again if it has none, and on_script_released gives it back. The
// script_owned flag stands for that single reference, so flag and count must change together.
LuaBoundClass g_ui_list_item_class;
extern LuaBoundClass g_colour32_class;

// Both texts start as a counted reference to the empty name, so they can be read without a null
// test and the destructor can release them unconditionally.
UiListItem::UiListItem() : ScriptBoundObject(this), name(name_add_ref(g_empty_name)), detail(name_add_ref(g_empty_name)) {}

UiListItem::~UiListItem() {
    name_release(name);
    name_release(detail);
}

void* UiListItem::operator new(size_t size) {
    void* memory = engine_heap().allocate(size, 16);
    // An operator new that may throw must not return null, because the constructor would then run
    // on a null address.
    if (!memory) throw std::bad_alloc();
    return memory;
}

void UiListItem::operator delete(void* memory) { engine_heap().free(memory); }

void UiListItem::release() {
    // The object may be gone after this call, so callers must not touch it again. The destructor
    // is virtual, so a kind's own members are released too.
    if (--references_ == 0) delete this;
}

void UiListItem::on_script_released() {
    if (!script_owned) return;
    // Cleared before the release, which may destroy the item. The flag also makes a second
    // notification harmless to the count.
    script_owned = 0;
    release();
}

int32_t UiListItem::handle_input(lua_State* L, const PointerEventState* event, uint8_t*, bool over_this, const UiItemRow&) {
    // Without an offered action the base item answers nothing, and a kind with its own input
    // overrides this.
    if (!over_this || !event->flag2 || !offers_action) return 0;
    ui_push_pointer_report(L, false, 0, true);
    return 1;
}

Colour32 UiListItem::text_colour(const UiContext* context, bool highlighted) const {
    // The order decides: a highlighted custom colour wins even on a disabled item, and the
    // disabled style wins over the item's own styles. A custom colour has no effect while the row
    // is not highlighted.
    if (highlighted && use_custom_colour) return custom_colour;
    if (!enabled) return ui_colour_of(ui_style_colour(context, 112));
    if (use_own_styles) return ui_colour_of(ui_style_colour(context, highlighted ? highlight_style : normal_style));
    return ui_colour_of(ui_style_colour(context, highlighted ? 111 : 110));
}

void ui_list_item_push(lua_State* L, UiListItem* item) {
    if (!item) {
        lua_pushnil(L);
        return;
    }
    if (!LuaBinding::push_bound(item, L, &g_ui_list_item_class.descriptor)) return;
    // Takes one reference for the script side however often the item is pushed. An item held by a
    // list alone goes from 1 to 2 on the first push and stays at 2 on the next.
    if (!item->script_owned && item->script_handle != kNoScriptHandle) {
        item->add_ref();
        item->script_owned = 1;
    }
}

int ui_list_item_push_callback(lua_State* L, LuaClassDescriptor*, const void* object) {
    ui_list_item_push(L, static_cast<UiListItem*>(const_cast<void*>(object)));
    return 1;
}

namespace {

UiListItem* item_self(lua_State* L) {
    auto* item = static_cast<UiListItem*>(LuaBinding::to_native(L, &g_ui_list_item_class.descriptor, 1, nullptr));
    if (!item) luaL_argerror(L, 1, "UiListItem expected");
    return item;
}

int get_use_own_styles(lua_State* L) {
    lua_pushboolean(L, item_self(L)->use_own_styles);
    return 1;
}

int set_use_own_styles(lua_State* L) {
    // Lua truth applies: only nil and false clear the flag, while the number 0 sets it.
    item_self(L)->use_own_styles = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}

constexpr LuaProperty kItemProperties[] = {{"use_own_styles", get_use_own_styles, set_use_own_styles}};

void item_members(LuaClassBuilder& b) {
    b.add_bool_field("enabled", offsetof(UiListItem, enabled))
        .field("name", &UiListItem::name)
        .field("detail", &UiListItem::detail)
        .add_bool_field("offers_action", offsetof(UiListItem, offers_action))
        .add_bool_field("spare_flag", offsetof(UiListItem, spare_flag))
        .add_bool_field("shows_arrows", offsetof(UiListItem, shows_arrows))
        .add_bool_field("double_height", offsetof(UiListItem, double_height))
        .add_bool_field("tall_row", offsetof(UiListItem, tall_row))
        .add_bool_field("dimmed", offsetof(UiListItem, dimmed))
        .add_bool_field("use_custom_colour", offsetof(UiListItem, use_custom_colour))
        .add_value_field<g_colour32_class>("custom_colour", offsetof(UiListItem, custom_colour));
    add_style_id_field(b, "normal_style", offsetof(UiListItem, normal_style));
    b.add_member("font", &UiListItem::font, ui_set_enum_int_member<g_ui_font_id_enum, kUiFontCount>,
                 ui_push_enum_int_member<g_ui_font_id_enum>);
    add_style_id_field(b, "highlight_style", offsetof(UiListItem, highlight_style));
}

LuaBoundClass* const kItemPrerequisites[] = {&g_colour32_class, &g_ui_constants_class};

const LuaClassSpec kListItemSpec{.name = "UiListItem",
                                 .bound = &g_ui_list_item_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 16,
                                 .bound_part_offset = lua_bound_part_offset<UiListItem>(),
                                 .push = ui_list_item_push_callback,
                                 .properties = kItemProperties,
                                 .members = item_members,
                                 .prerequisites = kItemPrerequisites};
LUA_REGISTER_CLASS(kListItemSpec);

}  // namespace
