/*
 * Lets scripts edit tables of 57 parameter slots and walk over them. A slot's names are counted
 * references, so initialising, copying and releasing a slot carry the ownership rules, and the
 * script constructors, destructors and property setters go through them. A table offers one
 * property per parameter, and assigning to one copies a slot into the table. A view points to a
 * table it does not own and holds script handlers by reference number; it passes the slots to a
 * handler in order or steps through them as a Lua iterator.
 */
#include "script/hosting/param_slots.h"

#include <array>
#include <cstring>
#include <utility>

#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_param_slot_class;
LuaBoundClass g_param_slot_mode_enum;
LuaBoundClass g_param_slot_table_class;
LuaBoundClass g_param_slot_view_class;

// Overwrites the name handles without releasing them, so it is meant for raw memory or for a slot
// whose names were released before.
void ParamSlot::init() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

// Only the handles are cleared; the presence bytes keep their values. A slot that is used again
// afterwards needs init or a copy over it.
void ParamSlot::release_names() {
    for (OptionalName& n : names) name_release_and_clear(n.name);
}

// References to the new names are taken before the old ones are given up, so the count of a name
// held by both slots does not dip in between. The byte copy then moves values, presence bytes and
// the counted handles together.
void ParamSlot::copy_from(const ParamSlot& from) {
    // Copying a slot onto itself must stop here, since releasing the old names would clear the
    // source too.
    if (&from == this) return;
    for (const OptionalName& n : from.names) name_add_ref(n.name);
    release_names();
    std::memcpy(static_cast<void*>(this), &from, sizeof *this);
}

void ParamSlotTable::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    for (ParamSlot& s : slots) s.init();
}

// A null text gives a field of zeros. At most 19 characters are written over the zeroed field, so
// the last byte stays a terminator: a text of 25 characters keeps its first 19.
void copy_text20(char* dst, const char* text) {
    std::memset(dst, 0, 20);
    for (int32_t i = 0; text && i < 19 && text[i]; ++i) dst[i] = text[i];
}

namespace {

// ---- ParamSlot ----

// The optional one-byte members: {value, presence}; nil (or no value) clears both.
int set_optional_mode(lua_State* L, int arg, void* field) {
    // The field address is that of the value byte, and p[1] is the byte right after it. This
    // relies on ParamSlot keeping each presence byte directly behind its value.
    auto* p = static_cast<uint8_t*>(field);
    if (lua_isnoneornil(L, arg)) {
        p[0] = p[1] = 0;
        return 0;
    }
    // A script may give a number from 0 to 5 or a ParamSlotMode value, which is read as one byte.
    // The field is written after the conversion, so a script error raised there leaves the old
    // mode in place.
    int32_t v;
    if (lua_type(L, arg) == LUA_TNUMBER) {
        v = static_cast<int32_t>(lua_check_member_integer(L, arg, 0, kParamSlotModeCount - 1));
    } else {
        v = *static_cast<const uint8_t*>(LuaBinding::to_native(L, &g_param_slot_mode_enum.descriptor, arg, nullptr));
    }
    p[0] = static_cast<uint8_t>(v);
    p[1] = 1;
    return 0;
}
// An absent mode is shown as nil, which keeps it apart from a present Mode0.
int push_optional_mode(lua_State* L, const void* field) {
    const auto* p = static_cast<const uint8_t*>(field);
    if (!p[1]) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_enum_value(L, &g_param_slot_mode_enum.descriptor, p[0]);
}
// Same value and presence pair as the mode, but for a plain number that must fit one byte.
int set_optional_small(lua_State* L, int arg, void* field) {
    auto* p = static_cast<uint8_t*>(field);
    if (lua_isnoneornil(L, arg)) {
        p[0] = p[1] = 0;
        return 0;
    }
    p[0] = lua_check_member<uint8_t>(L, arg);
    p[1] = 1;
    return 0;
}
int push_optional_small(lua_State* L, const void* field) {
    const auto* p = static_cast<const uint8_t*>(field);
    if (p[1])
        lua_pushinteger(L, p[0]);
    else
        lua_pushnil(L);
    return 1;
}

// The optional arrays are bound element by element at computed offsets: number_2 lies at 0 + 2 * 8
// = 16 and name_3 at 32 + 3 * 16 = 80. For the two byte members the value byte alone is named, and
// their accessors reach the presence byte behind it.
void slot_members(LuaClassBuilder& b) {
    static const char* const kNumbers[4] = {"number_0", "number_1", "number_2", "number_3"};
    static const char* const kNames[5] = {"name_0", "name_1", "name_2", "name_3", "name_4"};
    for (int k = 0; k < 4; ++k)
        b.add_optional_float(kNumbers[k], static_cast<int32_t>(offsetof(ParamSlot, numbers) + k * sizeof(ParamSlot::OptionalNumber)));
    for (int k = 0; k < 5; ++k)
        b.add_optional_name(kNames[k], static_cast<int32_t>(offsetof(ParamSlot, names) + k * sizeof(ParamSlot::OptionalName)));
    b.add_member("mode", &ParamSlot::mode, set_optional_mode, push_optional_mode);
    b.add_member("small_value", &ParamSlot::small_value, set_optional_small, push_optional_small);
}

void slot_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<ParamSlot*>(object)->init();
}
// Gives back the references of the slot's names when the script object is destroyed.
void slot_destruct(LuaClassDescriptor*, void* object) { static_cast<ParamSlot*>(object)->release_names(); }

