// Observable values and their five script classes.
#include "script/binding/observable.h"

#include <cmath>
#include <cstring>

#include "script/binding/kept_values.h"

// Starts at 1 because a listener's id is also its key in the instance's own table, where key 0
// belongs to an ObservableRef's value.
int32_t g_observable_listener_id = 1;

LuaBoundClass g_observable_name_class;
LuaBoundClass g_observable_int_class;
LuaBoundClass g_observable_number_class;
LuaBoundClass g_observable_bool_class;
LuaBoundClass g_observable_ref_class;

namespace {

// The value kinds: how a script argument is read, compared and stored.
struct NameKind {
    static constexpr ObservableKind kKind = ObservableKind::kName;
    using Type = NameHandle*;
    static constexpr LuaBoundClass& bound() { return g_observable_name_class; }
    // A new reference.
    static Type read(lua_State* L, int arg) {
        NameHandle* name = nullptr;
        LuaBinding::read_name_arg(L, arg, &name);
        return name;
    }
    static bool equal(const ObservableValue& o, Type v) { return o.value.name == v; }
    static void store(ObservableValue& o, Type v) {
        // v arrives with a reference of its own, which the slot takes over; the old name's
        // reference is dropped only once the slot no longer points at it.
        NameHandle* old = o.value.name;
        o.value.name = v;
        name_release(old);
    }
    // Gives back the reference that read or set_name took when the value turns out to be equal and
    // is not stored.
    static void discard(Type v) { name_release(v); }
};
struct IntKind {
    static constexpr ObservableKind kKind = ObservableKind::kInt;
    using Type = int32_t;
    static constexpr LuaBoundClass& bound() { return g_observable_int_class; }
    static Type read(lua_State* L, int arg) {
        // Keeps the low 32 bits instead of raising on a large integer: 4294967301 (2^32 + 5)
        // becomes 5, and 2147483648 becomes -2147483648.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg))));
    }
    static bool equal(const ObservableValue& o, Type v) { return o.value.integer == v; }
    static void store(ObservableValue& o, Type v) { o.value.integer = v; }
    static void discard(Type) {}
};
struct NumberKind {
    static constexpr ObservableKind kKind = ObservableKind::kNumber;
    using Type = float;
    static constexpr LuaBoundClass& bound() { return g_observable_number_class; }
    // Narrowing happens before the comparison, so setting 0.1 twice compares two identical floats
    // and the second set notifies nobody.
    static Type read(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }
    static bool equal(const ObservableValue& o, Type v) {
        return o.value.number == v || std::isnan(o.value.number) || std::isnan(v);
    }
    static void store(ObservableValue& o, Type v) { o.value.number = v; }
    static void discard(Type) {}
};
struct BoolKind {
    static constexpr ObservableKind kKind = ObservableKind::kBool;
    using Type = uint8_t;
    static constexpr LuaBoundClass& bound() { return g_observable_bool_class; }
    static Type read(lua_State* L, int arg) { return lua_toboolean(L, arg) ? 1 : 0; }
    static bool equal(const ObservableValue& o, Type v) { return o.value.boolean == v; }
    static void store(ObservableValue& o, Type v) { o.value.boolean = v; }
    static void discard(Type) {}
};
// Has no Type, read, equal or store, so assign, method_create and method_set cannot be
// instantiated for it; construct gives it its value in a branch of its own.
struct RefKind {
    static constexpr ObservableKind kKind = ObservableKind::kRef;
    static constexpr LuaBoundClass& bound() { return g_observable_ref_class; }
};

// Takes over v, which is either stored or discarded. The value is in place before the listeners
// run, so one that reads the observable sees the new value, and one that sets the same value again
// stops at the equal test instead of recursing. With instance 0, notify looks the script value up.
template <typename K>
void assign(ObservableValue& o, typename K::Type v, lua_State* L, int instance = 0) {
    if (K::equal(o, v)) {
        K::discard(v);
        return;
    }
    K::store(o, v);
    o.changed = 1;
    o.notify(K::kKind, L, instance);
}

// What an observable keeps (its listener functions by id, its referred value under 0) lies in its
// own table (kept_values.h), where a cycle back to the observable is collected. A userdata instance
// is also the value handed out for its observable, so that a notification the engine asks for
// finds it.
void make_own_table(lua_State* L, int instance, ObservableValue* o) {
    instance = lua_absindex_compat(L, instance);
    if (LuaBinding::push_own_table(L, instance, true)) lua_pop(L, 1);
    if (lua_type(L, instance) == LUA_TUSERDATA) LuaBinding::set_handed_out(L, o, instance);
}

bool push_own_table(lua_State* L, int instance) { return LuaBinding::push_own_table(L, instance, false); }

// own[key] = the value on top (popped).
void set_own(lua_State* L, int instance, int32_t key) {
    instance = lua_absindex_compat(L, instance);
    if (!push_own_table(L, instance)) {
        // Without a table the value is still popped, so the stack ends at the same height on both
        // paths.
        lua_pop(L, 1);
        return;
    }
    // Moves the table below the value, since lua_rawseti takes the value from the top. A nil value
    // removes the key, which is how method_remove_listener lets a function go.
    lua_insert(L, -2);
    lua_rawseti(L, -2, key);
    lua_pop(L, 1);
}

// Pushes own[key], or nil.
void push_own(lua_State* L, int instance, int32_t key) {
    if (!push_own_table(L, instance)) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, -1, key);
    lua_remove(L, -2);
}

