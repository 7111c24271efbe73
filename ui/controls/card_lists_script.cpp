// Script classes of the header card lists. The header methods are written once for the three.
#include <new>

#include "game/data/sharing/shared_match.h"
#include "ui/controls/card_lists.h"

// Exposes the three card lists to Lua: every class gets a description built by card_spec, a
// constructor from construct_card and a table of small functions, and is then registered. A
// function takes its object from stack index 1, checks its arguments, interns the strings through
// NameArgs and calls the native method. The order matters, because a Lua error raised after a name
// was interned could leave its reference unreleased.
LuaBoundClass g_ui_timestamp_list_class;
LuaBoundClass g_ui_star_card_list_class;
LuaBoundClass g_ui_meter_card_list_class;
extern LuaBoundClass g_calendar_time_class;

namespace {

// The string arguments at `first`.. interned (checked first, so an error leaves nothing to free).
struct NameArgs {
    // The array has room for five names, so n must not be larger; set_details uses all five
    // places.
    NameHandle* names[5] = {};
    int32_t count = 0;
    NameArgs(lua_State* L, const int* args, int32_t n) : count(n) {
        // luaL_checkstring leaves the function on a bad argument, and the destructor does not run
        // for an object whose constructor did not finish. Checking all arguments in a first pass
        // means no reference is held at that moment.
        for (int32_t i = 0; i < n; ++i) luaL_checkstring(L, args[i]);
        for (int32_t i = 0; i < n; ++i) names[i] = StringPool::instance().intern(lua_tostring(L, args[i]));
    }
    // These references last only for the call. A method that wants to keep a name has to hold a
    // reference of its own, as set_details does with name_add_ref.
    ~NameArgs() {
        for (int32_t i = 0; i < count; ++i) name_release(names[i]);
    }
};

// Arguments 2 to 4 are the title, the text and the image name, all required strings. The script
// receives the result of set_header, false when there is no texture service.
template <typename T, LuaBoundClass& C>
int header_set(lua_State* L) {
    T* self = lua_self<T>(L, C);
    const int args[] = {2, 3, 4};
    NameArgs a(L, args, 3);
    lua_pushboolean(L, self->set_header(a.names[0], a.names[1], a.names[2]));
    return 1;
}

// The object is built in the memory passed in, so nothing is allocated for it here. The argument
// at index first is the environment, the constructor's only argument.
template <typename T, LuaBoundClass& C>
void construct_card(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    (new (object) T(env))->adopt_script_reference();
}

// One description per class; only the name, methods and members differ.
template <typename T, LuaBoundClass& C>
constexpr LuaClassSpec card_spec(const char* name, std::span<const LuaMethod> methods, void (*members)(LuaClassBuilder&),
                                 std::span<LuaBoundClass* const> prerequisites = {}) {
    // The base is the scroll list class, not the shared header, which has no script class of its
    // own here; that is why each class lists its own set_header. The spans only refer to the
    // method tables, so those must live as long as the description, as the namespace-level arrays
    // below do.
    return LuaClassSpec{.name = name,
                        .bound = &C,
                        .base = &g_ui_scroll_list_class,
                        .storage = kLuaStorageFrameworkRef,
                        .alignment = 16,
                        .size_of = lua_size_of<T>,
                        .bound_part_offset = lua_bound_part_offset<T>(),
                        .push = ui_node_push_callback,
                        .construct = construct_card<T, C>,
                        .ctor_arg_count = 1,
                        .identity = LuaTypeIdentity::kFromInstance,
                        .read_identity = ui_class_identity<T>,
                        .methods = methods,
                        .members = members,
                        .prerequisites = prerequisites};
}

// --- UiTimestampList
UiTimestampList* details(lua_State* L) { return lua_self<UiTimestampList>(L, g_ui_timestamp_list_class); }
// Returns nothing to the script; the native clear also gives the picture back and empties the
// header texts.
int details_clear(lua_State* L) {
    details(L)->clear();
    return 0;
}
// set_details(text1..text5, time, hide_age, format key)
int details_set(lua_State* L) {
    UiTimestampList* self = details(L);
    for (int arg : {2, 3, 4, 5, 6, 9}) luaL_checkstring(L, arg);  // every check before a name is made
    host::SystemTime t{};
    host::system_time_local_now(&t);
    // A missing or nil time keeps the current local time set above, which makes the age about
    // zero.
    if (!lua_isnoneornil(L, 7)) {
        auto* given = static_cast<host::SystemTime*>(LuaBinding::to_native(L, &g_calendar_time_class.descriptor, 7, nullptr));
        if (given) t = *given;
    }
    // Lua truth applies: a missing argument or nil shows the age row, while any other value except
    // false hides it, even the number 0.
    const bool hide_age = lua_toboolean(L, 8) != 0;
    const int args[] = {2, 3, 4, 5, 6};
    const int key_arg[] = {9};
    NameArgs texts(L, args, 5);
    // If this second set raised an error, the five names in texts might never be released.
    // Argument 9 was therefore checked at the top, before either set exists.
    NameArgs key(L, key_arg, 1);
    self->set_details(texts.names, t, hide_age, key.names[0],
                      host::file_time_to_unix_seconds(host::file_time_now()));
    return 0;
}
constexpr LuaMethod kDetailsMethods[] = {{"clear", details_clear},
                                         {"set_header", header_set<UiTimestampList, g_ui_timestamp_list_class>},
                                         {"set_details", details_set}};
void details_members(LuaClassBuilder& b) { b.field("layout_shift", &UiTimestampList::layout_shift); }
// set_details converts its time argument with the calendar time class, so that class is named as a
// prerequisite.
LuaBoundClass* const kDetailsPrerequisites[] = {&g_calendar_time_class};
const LuaClassSpec kDetailsSpec = card_spec<UiTimestampList, g_ui_timestamp_list_class>(
    "UiTimestampList", kDetailsMethods, details_members, kDetailsPrerequisites);
LUA_REGISTER_CLASS(kDetailsSpec);

// --- UiStarCardList
UiStarCardList* stars(lua_State* L) { return lua_self<UiStarCardList>(L, g_ui_star_card_list_class); }
int stars_set_header_flagged(lua_State* L) {
    // header_set leaves its boolean on top of the stack, and the return of 1 below hands that same
    // value to the script. The object is still at index 1, so it can be fetched again, and the
    // flag is set even when the result is false.
    header_set<UiStarCardList, g_ui_star_card_list_class>(L);
    stars(L)->content_flag = 1;
    return 1;
}
int stars_set_rating(lua_State* L) {
    UiStarCardList* self = stars(L);
    self->rating = static_cast<float>(luaL_checknumber(L, 2));
    // Giving a rating also brings the stars back after hide_rating. A value that is not a number
    // raises an error before either field changes.
    self->show_rating = 1;
    return 0;
}
int stars_hide_rating(lua_State* L) {
    stars(L)->show_rating = 0;
    return 0;
}
constexpr LuaMethod kStarMethods[] = {{"set_header", header_set<UiStarCardList, g_ui_star_card_list_class>},
                                      {"set_header_flagged", stars_set_header_flagged},
                                      {"set_rating", stars_set_rating},
                                      {"hide_rating", stars_hide_rating}};
void star_members(LuaClassBuilder& b) { b.field("layout_shift", &UiStarCardList::layout_shift); }
const LuaClassSpec kStarSpec =
    card_spec<UiStarCardList, g_ui_star_card_list_class>("UiStarCardList", kStarMethods, star_members);
LUA_REGISTER_CLASS(kStarSpec);

// --- UiMeterCardList
UiMeterCardList* meter(lua_State* L) { return lua_self<UiMeterCardList>(L, g_ui_meter_card_list_class); }
// set_header(title, text, cap, image name)
int meter_set_header(lua_State* L) {
    UiMeterCardList* self = meter(L);
    // The cap is read before any string is interned, so a bad number leaves no names behind. It
    // sits at index 4, which moves the image name to 5 and keeps this class from using the shared
    // header_set.
    const float cap = static_cast<float>(luaL_checknumber(L, 4));
    const int args[] = {2, 3, 5};
    NameArgs a(L, args, 3);
    // The names are compared as pointers, so one that is already stored is not assigned again.
    if (a.names[0] != self->header_title) name_assign(self->header_title, a.names[0]);
    if (a.names[1] != self->header_text) name_assign(self->header_text, a.names[1]);
    self->meter_cap = cap;
    // The two texts are already stored, and null tells set_header to leave them alone, so this
    // call only exchanges the picture and reports whether a texture service exists.
    lua_pushboolean(L, self->set_header(nullptr, nullptr, a.names[2]));
    return 1;
}
int meter_set_fill(lua_State* L) {
    meter(L)->meter_fill = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
constexpr LuaMethod kMeterMethods[] = {{"set_header", meter_set_header}, {"set_meter_fill", meter_set_fill}};
// Scripts can also change the cap directly, without passing the header again; -1 shows all 20
// segments.
void meter_members(LuaClassBuilder& b) { b.field("meter_cap", &UiMeterCardList::meter_cap); }
const LuaClassSpec kMeterSpec =
    card_spec<UiMeterCardList, g_ui_meter_card_list_class>("UiMeterCardList", kMeterMethods, meter_members);
LUA_REGISTER_CLASS(kMeterSpec);

}  // namespace
