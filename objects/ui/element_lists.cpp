/*
 * Walks a screen's element tree and appends a record for each matching element, then lets scripts
 * activate, measure or set the element behind a record. The collectors add to the list they are
 * given without emptying it. Each record holds a reference to its element through hooks installed
 * at start-up, so a record can outlive the walk that made it. The Lua functions check their
 * arguments and hand over to the plain functions above them.
 */
#include "objects/ui/element_lists.h"

#include "objects/core/fw_assert.h"
#include "objects/program/fw_values.h"
#include "objects/ui/fw_view.h"
#include "objects/ui/ui_script.h"
#include "script/binding/hash.h"

namespace {
// Records hold their elements with a framework reference.
const bool s_hooks_installed = [] {
    g_element_record_hooks = {[](void* e) { static_cast<FwElement*>(e)->add_ref(); },
                              [](void* e) { static_cast<FwElement*>(e)->release(); }};
    return true;
}();

void append_record(FwElement* child, const char* type_name, ElementList* list) {
    ElementRecord* r = list->append_new();
    // When the list yields no new record, the element is left out without an error.
    if (!r) return;
    r->assign(NameArg(fw_symbol_text(child->name)), NameArg(type_name));
    r->set_element(child);
}

const char* type_name_of(const FwElement* e) {
    const char* n = fw_type_name(e->get_type());
    return n ? n : "";
}
}  // namespace

// Null hashes like the empty text, which matches type_name_of() giving "" for a type without a
// name.
uint32_t fw_element_type_hash(const char* text) { return hash_name32(text ? text : ""); }

// Judges the element alone: a hidden parent does not make it count as hidden. An element that is
// not an FwVisual is decided by its presence value.
bool element_list_visible(const FwElement* element) {
    auto* self = const_cast<FwElement*>(element);
    if (FwProgramValue::get_presence(self, g_fw_prop_presence) != kFwPresenceVisible) return false;
    const FwVisual* v = fw_cast<FwVisual>(self);
    return !(v && v->hidden);
}

void element_list_collect_by_type_hash(FwElement* element, uint32_t hash, ElementList* list) {
    for (uint32_t i = 0; i < element->child_count(); ++i) {
        FwElement* child = element->child_at(i);
        if (!child) continue;
        const char* type_name = type_name_of(child);
        // Compares the hash of the element's own type name, so elements of derived types do not
        // match, while two names with equal hashes both would. A parent is appended before its
        // descendants, and visibility plays no part.
        if (fw_element_type_hash(type_name) == hash) append_record(child, type_name, list);
        if (child->child_count()) element_list_collect_by_type_hash(child, hash, list);
    }
}

void element_list_collect_named_under(FwElement* element, ElementList* list) {
    for (uint32_t i = 0; i < element->child_count(); ++i) {
        FwElement* child = element->child_at(i);
        if (!child) {
            fw_assert_failed(__FILE__, 54, 0, "child", nullptr, nullptr);
            // The gap is reported and the remaining siblings are still visited.
            continue;
        }
        // The name is copied into the record but not tested here. The always-listed flag is looked
        // at first and spares the visibility check.
        if ((child->script_flags & kFwElementAlwaysListed) || element_list_visible(child))
            append_record(child, type_name_of(child), list);
        // Outside the test above, so a shown child of a hidden element is still listed.
        if (child->child_count()) element_list_collect_named_under(child, list);
    }
}

void element_list_collect_by_type_name(UiScreen* screen, const char* type_name, ElementList* list) {
    // Holds a reference to the root for the length of the walk. A null screen or one without a
    // root leaves the list as it was.
    FwPtr<FwElement> root(screen ? screen->root.get() : nullptr);
    if (root) element_list_collect_by_type_hash(root.get(), fw_element_type_hash(type_name), list);
}

void element_list_collect_named(UiScreen* screen, ElementList* list) {
    FwPtr<FwElement> root(screen ? screen->root.get() : nullptr);
    if (root) element_list_collect_named_under(root.get(), list);
}

void element_list_activate(FwElement* element) { fw_element_activate(element); }

int32_t element_list_measure(FwElement* element) {
    // 0 therefore also stands for a null element or one that does not report its layout, not just
    // for a measured 0.
    if (!element || !(element->script_flags & kFwElementReportsLayout)) return 0;
    // Must come before the read, which would otherwise return the value of an earlier layout.
    fw_layout_update(element);
    return fw_element_layout_integer(element);
}

void element_list_set_int(FwElement* element, int32_t value) {
    FwValue::set_int(element, g_fw_prop_selected_index, value);
}

namespace {
UiScreen* screen_arg(lua_State* L, int arg) {
    auto* s = static_cast<UiScreen*>(LuaBinding::to_native(L, &g_ui_screen_class.descriptor, arg, nullptr));
    // A script can keep a screen value after the screen is gone, so this is tested before the
    // callers read its root. luaL_error does not return.
    if (!ui_screen_alive(s)) luaL_error(L, "the screen was closed and destroyed");
    return s;
}
ElementList* list_arg(lua_State* L, int arg) {
    return static_cast<ElementList*>(LuaBinding::to_native(L, &g_element_list_class.descriptor, arg, nullptr));
}
ElementRecord* record_arg(lua_State* L, int arg) {
    auto* r = static_cast<ElementRecord*>(LuaBinding::to_native(L, &g_element_record_class.descriptor, arg, nullptr));
    // A record may exist without an element; stopping here lets activate, measure and set_int use
    // the pointer unchecked.
    if (!r->element) luaL_error(L, "the record holds no element");
    return r;
}
int module_collect_by_type_name(lua_State* L) {
    UiScreen* s = screen_arg(L, 1);
    const char* name = luaL_checkstring(L, 2);
    element_list_collect_by_type_name(s, name, list_arg(L, 3));
    return 0;
}
int module_collect_named(lua_State* L) {
    UiScreen* s = screen_arg(L, 1);
    element_list_collect_named(s, list_arg(L, 2));
    return 0;
}
int module_activate(lua_State* L) {
    element_list_activate(static_cast<FwElement*>(record_arg(L, 1)->element));
    return 0;
}
int module_measure(lua_State* L) {
    lua_pushinteger(L, element_list_measure(static_cast<FwElement*>(record_arg(L, 1)->element)));
    return 1;
}
int module_set_int(lua_State* L) {
    auto* e = static_cast<FwElement*>(record_arg(L, 1)->element);
    // Takes the value through a 32-bit check, since the property setter receives an int32_t.
    element_list_set_int(e, lua_check_int32(L, 2));
    return 0;
}
constexpr LuaMethod kElementFunctions[] = {{"collect_by_type_name", module_collect_by_type_name},
                                           {"activate", module_activate},
                                           {"measure", module_measure},
                                           {"set_int", module_set_int},
                                           {"collect_named", module_collect_named}};
LuaBoundClass* const kElementPrerequisites[] = {&g_element_list_class, &g_element_record_class, &g_ui_screen_class};
// bound is null because this is a table of functions, not a class with instances. The
// prerequisites are the three classes whose descriptors the argument helpers use.
const LuaClassSpec kElementModuleSpec{.name = "Elements",
                                      .bound = nullptr,
                                      .module = "Elements",
                                      .module_functions = kElementFunctions,
                                      .prerequisites = kElementPrerequisites};
LUA_REGISTER_CLASS(kElementModuleSpec);
}  // namespace