// hint is the position the listener had when the walk began, tried first so that an unedited list
// needs no scan. With ids 5, 6, 7 and 5 removed, id 6 with hint 1 meets 7 there and the scan finds
// it at 0; -1 means the listener is gone.
int32_t find_listener(const ObservableValue& o, int32_t id, int32_t hint) {
    const int32_t n = o.script_listeners.count;
    if (hint >= 0 && hint < n && o.script_listeners.as<ScriptListener>(hint).id == id) return hint;
    for (int32_t i = 0; i < n; ++i)
        if (o.script_listeners.as<ScriptListener>(i).id == id) return i;
    return -1;
}

}  // namespace

void ObservableValue::init(ObservableKind kind) {
    // Clears all eight bytes of the slot whatever the kind. Nothing held before is released, so
    // init belongs on new or destroyed storage only.
    value.word = 0;
    if (kind == ObservableKind::kName) value.name = name_add_ref(StringPool::instance().empty());
    if (kind == ObservableKind::kRef) value.ref = -1;
    engine_listeners.init(-1);
    engine_listeners.reserve(1);
    script_listeners.init(-1);
    script_listeners.reserve(1);
    changed = 0;
}

void ObservableValue::destroy(ObservableKind kind) {
    // The listener functions and the value go with the instance's own table.
    for (int32_t i = script_listeners.count - 1; i >= 0; --i) script_listeners.as<ScriptListener>(i).ref = -1;
    script_listeners.release();
    engine_listeners.release();
    if (kind == ObservableKind::kName) name_release_and_clear(value.name);
    if (kind == ObservableKind::kRef) value.ref = -1;
}

// The caller keeps its own reference: the one added here is what assign stores or discards.
void ObservableValue::set_name(NameHandle* name, lua_State* L) { assign<NameKind>(*this, name_add_ref(name), L); }
void ObservableValue::set_int(int32_t v, lua_State* L) { assign<IntKind>(*this, v, L); }
void ObservableValue::set_number(float v, lua_State* L) { assign<NumberKind>(*this, v, L); }
void ObservableValue::set_bool(bool v, lua_State* L) { assign<BoolKind>(*this, v ? 1 : 0, L); }

// Pushes exactly one value for each kind, which method_get and notify count on. instance matters
// only for kRef, whose value lies in the own table under key 0.
void ObservableValue::push(lua_State* L, ObservableKind kind, int instance) const {
    switch (kind) {
        case ObservableKind::kName:
            if (value.name) lua_pushlstring(L, value.name->c_str(), value.name->length_word & 0x7FFFFFFFu);
            else lua_pushlstring(L, "", 0);
            break;
        case ObservableKind::kInt: lua_pushinteger(L, value.integer); break;
        case ObservableKind::kNumber: lua_pushnumber(L, static_cast<double>(value.number)); break;
        case ObservableKind::kBool: lua_pushboolean(L, value.boolean); break;
        case ObservableKind::kRef:
            if (value.ref == -1) lua_pushnil(L);
            else push_own(L, instance, 0);
            break;
    }
}

