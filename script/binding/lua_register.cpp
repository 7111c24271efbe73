// The one registration template every bound class goes through, and the shared converters.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "script/binding/fatal_error.h"
#include "script/binding/kept_values.h"
#include "script/binding/class_keys.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_access.h"
#include "script/binding/script_bound_object.h"

namespace {

void add_functions(lua_State* L, std::span<const LuaMethod> functions) {
    binding_runtime::store_functions(L, lua_gettop(L), functions, binding_runtime::FunctionSet::kAll);
}

void add_properties(lua_State* L, std::span<const LuaProperty> properties) {
    if (properties.empty()) return;
    // The class table holds both accessor tables from begin_class on.
    const int t = lua_gettop(L);
    LuaBinding::push_class_keys(L);
    for (int which = 0; which < 2; ++which) {
        lua_rawgeti(L, t + 1, LuaBinding::kClassKeyGetters + which);
        lua_rawget(L, t);
        for (const LuaProperty& p : properties) {
            lua_CFunction f = which == 0 ? p.get : p.set;
            if (!f) continue;
            lua_pushstring(L, p.name);
            lua_pushcclosure(L, f, 0);
            lua_rawset(L, -3);
        }
        lua_settop(L, t + 1);
    }
    lua_settop(L, t);
}

// A class's own finaliser runs through this guard. The finaliser sits in the class table, so a
// script can call it with any value: it runs only when the collector calls it for an instance of
// exactly its class (a script's own call finishes nothing: what the instance holds may be held
// and pointed into by another object still), and the instance's object word is cleared after it.
// Upvalues: 1 the descriptor (the finaliser reads it there too), 2 the finaliser.
int guarded_finalizer(lua_State* L) {
    if (!lua_iscollectorfinalizing(L, 1)) return 0;
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (LuaBinding::descriptor_of(L, 1) != d) return 0;
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    LuaBinding::release_native_charge(L, h);
    // A script-bound value still gives its handle back once its object is gone (its finaliser
    // keeps count of that itself); any other value with no object is finished.
    if (!h->object && d->storage_kind != kLuaStorageFrameworkRef) return 0;
    lua_CFunction finalizer = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(2)));
    finalizer(L);
    h->object = nullptr;
    return 0;
}

}  // namespace

void LuaBinding::push_collector(lua_State* L, const LuaClassDescriptor* d) {
    lua_CFunction f = d->registered_collector;
    if (!f) {
        lua_pushnil(L);
        return;
    }
    if (f == finalize_thunk) {
        // The default finaliser checks its instance itself.
        lua_pushlightuserdata(L, const_cast<LuaClassDescriptor*>(d));
        lua_pushcclosure(L, f, 1);
    } else if (f == guarded_finalizer) {
        lua_pushlightuserdata(L, const_cast<LuaClassDescriptor*>(d));
        lua_pushlightuserdata(L, const_cast<void*>(d->collector_extra));
        lua_pushcclosure(L, f, 2);
    } else {
        lua_pushcfunction(L, f);
    }
}

void LuaBinding::store_collector(lua_State* L, LuaClassDescriptor* d, lua_CFunction finalizer) {
    if (finalizer == finalize_thunk) note_class_metamethod(d, "__gc", finalize_thunk);
    else note_class_metamethod(d, "__gc", guarded_finalizer, reinterpret_cast<const void*>(finalizer));
    push_class_keys(L);
    lua_rawgeti(L, -1, kClassKeyGc);
    lua_replace(L, -2);
    push_collector(L, d);
    lua_rawset(L, -3);
}

