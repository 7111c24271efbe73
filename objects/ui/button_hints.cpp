/*
 * Keeps a sorted list of button hints for the interface and lets scripts fill, title and activate
 * it. add() places each item by its code's rank in a table built at compile time, and activate()
 * later either calls the item's script function or pushes a key press and release into the shared
 * input target. Script functions are kept in the list's script value and not in the item, so the
 * Lua wrappers add and drop them alongside the items. Text and flag setters raise property
 * notifications for whatever is bound to the list.
 */
#include "objects/ui/button_hints.h"

#include <cstring>

#include "objects/ui/ui_screen.h"
#include "objects/ui/ui_script.h"
#include "script/binding/script_state.h"

UiScreenManager* g_button_hint_input_target = nullptr;
LuaBoundClass g_button_hint_list_class;

namespace {
// Face buttons and shoulders first, then the directions, then the rest by code.
constexpr uint8_t kLeading[] = {56, 57, 1, 2, 12, 13, 14, 15, 18, 19, 20, 4, 5, 6, 7, 8, 9, 10, 11, 29, 30, 31, 32};
// The 23 leading codes take positions 0 to 22, and the remaining 30 are filled with the lowest
// codes not among them: 0 gets 23, 3 gets 24, 16 gets 25, up to 50 at 52. Codes 51 to 55 and those
// from 58 up are therefore absent. Changing kLeading or the count shifts which codes are ranked.
struct OrderTable {
    uint8_t codes[kButtonHintOrderCount];
    constexpr OrderTable() : codes{} {
        int32_t n = 0;
        for (uint8_t c : kLeading) codes[n++] = c;
        for (int32_t c = 0; n < kButtonHintOrderCount; ++c) {
            bool taken = false;
            for (uint8_t l : kLeading) taken = taken || l == c;
            if (!taken) codes[n++] = static_cast<uint8_t>(c);
        }
    }
};
constexpr OrderTable kOrder;
}  // namespace

int32_t button_hint_order(uint8_t code) {
    for (int32_t i = 0; i < kButtonHintOrderCount; ++i)
        if (kOrder.codes[i] == code) return i;
    // One past the last position, so unranked codes sort behind all ranked ones.
    return kButtonHintOrderCount;
}

// Several codes may feed one key: 4, 8 and 29 all give 176. A result of 0 makes activate() push
// nothing.
uint32_t button_hint_key(uint8_t code) {
    switch (code) {
        case 1: return 187;
        case 2: return 188;
        case 4: case 8: case 29: return 176;
        case 5: case 9: case 30: return 178;
        case 6: case 10: case 31: return 175;
        case 7: case 11: case 32: return 177;
        case 12: return 186;
        case 13: return 184;
        case 14: return 185;
        case 15: return 183;
        case 18: return 181;
        case 19: return 182;
        case 20: return 3;
        case 56: return 179;
        case 57: return 180;
        default: return 0;
    }
}

FwType* ButtonHintItem::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ButtonHintItem", fw_type_factory_class, fw_type_init_base_object);
}

// Gives back the reference to the interned label that add() took.
ButtonHintItem::~ButtonHintItem() { name_release_and_clear(label); }

FwType* ButtonHintList::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ButtonHintList", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(ViewModelBase::type()); });
}

// The collection is created once here; if that fails, items stays null and the methods treat the
// list as empty.
ButtonHintList::ButtonHintList() { fw_publish(items, fw_new<FwCollection>()); }
ButtonHintList::~ButtonHintList() {
    // Emptied before the reference is dropped, so anyone else still holding the collection is not
    // left with the items.
    clear();
    items.reset();
}

// An index past the end gives null. The cast relies on add() being what fills the collection, with
// ButtonHintItem objects.
ButtonHintItem* ButtonHintList::item_at(uint32_t i) const {
    return items && i < items->count() ? static_cast<ButtonHintItem*>(items->at(i)) : nullptr;
}

ButtonHintItem* ButtonHintList::add(const char* label, uint8_t code) {
    if (!items) return nullptr;
    ButtonHintItem* item = fw_new<ButtonHintItem>();
    if (!item) return nullptr;
    item->label = StringPool::instance().intern(label ? label : "");
    item->code = code;
    const int32_t position = button_hint_order(code);
    uint32_t at = items->count();
    // With codes 56, 1 and 4 listed (positions 0, 2 and 11), adding 57 (position 1) stops at index
    // 1. An equal position also stops the search, so a repeated code goes in front of the earlier
    // one, and so does an unranked code among other unranked ones.
    for (uint32_t i = 0; i < items->count(); ++i)
        if (button_hint_order(item_at(i)->code) >= position) {
            at = i;
            break;
        }
    items->insert(at, item);
    // Drops the creation reference; from here the collection keeps the item alive, and the
    // returned pointer is borrowed.
    item->release();
    return item;
}