void ObservableValue::notify(ObservableKind kind, lua_State* L, int instance) {
    // The count is read afresh on every step, so a listener that edits the list never makes the
    // walk read past it.
    for (int32_t i = 0; i < engine_listeners.count; ++i) {
        // A copy, because a callback that adds a listener may make the list move its storage.
        const ObservableListener l = engine_listeners.as<ObservableListener>(i);
        if (l.callback) l.callback(l.user_data, this);
    }
    // Counted after the engine listeners have run, so script listeners they added take part. With
    // a null L the script part is skipped.
    const int32_t n = script_listeners.count;
    if (n > 0 && L) {
        if (instance) instance = lua_absindex_compat(L, instance);
        // The ids of the listeners registered when the walk starts, kept on the script stack (so
        // an error raised by a listener leaves nothing to free). Each is looked up again before
        // its call: one removed meanwhile is skipped, and its released reference never used.
        auto* ids = static_cast<int32_t*>(lua_newuserdata(L, static_cast<size_t>(n) * sizeof(int32_t)));
        const int base = lua_gettop(L);
        for (int32_t i = 0; i < n; ++i) ids[i] = script_listeners.as<ScriptListener>(i).id;
        if (instance) {
            lua_pushvalue(L, instance);
        } else if (!LuaBinding::push_handed_out_value(L, this)) {
            lua_settop(L, base - 1);
            changed = 0;
            return;
        }
        const int self = lua_gettop(L);
        // Pushed once for the whole walk: if the first of listeners A and B answers the value 1 by
        // setting 2, the nested notification calls B with 2, and then this walk calls B with 1.
        push(L, kind, self);
        const int v = lua_gettop(L);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t at = find_listener(*this, ids[i], i);
            if (at < 0) continue;
            push_own(L, self, script_listeners.as<ScriptListener>(at).ref);
            if (!lua_isfunction(L, -1)) luaL_typerror(L, -1, lua_typename(L, LUA_TFUNCTION));
            lua_pushvalue(L, v);
            // An error raised by a listener passes straight through to the caller: the listeners
            // after it are not called and changed stays 1.
            lua_call(L, 1, 0);
        }
        lua_settop(L, base - 1);
    }
    changed = 0;
}

// ---------------------------------------------------------------------------------------------
// Script methods, one set per kind.

namespace {

template <typename K>
ObservableValue* self(lua_State* L) {
    return lua_self<ObservableValue>(L, K::bound());
}

template <typename K>
void construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first_arg) {
    auto* o = static_cast<ObservableValue*>(object);
    if constexpr (K::kKind == ObservableKind::kRef) {
        o->init(K::kKind);
        make_own_table(L, -1, o);
        lua_pushvalue(L, first_arg);
        set_own(L, -2, 0);
        // Marks the value as kept under key 0; for a nil argument that key is empty and push still
        // yields nil.
        o->value.ref = 0;
    } else {
        // The argument is read before anything is allocated: a wrong argument leaves nothing behind.
        const typename K::Type v = K::read(L, first_arg);
        o->init(K::kKind);
        // store rather than assign: a new observable has no listeners to tell, and changed stays
        // 0. For a name it also releases the empty name that init put there.
        K::store(*o, v);
        make_own_table(L, -1, o);
    }
}

template <typename K>
void destruct(LuaClassDescriptor*, void* object) {
    static_cast<ObservableValue*>(object)->destroy(K::kKind);
}

template <typename K>
int method_create(lua_State* L) {
    LuaClassDescriptor* d = &K::bound().descriptor;
    auto* o = static_cast<ObservableValue*>(LuaBinding::new_instance(L, d, sizeof(ObservableValue), 0));
    // Comes before the argument is read: if K::read raises, the instance left to the collector
    // already holds a value and lists that destroy can release.
    o->init(K::kKind);
    const int ud = lua_gettop(L);
    make_own_table(L, ud, o);
    assign<K>(*o, K::read(L, 1), L, ud);
    lua_settop(L, ud);
    return 1;
}

template <typename K>
int method_set(lua_State* L) {
    ObservableValue* o = self<K>(L);
    assign<K>(*o, K::read(L, 2), L, 1);
    return 0;
}

template <typename K>
int method_get(lua_State* L) {
    self<K>(L)->push(L, K::kKind, 1);
    return 1;
}

template <typename K>
int method_edit(lua_State* L) {
    ObservableValue* o = self<K>(L);
    // Hands the value out for changing in place and calls nobody; the script calls notify
    // afterwards, which tells the listeners without any equality test and clears changed. For an
    // ObservableRef holding a table, obs:edit().x = 5 changes the kept table itself, while a
    // number or boolean comes back as a copy.
    o->changed = 1;
    o->push(L, K::kKind, 1);
    return 1;
}