namespace {

// The largest value when the values, less any 0, are exactly 1..that value (in any order, each
// perhaps more than once); else 0. Only then do the integer keys fill an array part with no
// holes, so the table's length and its integer lookups are what they are in the hash part.
int32_t dense_top(std::span<const LuaEnumValue> values) {
    int32_t top = 0;
    for (const LuaEnumValue& v : values) {
        if (v.value < 0 || v.value > static_cast<int64_t>(values.size())) return 0;
        top = std::max(top, v.value);
    }
    if (top == 0) return 0;
    std::vector<bool> seen(static_cast<size_t>(top) + 1, false);
    for (const LuaEnumValue& v : values) seen[static_cast<size_t>(v.value)] = true;
    for (int32_t i = 1; i <= top; ++i)
        if (!seen[static_cast<size_t>(i)]) return 0;
    return top;
}

// The fields a registration stores in the class table beyond begin_class's own, and the sizes of
// its getters and setters tables.
LuaBinding::LuaClassSizes class_sizes(const LuaClassSpec& c) {
    LuaBinding::LuaClassSizes sizes;
    for (const LuaProperty& p : c.properties) {
        sizes.getters += p.get ? 1 : 0;
        sizes.setters += p.set ? 1 : 0;
    }
    int32_t n = 1;  // __gc
    n += c.construct ? 1 : 0;  // new
    n += static_cast<int32_t>(c.methods.size() + c.constants.size());
    n += c.text_table_name ? 1 : 0;
    n += c.size_method ? 1 : 0;
    n += c.converts_to.empty() ? 0 : 1;
    n += c.converts_from.empty() ? 0 : 1;
    n += c.auxiliary.empty() ? 0 : 1;
    if (c.storage == kLuaStorageEnum) {
        // Name to value, value to name and the value under its integer; the builder's own fields.
        // Values that are exactly 1..top (0 may be there too) sit in the array part; the hash
        // part keeps its room for them all the same, as the lighter load spares the filling most
        // of its collisions (measured: cheaper than a hash part sized for the two other keys).
        sizes.array = dense_top(c.enum_values);
        n += static_cast<int32_t>(3 * c.enum_values.size() + c.enum_aliases.size()) + LuaEnumBuilder::kOwnFields;
    }
    sizes.fields = n;
    return sizes;
}

}  // namespace

void lua_require_class(LuaRegistrationContext* context, LuaBoundClass& bound) {
    g_lua_class_registry.run_once(bound.slot, context);
}

void lua_register_module(lua_State* L, const char* module, std::span<const LuaMethod> functions,
                         std::span<const LuaConstant> constants) {
    lua_pushstring(L, module);
    lua_rawget(L, -2);
    // A value of another kind under the name is replaced by the module's table.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, static_cast<int>(functions.size() + constants.size()));
        lua_pushstring(L, module);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    add_functions(L, functions);
    for (const LuaConstant& c : constants) {
        if (c.boolean) lua_pushboolean(L, c.value != 0);
        else lua_pushinteger(L, c.value);
        lua_setfield(L, -2, c.name);
    }
    lua_pop(L, 1);
}

