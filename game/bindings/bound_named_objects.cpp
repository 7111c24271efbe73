// Two small bound classes that pair a bound object with an optional name and carry object
// members scripts set: values are kept by registry reference, so each member holds whatever
// object a script gives it for as long as it is set.
#include <cstring>
#include <new>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

namespace {

struct BoundNamedObjectB {
    // Gives back both registry references and the name. The Lua state is looked up because a
    // destructor takes no arguments.
    virtual ~BoundNamedObjectB() {
        LuaBinding::release_ref(script_calling_state(), &object_ref);
        LuaBinding::release_ref(script_calling_state(), &member_ref);
        name_release(name);
    }
    // The -1 start equals Lua's LUA_REFNIL, which luaL_ref never returns for a non-nil value, so
    // it cannot be mistaken for a held object.
    int32_t object_ref = -1;  // the bound object of the constructor
    NameHandle* name = nullptr;
    int32_t member_ref = -1;  // the object member
};

struct BoundNamedObjectA : BoundNamedObjectB {
    // Releases only the reference this type adds; the base destructor then runs by itself and
    // releases the rest.
    ~BoundNamedObjectA() override { LuaBinding::release_ref(script_calling_state(), &typed_ref); }
    int32_t typed_ref = -1;  // the typed-object member
};

LuaBoundClass g_bound_named_object_a_class;
LuaBoundClass g_bound_named_object_b_class;

// (object, [name]): the object must be a bound value (userdata).
template <typename T>
void construct_named(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Built before any argument is checked, so when a check below raises an error the members
    // already hold -1 and null instead of raw memory.
    auto* o = new (object) T();
    // Any userdata passes, full or light; its class is not examined. Nil, numbers and tables are
    // rejected before a reference is taken.
    if (!lua_isuserdata(L, first)) {
        luaL_typerror(L, first, "bound object");
        return;
    }
    // luaL_ref pops the value it stores, so a copy is pushed and the argument keeps its stack
    // slot.
    lua_pushvalue(L, first);
    o->object_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    size_t length = 0;
    // A missing or nil name leaves length at 0, so intern still runs and name is set in either
    // case.
    const char* name = lua_isnoneornil(L, first + 1) ? "" : luaL_checklstring(L, first + 1, &length);
    o->name = StringPool::instance().intern(name, static_cast<uint32_t>(length));
}
template <typename T>
void destruct_named(LuaClassDescriptor*, void* object) {
    // Ends the object's life without freeing its storage, the counterpart of the placement new in
    // construct_named.
    static_cast<T*>(object)->~T();
}

int named_object(lua_State* L) {
    // The lookup uses the B descriptor; kASpec names that class as its base, which is how the
    // getters also serve A objects.
    auto* o = static_cast<BoundNamedObjectB*>(LuaBinding::to_native(L, &g_bound_named_object_b_class.descriptor, 1, nullptr));
    LuaBinding::push_ref(L, o->object_ref);
    return 1;
}
int named_name(lua_State* L) {
    auto* o = static_cast<BoundNamedObjectB*>(LuaBinding::to_native(L, &g_bound_named_object_b_class.descriptor, 1, nullptr));
    lua_pushlstring(L, o->name->c_str(), o->name->length());
    return 1;
}
void b_members(LuaClassBuilder& b) { b.add_script_ref_field("member", offsetof(BoundNamedObjectB, member_ref)); }
void a_members(LuaClassBuilder& b) {
    // Offsets are taken in the derived type, so both must be registered against BoundNamedObjectA
    // and not copied from b_members.
    b.add_script_ref_field("member", offsetof(BoundNamedObjectA, member_ref))
        .add_script_ref_field("typed", offsetof(BoundNamedObjectA, typed_ref));
}
constexpr LuaProperty kNamedProperties[] = {{"object", named_object, nullptr}, {"name", named_name, nullptr}};
const LuaClassSpec kBSpec{.name = "BoundNamedObjectB",
                          .bound = &g_bound_named_object_b_class,
                          .storage = kLuaStorageObject,
                          .alignment = 8,
                          .size_of = lua_size_of<BoundNamedObjectB>,
                          .construct = construct_named<BoundNamedObjectB>,
                          .ctor_arg_count = 2,
                          .destruct = destruct_named<BoundNamedObjectB>,
                          .properties = kNamedProperties,
                          .members = b_members};
LUA_REGISTER_CLASS(kBSpec);
const LuaClassSpec kASpec{.name = "BoundNamedObjectA",
                          .bound = &g_bound_named_object_a_class,
                          .base = &g_bound_named_object_b_class,
                          .storage = kLuaStorageObject,
                          .alignment = 8,
                          .size_of = lua_size_of<BoundNamedObjectA>,
                          .construct = construct_named<BoundNamedObjectA>,
                          .ctor_arg_count = 2,
                          .destruct = destruct_named<BoundNamedObjectA>,
                          .members = a_members};
LUA_REGISTER_CLASS(kASpec);

}  // namespace