template <typename K>
int method_notify(lua_State* L) {
    self<K>(L)->notify(K::kKind, L, 1);
    return 0;
}

template <typename K>
int method_add_listener(lua_State* L) {
    ObservableValue* o = self<K>(L);
    const ScriptListener entry{g_observable_listener_id, g_observable_listener_id};
    // The entry goes in first: when the list cannot grow, the error leaves neither a function in
    // the own table nor a used-up id.
    if (!o->script_listeners.push(entry)) return luaL_error(L, "out of memory adding a listener");
    lua_pushvalue(L, 2);
    set_own(L, 1, entry.ref);
    g_observable_listener_id += 1;
    lua_pushinteger(L, entry.id);
    return 1;
}

template <typename K>
int method_remove_listener(lua_State* L) {
    ObservableValue* o = self<K>(L);
    const int32_t id = lua_check_int32(L, 2);
    DynArray8& list = o->script_listeners;
    // Walks backwards so that closing the gap moves only entries already visited.
    for (int32_t i = list.count - 1; i >= 0; --i) {
        ScriptListener& l = list.as<ScriptListener>(i);
        if (l.id != id) continue;
        if (l.ref != -1) {
            lua_pushnil(L);
            set_own(L, 1, l.ref);
        }
        l.ref = -1;
        std::memmove(list.at(i), list.at(i + 1), static_cast<size_t>(list.count - i - 1) * sizeof(ScriptListener));
        list.count -= 1;
    }
    return 0;
}

template <typename K>
struct Methods {
    static constexpr LuaProperty kProperties[] = {{"value", method_get<K>, nullptr}};
    static constexpr LuaMethod kRefMethods[] = {{"get", method_get<K>},
                                                {"edit", method_edit<K>},
                                                {"notify", method_notify<K>},
                                                {"add_listener", method_add_listener<K>},
                                                {"remove_listener", method_remove_listener<K>}};
};
template <typename K>
struct ValueMethods {
    static constexpr LuaMethod kList[] = {
        {"create", method_create<K>},   {"set", method_set<K>},       {"get", method_get<K>},
        {"edit", method_edit<K>},       {"notify", method_notify<K>}, {"add_listener", method_add_listener<K>},
        {"remove_listener", method_remove_listener<K>}};
};

template <typename K>
constexpr std::span<const LuaMethod> methods_of() {
    // Decided at compile time so that ValueMethods is not instantiated for RefKind, whose create
    // and set would not compile. Scripts therefore give an ObservableRef its value through the
    // constructor alone.
    if constexpr (K::kKind == ObservableKind::kRef) {
        return Methods<K>::kRefMethods;
    } else {
        return ValueMethods<K>::kList;
    }
}

// The five classes share one record and differ only through K and the name. The method and
// property lists refer to static arrays, so they outlast this call.
template <typename K>
constexpr LuaClassSpec observable_spec(const char* name) {
    return LuaClassSpec{.name = name,
                        .bound = &K::bound(),
                        .storage = kLuaStorageObject,
                        .alignment = 8,
                        .size_of = lua_size_of<ObservableValue>,
                        .construct = construct<K>,
                        .ctor_arg_count = 1,
                        .destruct = destruct<K>,
                        .methods = methods_of<K>(),
                        .properties = Methods<K>::kProperties};
}

const LuaClassSpec kObservableNameSpec = observable_spec<NameKind>("ObservableName");
const LuaClassSpec kObservableIntSpec = observable_spec<IntKind>("ObservableInt");
const LuaClassSpec kObservableNumberSpec = observable_spec<NumberKind>("ObservableNumber");
const LuaClassSpec kObservableBoolSpec = observable_spec<BoolKind>("ObservableBool");
const LuaClassSpec kObservableRefSpec = observable_spec<RefKind>("ObservableRef");

LUA_REGISTER_CLASS(kObservableNameSpec);
LUA_REGISTER_CLASS(kObservableIntSpec);
LUA_REGISTER_CLASS(kObservableNumberSpec);
LUA_REGISTER_CLASS(kObservableBoolSpec);
LUA_REGISTER_CLASS(kObservableRefSpec);

}  // namespace