const LuaEnumValue kModeValues[] = {{"Mode0", 0}, {"Mode1", 1}, {"Mode2", 2}, {"Mode3", 3}, {"Mode4", 4}, {"Mode5", 5}};
// A new mode needs both an entry above and a higher count, because the count is also the limit for
// modes given as numbers.
static_assert(sizeof kModeValues / sizeof kModeValues[0] == kParamSlotModeCount);
const LuaClassSpec kModeSpec{.name = "ParamSlotMode", .bound = &g_param_slot_mode_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kModeValues, .enum_default = &kModeValues[0]};
LUA_REGISTER_CLASS(kModeSpec);

LuaBoundClass* const kSlotPrerequisites[] = {&g_param_slot_mode_enum};
const LuaClassSpec kSlotSpec{.name = "ParamSlot", .bound = &g_param_slot_class, .alignment = 8,
                             .size_of = lua_size_of<ParamSlot>, .construct = slot_construct, .destruct = slot_destruct,
                             .members = slot_members, .prerequisites = kSlotPrerequisites, .size_method = true};
LUA_REGISTER_CLASS(kSlotSpec);

// ---- ParamSlotTable ----

ParamSlotTable* table_arg(lua_State* L, int arg) {
    return static_cast<ParamSlotTable*>(LuaBinding::to_native(L, &g_param_slot_table_class.descriptor, arg, nullptr));
}
int push_slot(lua_State* L, ParamSlot* slot) {
    return LuaBinding::push_object(L, &g_param_slot_class.descriptor, slot);
}
// A property entry takes plain functions that are not told which property was used, so the slot
// index is a template argument and each parameter has its own getter and setter.
template <int I>
int get_slot(lua_State* L) {
    return push_slot(L, &table_arg(L, 1)->slots[I]);
}
// Copies the slot given (a ParamSlot value) into slot I, its names referenced anew.
template <int I>
int set_slot(lua_State* L) {
    ParamSlotTable* t = table_arg(L, 1);
    const auto* from = static_cast<const ParamSlot*>(LuaBinding::to_native(L, &g_param_slot_class.descriptor, 2, nullptr));
    t->slots[I].copy_from(*from);
    return 0;
}
template <size_t... I>
constexpr std::array<LuaProperty, sizeof...(I)> make_properties(std::index_sequence<I...>) {
    return {LuaProperty{kParamSlotNames[I], get_slot<static_cast<int>(I)>, set_slot<static_cast<int>(I)>}...};
}
constexpr auto kTableProperties = make_properties(std::make_index_sequence<kParamSlotCount>{});

void table_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<ParamSlotTable*>(object)->init();
}
// The table owns the names in its 57 slots, five fields per slot, and all of them are released
// with it.
void table_destruct(LuaClassDescriptor*, void* object) {
    for (ParamSlot& s : static_cast<ParamSlotTable*>(object)->slots) s.release_names();
}
LuaBoundClass* const kTablePrerequisites[] = {&g_param_slot_class};
const LuaClassSpec kTableSpec{.name = "ParamSlotTable", .bound = &g_param_slot_table_class, .alignment = 8,
                              .size_of = lua_size_of<ParamSlotTable>, .construct = table_construct,
                              .destruct = table_destruct,
                              .properties = kTableProperties, .prerequisites = kTablePrerequisites,
                              .size_method = true};
LUA_REGISTER_CLASS(kTableSpec);

// ---- ParamSlotView ----