void ButtonHintList::set_title(const char* text) {
    // A pending force() makes an unchanged text count as changed. The request is used up by this
    // call, and set_subtitle() does not look at it.
    if (!(title.equals(text) && force_flag == 0)) {
        // Stored before the notification, so that a listener reading the property gets the new
        // text.
        title.assign(FwString23(text));
        ++title_notifications;
        fw_raise_property_changed_on_interface(this, "Title");
    }
    force_flag = 0;
    set_flag_a(true);
}

void ButtonHintList::set_subtitle(const char* text) {
    if (!subtitle.equals(text)) {
        subtitle.assign(FwString23(text));
        ++subtitle_notifications;
        fw_raise_property_changed_on_interface(this, "Subtitle");
    }
    set_flag_b(true);
}

void ButtonHintList::set_flag_a(bool v) {
    // Setting the same value raises nothing, so repeated set_title() calls announce FlagA once
    // until it is cleared.
    if (flag_a == (v ? 1 : 0)) return;
    flag_a = v ? 1 : 0;
    fw_raise_property_changed_on_interface(this, "FlagA");
}

void ButtonHintList::set_flag_b(bool v) {
    if (flag_b == (v ? 1 : 0)) return;
    flag_b = v ? 1 : 0;
    fw_raise_property_changed_on_interface(this, "FlagB");
}

void ButtonHintList::activate(lua_State* L, const ButtonHintItem* item) {
    if (!item) return;
    if (item->handler != -1 && L && push_callback(L, item)) {
        // A kept value that is not a function ends the activation here, without falling back to
        // the key.
        if (lua_type(L, -1) != LUA_TFUNCTION) {
            lua_pop(L, 1);
            return;
        }
        // The code is read before the call and the item is not touched afterwards, since the
        // handler may clear the list that owns it.
        lua_pushinteger(L, item->code);
        script_pcall(L, 1, 0);  // a script error is reported and the interface goes on
        return;
    }
    const uint32_t key = button_hint_key(item->code);
    if (!g_button_hint_input_target || key == 0) return;
    // Press, then release. Code 1 puts {187, 1} and {187, 0} into both the general queue and the
    // first controller's queue.
    for (float v : {1.0f, 0.0f}) {
        g_button_hint_input_target->keys.push(UiKeyEvent{key, v});
        g_button_hint_input_target->controller_keys[0].push(UiKeyEvent{key, v});
    }
}