void lua_register_class(LuaRegistrationContext* context, const LuaClassSpec& description) {
    lua_State* L = context->L;
    if (description.module && !description.bound) {
        lua_register_module(L, description.module, description.module_functions, description.module_constants);
        return;
    }
    LuaClassDescriptor* d = &description.bound->descriptor;

    // A shared container class is built once; a later name becomes an alias of its class table.
    // An alias met before the class was built runs the building registration first.
    const bool alias_only = description.shared && !description.construct && description.methods.empty() &&
                            description.properties.empty() && !description.members;
    if (alias_only && !d->registered) lua_require_class(context, *description.bound);
    if (description.shared && d->registered) {
        if (std::strcmp(d->registered_name, description.name) == 0) return;
        lua_pushstring(L, description.name);
        LuaBinding::push_class_table(L, d);
        lua_rawset(L, -3);
        return;
    }

    for (LuaBoundClass* prerequisite : description.prerequisites) lua_require_class(context, *prerequisite);
    for (const auto* list : {&description.converts_to, &description.converts_from})
        for (const LuaConversion& c : *list) lua_require_class(context, *c.other);
    LuaClassDescriptor* base = nullptr;
    if (description.base) {
        lua_require_class(context, *description.base);
        base = &description.base->descriptor;
    }

    const LuaStorageKind kind = description.storage;
    const bool is_enum = kind == kLuaStorageEnum;
    const bool is_abstract = kind == kLuaStorageAbstract;

    // 1-2: alignment, then the class table (inheriting from the base's). The name is interned
    // once for its __name field and its entry in the namespace.
    d->alignment = description.alignment;
    lua_pushstring(L, description.name);
    const int name_at = lua_gettop(L);
    if (base) LuaBinding::push_class_table(L, base);
    lua_pushlightuserdata(L, d);
    LuaBinding::begin_class(L, description.name, base ? 1 : 0, class_sizes(description), name_at, description.methods,
                            description.construct != nullptr);
    // Enter the class (an enumeration too) into the namespace below the name.
    lua_pushvalue(L, name_at);
    lua_pushvalue(L, -2);
    lua_rawset(L, name_at - 1);
    lua_remove(L, name_at);

    // 3: storage kind and converters.
    d->storage_kind = kind;
    d->reserved1 = description.bound_part_offset;
    d->reach = description.reach;
    LuaToNative to_native = description.to_native;
    LuaPush push = description.push;
    if (!to_native) to_native = is_enum ? (description.alignment == 1 ? value1_to_native : value4_to_native) : default_to_native;
    if (!push && !is_abstract) {
        if (is_enum) push = description.alignment == 1 ? value1_push : value4_push;
        else if (kind == kLuaStorageFrameworkRef) push = shared_object_push;
        else push = default_push;
    }
    d->to_native = to_native;
    d->push = push;
    if (description.trivial || is_enum) d->trivial = 1;

    // 4: collection entry. A class whose instances need no destruction gets none: the default
    // finaliser would only find no destructor, and a userdata with a finaliser costs the
    // collector an extra cycle.
    lua_CFunction finalizer = description.finalizer;
    if (!finalizer && kind == kLuaStorageFrameworkRef) finalizer = shared_object_gc;
    const bool collectable = description.collectable && !is_enum && !is_abstract &&
                             (finalizer || description.destruct);
    if (!finalizer) finalizer = finalize_thunk;
    if (collectable) LuaBinding::store_collector(L, d, finalizer);

    // 5: complete the class table.
    if (!is_enum && !is_abstract && kind != kLuaStorageFrameworkRef) LuaBinding::finish_class_table(L);

    // 7: constructible classes.
    if (description.construct) {
        d->size_of = description.size_of;
        LuaNewInstance make = description.new_instance;
        if (!make) {
            if (kind == kLuaStorageValue) make = value_new_instance;
            else if (kind == kLuaStorageFrameworkRef) make = shared_object_new_instance;
            else make = default_new_instance;
        }
        d->new_instance = make;
        d->bind = description.bind ? description.bind : (kind == kLuaStorageFrameworkRef ? shared_object_bind : empty_bind);
        d->ctor_arg_count = description.ctor_arg_count;
        d->construct = description.construct;
        if (description.destruct) {
            d->destruct = description.destruct;
            d->trivial = 0;
        }
        LuaBinding::register_class(L, d);
    } else if (description.destruct) {
        d->destruct = description.destruct;
        d->trivial = 0;
    }

    // 8: value classes.
    if (description.init_default) {
        d->init_default = description.init_default;
        d->value_size = description.value_size;
        if (!d->destruct) d->destruct = empty_destruct;
    }

    // 10: type identity.
    if (description.identity == LuaTypeIdentity::kFromInstance && description.read_identity) {
        uintptr_t identity = description.read_identity();
        d->type_identity = identity;
        bool is_new = false;
        int32_t index = LuaBinding::type_index(0, &identity, &is_new);
        if (index != -1) {
            LuaBinding::LuaTypeEntry* entry = LuaBinding::type_entry(index);
            entry->descriptor = d;
            if (is_new) entry->identity = identity;
        }
    } else if (description.identity == LuaTypeIdentity::kOne) {
        d->type_identity = 1;
    }

    // 11: methods and properties. begin_class stored the methods already, all but those that
    // replace a field the steps above stored.
    binding_runtime::store_functions(L, lua_gettop(L), description.methods,
                                     binding_runtime::FunctionSet::kAfterFixedFields);
    add_properties(L, description.properties);
    for (const LuaConstant& c : description.constants) {
        lua_pushstring(L, c.name);
        lua_pushinteger(L, c.value);
        lua_rawset(L, -3);
    }
    if (description.text_table_name) {
        lua_pushstring(L, description.text_table_name);
        lua_createtable(L, 0, static_cast<int>(description.text_table.size()));
        for (const LuaTextEntry& e : description.text_table) {
            lua_pushstring(L, e.text);
            lua_setfield(L, -2, e.key);
        }
        lua_rawset(L, -3);
    }
    if (description.size_method) {
        if (!description.size_of) fatal_error("class registration: a size method without the class size");  // a size method needs the size
        lua_pushstring(L, kLuaClassSizeKey);
        lua_pushinteger(L, description.size_of());
        lua_pushcclosure(L, lua_class_size_method, 1);
        lua_rawset(L, -3);
    }

    const std::pair<const char*, std::span<const LuaConversion>> conversions[2] = {
        {kLuaConvertToKey, description.converts_to}, {kLuaConvertFromKey, description.converts_from}};
    for (const auto& [key, list] : conversions) {
        if (list.empty()) continue;
        lua_pushstring(L, key);
        lua_createtable(L, 0, static_cast<int>(list.size()));
        for (const LuaConversion& c : list) {
            LuaBinding::push_class_table(L, &c.other->descriptor);
            if (lua_isnil(L, -1)) fatal_error("class registration: a conversion names a class with no class table");  // the other class has no class table
            lua_pushcfunction(L, c.function);
            lua_rawset(L, -3);
        }
        lua_rawset(L, -3);
    }

    if (!description.auxiliary.empty()) {
        lua_pushstring(L, kLuaAuxiliaryKey);
        lua_createtable(L, 0, static_cast<int>(description.auxiliary.size()));
        add_functions(L, description.auxiliary);
        lua_rawset(L, -3);
    }

    // 12: members, enumeration values and module functions.
    if (description.members) {
        LuaClassBuilder builder(L, d, base);
        description.members(builder);
    } else if (base) {
        LuaClassBuilder builder(L, d, base);
    }
    if (is_enum) {
        LuaEnumBuilder e;
        e.begin(L, d, nullptr, static_cast<int32_t>(description.enum_values.size()));
        for (const LuaEnumValue& v : description.enum_values) e.add(v.value, v.name);
        if (description.enum_default) {
            LuaBinding::push_enum_value(L, d, description.enum_default->value);
            lua_setfield(L, e.table, "__default");
        }
        for (const LuaEnumValue& alias : description.enum_aliases) {
            lua_rawgeti(L, e.table, alias.value);
            lua_setfield(L, e.table, alias.name);
        }
        e.end(static_cast<int32_t>(description.enum_values.size()));
    }

    // 13: the instances' metatable is made at the first instance from the complete class table
    // (one an instance made during the registration took from an incomplete one is dropped); pop
    // the class table; module functions go into their own table.
    if (!is_enum) LuaBinding::forget_instance_metatable(L, d);
    lua_settop(L, -2);
    if (description.module) {
        lua_register_module(L, description.module, description.module_functions, description.module_constants);
    }
}