ParamSlotView* view_arg(lua_State* L, int arg) {
    return static_cast<ParamSlotView*>(LuaBinding::to_native(L, &g_param_slot_view_class.descriptor, arg, nullptr));
}
// luaL_error does not return, so callers can use the result without a null check.
ParamSlotTable* walked_table(lua_State* L, ParamSlotView* v) {
    if (!v->table) luaL_error(L, "ParamSlotView has no table to walk");
    return v->table;
}
// The view stores a bare pointer, copied as bytes into the field. The script value is passed to
// keep_member_value after every assignment, nil included, so that what is kept follows what the
// field points to.
int set_table_member(lua_State* L, int arg, void* field) {
    ParamSlotTable* t = lua_isnoneornil(L, arg) ? nullptr : table_arg(L, arg);
    std::memcpy(field, &t, sizeof t);
    LuaBinding::keep_member_value(L, arg, field);
    return 0;
}
int push_table_member(lua_State* L, const void* field) {
    ParamSlotTable* t;
    std::memcpy(&t, field, sizeof t);
    if (!t) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_param_slot_table_class.descriptor, t);
}
// handler_a and handler_b are used by the two call_each methods; handler_c is stored and released
// here but not called.
void view_members(LuaClassBuilder& b) {
    b.add_member("table", &ParamSlotView::table, set_table_member, push_table_member);
    b.add_script_ref_field("handler_a", offsetof(ParamSlotView, handler_a));
    b.add_script_ref_field("handler_b", offsetof(ParamSlotView, handler_b));
    b.add_script_ref_field("handler_c", offsetof(ParamSlotView, handler_c));
}

// Calls the handler with each slot in order (unprotected: an error ends the walk). The table is
// read again for every slot: a handler may give the view another table, and the one it had may
// then be collected.
int call_each(lua_State* L, int32_t ParamSlotView::*handler) {
    ParamSlotView* v = view_arg(L, 1);
    walked_table(L, v);
    for (int32_t i = 0; i < kParamSlotCount; ++i) {
        ParamSlotTable* t = walked_table(L, v);
        // The height is noted so that every round can put the stack back, whatever the handler
        // lookup and the call leave on it; otherwise 57 rounds would pile up values.
        const int top = lua_gettop(L);
        // Fetched again for every slot, so a handler that replaces itself in the view takes effect
        // from the next slot on. A member that is unset or not a function raises an error at the
        // type check.
        LuaBinding::push_script_member(L, &(v->*handler));
        luaL_checktype(L, top + 1, LUA_TFUNCTION);
        // The call consumes this copy together with the slot, and the first copy is dropped by the
        // settop below.
        lua_pushvalue(L, top + 1);
        push_slot(L, &t->slots[i]);
        lua_call(L, 1, 0);
        lua_settop(L, top);
    }
    return 0;
}
int view_call_each_a(lua_State* L) { return call_each(L, &ParamSlotView::handler_a); }
int view_call_each_b(lua_State* L) { return call_each(L, &ParamSlotView::handler_b); }

// Iterator step: control value 0 gives 1 and slot 0, and 57 gives nil and ends the loop. The table
// is read from the view at each step, so clearing it during the loop raises an error at the next
// step.
int view_next(lua_State* L) {
    ParamSlotTable* t = walked_table(L, view_arg(L, 1));
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= kParamSlotCount) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_slot(L, &t->slots[i]);
    return 2;
}
int view_slots(lua_State* L) {
    // Checked here too, so a view without a table fails when the loop is set up and not at its
    // first step.
    walked_table(L, view_arg(L, 1));
    return lua_index_iteration(L, view_next);
}

// The handlers must start at -1, the value for "none", because the destructor passes all three on
// for release even if no script ever set them.
void view_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* v = static_cast<ParamSlotView*>(object);
    v->table = nullptr;
    v->handler_a = v->handler_b = v->handler_c = -1;
    v->pad = 0;
}
// A destructor is given no Lua state, so the state is asked for here. The table is left alone,
// since the view does not own it.
void view_destruct(LuaClassDescriptor*, void* object) {
    auto* v = static_cast<ParamSlotView*>(object);
    LuaBinding::release_ref(script_calling_state(), &v->handler_a);
    LuaBinding::release_ref(script_calling_state(), &v->handler_b);
    LuaBinding::release_ref(script_calling_state(), &v->handler_c);
}

const LuaMethod kViewMethods[] = {{"call_each_a", view_call_each_a}, {"call_each_b", view_call_each_b}, {"slots", view_slots}};
LuaBoundClass* const kViewPrerequisites[] = {&g_param_slot_table_class};
const LuaClassSpec kViewSpec{.name = "ParamSlotView", .bound = &g_param_slot_view_class, .alignment = 8,
                             .size_of = lua_size_of<ParamSlotView>, .construct = view_construct,
                             .destruct = view_destruct, .methods = kViewMethods, .members = view_members,
                             .prerequisites = kViewPrerequisites};
LUA_REGISTER_CLASS(kViewSpec);

}  // namespace