// ---- script class ----
namespace {
// The pointer is read as FwObject first and then cast down, so that any base offset within
// ButtonHintList is applied.
ButtonHintList* list_self(lua_State* L) {
    return static_cast<ButtonHintList*>(
        static_cast<FwObject*>(LuaBinding::to_native(L, &g_button_hint_list_class.descriptor, 1, nullptr)));
}
uint8_t code_arg(lua_State* L, int arg) {
    const lua_Integer c = luaL_checkinteger(L, arg);
    // Checked before narrowing; otherwise 312 would pass as code 56.
    luaL_argcheck(L, c >= 0 && c <= 255, arg, "button code 0 to 255 expected");
    return static_cast<uint8_t>(c);
}
bool bool_arg(lua_State* L, int arg) {
    // Lua counts 0 as true, so a number is refused instead of converted.
    luaL_checktype(L, arg, LUA_TBOOLEAN);
    return lua_toboolean(L, arg) != 0;
}
int hints_new(lua_State* L) {
    ButtonHintList* list = fw_new<ButtonHintList>();
    if (!list) return luaL_error(L, "out of memory");
    // The script value keeps it; the creation reference goes also when the push raises.
    const FwPtr<ButtonHintList> creation = FwPtr<ButtonHintList>::adopt(list);
    fw_script_push(L, &g_button_hint_list_class.descriptor, list);
    return 1;
}
int hints_clear(lua_State* L) {
    ButtonHintList* list = list_self(L);
    // The handlers of the items that go leave the list's script value with them.
    for (uint32_t i = 0; i < list->count(); ++i)
        if (ButtonHintItem* item = list->item_at(i); item->handler != -1) list->drop_callback(L, item);
    // Cleared last: callbacks are kept under the item's address, so they must go while the items
    // exist, or a later item at the same address could meet an old function.
    list->clear();
    return 0;
}
int hints_add(lua_State* L) {
    ButtonHintList* list = list_self(L);
    list->add(luaL_checkstring(L, 2), code_arg(L, 3));
    return 0;
}
int hints_add_with_handler(lua_State* L) {
    ButtonHintList* list = list_self(L);
    const char* label = luaL_checkstring(L, 2);
    const uint8_t code = code_arg(L, 3);
    // The arguments are all checked before add(), so a wrong one raises an error and leaves the
    // list unchanged.
    luaL_checktype(L, 4, LUA_TFUNCTION);
    ButtonHintItem* item = list->add(label, code);
    // The handler lies in the list's script value, under the item: one that refers to the list is
    // collected with it.
    if (item && list->keep_callback(L, 1, item, 4)) item->handler = 1;
    return 0;
}
int hints_is_empty(lua_State* L) {
    lua_pushboolean(L, list_self(L)->is_empty());
    return 1;
}
int hints_set_input_target(lua_State* L) {
    // Called for its check of the first argument. The target itself is global, so setting it
    // through one list changes it for all, and nil switches key feeding off.
    list_self(L);
    g_button_hint_input_target =
        lua_isnil(L, 2) ? nullptr
                        : static_cast<UiScreenManager*>(LuaBinding::to_native(L, &g_ui_screen_manager_class.descriptor, 2, nullptr));
    return 0;
}
int hints_set_title(lua_State* L) {
    list_self(L)->set_title(luaL_checkstring(L, 2));
    return 0;
}
int hints_set_subtitle(lua_State* L) {
    list_self(L)->set_subtitle(luaL_checkstring(L, 2));
    return 0;
}
int hints_set_flag_a(lua_State* L) {
    list_self(L)->set_flag_a(bool_arg(L, 2));
    return 0;
}
int hints_set_flag_b(lua_State* L) {
    list_self(L)->set_flag_b(bool_arg(L, 2));
    return 0;
}
int hints_force(lua_State* L) {
    list_self(L)->force();
    return 0;
}
int hints_label_map(lua_State* L) {
    ButtonHintList* list = list_self(L);
    lua_createtable(L, 0, static_cast<int>(list->count()));
    // Walked backwards so that the first of two equal labels wins: with "OK" at codes 56 and 1 in
    // that order, 1 is written first and then replaced by 56.
    for (uint32_t i = list->count(); i-- > 0;) {
        ButtonHintItem* item = list->item_at(i);
        lua_pushlstring(L, item->label->c_str(), item->label->length());
        lua_pushinteger(L, item->code);
        lua_rawset(L, -3);
    }
    return 1;
}
int hints_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count());
    return 1;
}
int hints_activate(lua_State* L) {
    ButtonHintList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Scripts count from 1. The range is tested on the full Lua integer, before the cast to 32
    // bits could wrap a large value into range.
    if (i < 1 || i > static_cast<lua_Integer>(list->count()))
        return luaL_error(L, "position %d outside 1..%d", static_cast<int>(i), static_cast<int>(list->count()));
    list->activate(L, list->item_at(static_cast<uint32_t>(i - 1)));
    return 0;
}
constexpr LuaMethod kHintMethods[] = {
    {"clear", hints_clear},         {"add", hints_add},
    {"add_with_handler", hints_add_with_handler},
    {"is_empty", hints_is_empty},   {"set_input_target", hints_set_input_target},
    {"set_title", hints_set_title}, {"set_flag_a", hints_set_flag_a},
    {"set_subtitle", hints_set_subtitle},
    {"set_flag_b", hints_set_flag_b}, {"force", hints_force},
    {"label_map", hints_label_map}, {"activate", hints_activate},
    {"new", hints_new},
};
constexpr LuaProperty kHintProperties[] = {{"count", hints_count, nullptr}};
// set_input_target converts its argument through the screen manager's class descriptor, so that
// class is needed too.
LuaBoundClass* const kHintPrerequisites[] = {&g_ui_screen_manager_class};
const LuaClassSpec kHintSpec{.name = "ButtonHintList",
                             .bound = &g_button_hint_list_class,
                             .base = &g_view_model_base_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 16,
                             .bound_part_offset = lua_bound_part_offset<ButtonHintList>(),
                             .push = fw_script_push,
                             .finalizer = fw_script_finalize,
                             .identity = LuaTypeIdentity::kOne,
                             .methods = kHintMethods,
                             .properties = kHintProperties,
                             .prerequisites = kHintPrerequisites};
}  // namespace
FW_REGISTER_SCRIPT_CLASS(kHintSpec, ButtonHintList::type);

namespace {
const FwTypeRegistration s_hint_types[] = {FwTypeRegistration([] { ButtonHintItem::type(); }),
                                           FwTypeRegistration([] { ButtonHintList::type(); })};
}  // namespace