int lua_class_size_method(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

// ---------------------------------------------------------------------------------------------

void* default_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    return LuaBinding::to_native(L, d, arg, out);
}
int default_push(lua_State* L, LuaClassDescriptor* d, const void* object) { return LuaBinding::push_object(L, d, object); }
void* default_new_instance(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t zero) {
    return LuaBinding::new_instance(L, d, size, zero);
}
void* value_new_instance(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t zero) {
    return LuaBinding::new_value(L, d, size, zero);
}

namespace {
void* value_n_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out, size_t n) {
    void* p = LuaBinding::to_native(L, d, arg, out);
    if (out && p) std::memcpy(out, p, n);
    return p;
}
}  // namespace

void* value1_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) { return value_n_to_native(L, d, arg, out, 1); }
void* value4_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) { return value_n_to_native(L, d, arg, out, 4); }
void* value16_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) { return value_n_to_native(L, d, arg, out, 16); }

int value1_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_enum_value(L, d, *static_cast<const uint8_t*>(object));
}
int value4_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    int32_t v;
    std::memcpy(&v, object, 4);
    return LuaBinding::push_enum_value(L, d, v);
}
int value16_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // Copied before the value is made, whose collector step may free what `object` points into.
    unsigned char bytes[16];
    std::memcpy(bytes, object, 16);
    std::memcpy(LuaBinding::new_value(L, d, 16, 0), bytes, 16);
    return 1;
}

void empty_callback() {}
void empty_bind(lua_State*, LuaClassDescriptor*, void*, uintptr_t) {}
void empty_destruct(LuaClassDescriptor*, void*) {}

void release_name_slot(LuaClassDescriptor*, void* object) {
    NameHandle** slot = static_cast<NameHandle**>(object);
    name_release_and_clear(*slot);
}

int finalize_thunk(lua_State* L) {
    // As the guard above: only the collector's call, for its own object, finishes an instance.
    if (!lua_iscollectorfinalizing(L, 1)) return 0;
    LuaBinding::finalize(L);
    return 0;
}
