// The PlatformService and PlatformObjects script classes.
#include "online/platform/platform_service_script.h"

#include <cstring>

#include "script/binding/peer_endpoint_script.h"

LuaBoundClass g_platform_service_class;
LuaBoundClass g_platform_objects_class;
// Null until other code sets it, and while it is null create returns -1 and registers nothing.
PlatformObjectFactory g_platform_object_factory = nullptr;

// ---------------------------------------------------------------------------------------------

PlatformObjects::~PlatformObjects() {
    // Objects still registered go the same way as in destroy: close while the object is whole,
    // then drop its name reference, then delete. The map's own entries need no erase, as they go
    // with the map.
    for (auto& [id, object] : objects_) {
        object->close();
        name_release(object->name);
        delete object;
    }
}

// The context member is passed to the factory as it stands at the time of the call, so it must be
// filled in before the first create that relies on it.
int32_t PlatformObjects::create(const NameArg& name, uint16_t code, bool flag_a, bool flag_b) {
    if (!g_platform_object_factory) return -1;
    RegisteredPlatformObject* object = g_platform_object_factory(context, code, flag_a, flag_b);
    if (!object) return -1;
    // Leaves in the object the name reference that destroy or the destructor later releases; an
    // object taken out by any other path would leak it.
    name_handle_from_text(name, &object->name);
    // Both failure returns come before this line, so a failed create uses up no id. Ids start at 1
    // and are not reused: create gives 1, destroy(1) removes it, and the next create gives 2, so a
    // script's stale id 1 finds nothing.
    const int32_t id = ++next_id_;
    objects_[id] = object;
    return id;
}

// An id that is not registered is ignored, so destroying the same id twice does nothing the second
// time. The entry is erased last because the iterator is needed up to the delete; during close the
// id can still be found.
void PlatformObjects::destroy(int32_t id) {
    auto it = objects_.find(id);
    if (it == objects_.end()) return;
    it->second->close();
    name_release(it->second->name);
    delete it->second;
    objects_.erase(it);
}

RegisteredPlatformObject* PlatformObjects::find(int32_t id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------

int push_platform_service(lua_State* L, PlatformServiceInterface* service) {
    // A null service reaches the script as nil, which it can test for, instead of an object
    // wrapping a null pointer.
    if (!service) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_platform_service_class.descriptor, service);
}

namespace {

PlatformServiceInterface* service(lua_State* L) {
    return static_cast<PlatformServiceInterface*>(
        LuaBinding::to_native(L, &g_platform_service_class.descriptor, 1, nullptr));
}

// Starts from the none endpoint and offers it to the binding as scratch space. If the binding
// returns a pointer to some other endpoint, its bytes are copied over; if it returns &e, the value
// is already in place. The result is a copy, so it does not depend on the script value's lifetime.
PeerEndpoint endpoint_arg(lua_State* L, int index) {
    PeerEndpoint e = PeerEndpoint::none();
    const void* value = LuaBinding::to_native(L, &g_peer_endpoint_class.descriptor, index, &e);
    if (value && value != &e) std::memcpy(&e, value, sizeof e);
    return e;
}

// Script texts pass as their characters, without a handle.
NameArg text_arg(lua_State* L, int index) { return NameArg(luaL_checkstring(L, index)); }

// Stricter than Lua's own truth test: nil and numbers raise a script error, where lua_toboolean
// alone would read nil as false and 0 as true.
bool bool_arg(lua_State* L, int index) {
    luaL_checktype(L, index, LUA_TBOOLEAN);
    return lua_toboolean(L, index) != 0;
}


// Takes over the caller's reference to the name. Passing the length keeps any zero bytes inside
// the text.
int push_name(lua_State* L, NameHandle* name) {
    if (name)
        lua_pushlstring(L, name->c_str(), name->length());
    else
        lua_pushstring(L, "");
    // Must follow the push: Lua has its own copy of the characters by then, and this may be the
    // last reference to the name.
    name_release(name);
    return 1;
}

int ps_pass_text_endpoint(lua_State* L) {
    PlatformServiceInterface* s = service(L);
    s->pass_text_endpoint(text_arg(L, 2), endpoint_arg(L, 3));
    return 0;
}
int ps_pass_endpoint(lua_State* L) {
    PlatformServiceInterface* s = service(L);
    s->pass_endpoint(endpoint_arg(L, 2));
    return 0;
}
int ps_pass_entry(lua_State* L) {
    PlatformServiceInterface* s = service(L);
    // A braced list is evaluated left to right, so the text, endpoint and flag are checked in
    // argument order and a script with several bad arguments hears of the first one.
    s->pass_entry({text_arg(L, 2), endpoint_arg(L, 3), bool_arg(L, 4)});
    return 0;
}
int ps_pass_endpoint_b(lua_State* L) {
    PlatformServiceInterface* s = service(L);
    s->pass_endpoint_b(endpoint_arg(L, 2));
    return 0;
}
// The comma operator makes the call first and then yields 0, the number of values returned to the
// script.
int ps_trigger_b(lua_State* L) { return service(L)->trigger_b(), 0; }
int ps_set_flag_a(lua_State* L) {
    PlatformServiceInterface* s = service(L);
    s->set_flag_a(bool_arg(L, 2));
    return 0;
}
int ps_pass_two_ints(lua_State* L) {
    PlatformServiceInterface* s = service(L);
    s->pass_two_ints(lua_check_int32(L, 2), lua_check_int32(L, 3));
    return 0;
}
int ps_pass_three_ints(lua_State* L) {
    PlatformServiceInterface* s = service(L);
    s->pass_three_ints(lua_check_int32(L, 2), lua_check_int32(L, 3), lua_check_int32(L, 4));
    return 0;
}
int ps_pass_two_texts_endpoint(lua_State* L) {
    PlatformServiceInterface* s = service(L);
    s->pass_two_texts_endpoint({text_arg(L, 2), text_arg(L, 3), endpoint_arg(L, 4)});
    return 0;
}
int ps_trigger_a(lua_State* L) { return service(L)->trigger_a(), 0; }
int ps_query_flag(lua_State* L) {
    lua_pushboolean(L, service(L)->query_flag());
    return 1;
}

// The getter hands out a new reference, which push_name releases once the text is on the stack.
int ps_get_text_a(lua_State* L) { return push_name(L, service(L)->text_a()); }
int ps_set_text_a(lua_State* L) {
    PlatformServiceInterface* s = service(L);
    s->set_text_a(text_arg(L, 2));
    return 0;
}
int ps_get_flag_a(lua_State* L) {
    lua_pushboolean(L, service(L)->flag_a());
    return 1;
}
int ps_get_text_b(lua_State* L) { return push_name(L, service(L)->text_b()); }
int ps_set_text_b(lua_State* L) {
    PlatformServiceInterface* s = service(L);
    s->set_text_b(text_arg(L, 2));
    return 0;
}

const LuaMethod kServiceMethods[] = {
    {"pass_text_endpoint", ps_pass_text_endpoint}, {"pass_endpoint", ps_pass_endpoint},
    {"pass_entry", ps_pass_entry},                 {"pass_endpoint_b", ps_pass_endpoint_b},
    {"trigger_b", ps_trigger_b},                   {"set_flag_a", ps_set_flag_a},
    {"pass_two_ints", ps_pass_two_ints},           {"pass_three_ints", ps_pass_three_ints},
    {"pass_two_texts_endpoint", ps_pass_two_texts_endpoint}, {"trigger_a", ps_trigger_a},
    {"query_flag", ps_query_flag}};
const LuaProperty kServiceProperties[] = {
    {"text_a", ps_get_text_a, ps_set_text_a}, {"flag_a", ps_get_flag_a, ps_set_flag_a},
    {"text_b", ps_get_text_b, ps_set_text_b}};
// endpoint_arg converts through this class's descriptor, so the service class names it as a
// prerequisite.
LuaBoundClass* const kServicePrerequisites[] = {&g_peer_endpoint_class};
const LuaClassSpec kServiceSpec{.name = "PlatformService", .bound = &g_platform_service_class,
                                .storage = kLuaStorageObject, .alignment = 16, .methods = kServiceMethods,
                                .properties = kServiceProperties, .prerequisites = kServicePrerequisites};
LUA_REGISTER_CLASS(kServiceSpec);

// ---- PlatformObjects ----

PlatformObjects* registry(lua_State* L) {
    return static_cast<PlatformObjects*>(LuaBinding::to_native(L, &g_platform_objects_class.descriptor, 1, nullptr));
}

// The object of an id; null (nothing happens) for ids the registry does not hold.
RegisteredPlatformObject* object_arg(lua_State* L) { return registry(L)->find(lua_check_int32(L, 2)); }

// The object's code: an integer second argument, a 16-bit pattern signed or not (past 16 bits a
// script error: 2^32 was code 0); any other value has none.
uint16_t code_arg(lua_State* L, int index) {
    // The lower bound admits signed patterns: -1 and 65535 both become 0xFFFF. The test is on the
    // actual Lua type, so the text "7" is not converted and gives 0.
    return lua_type(L, index) == LUA_TNUMBER ? static_cast<uint16_t>(lua_check_int32(L, index, INT16_MIN, UINT16_MAX)) : 0;
}

int po_create(lua_State* L) {
    PlatformObjects* r = registry(L);
    // The arguments are read into locals one by one, so a bad one raises its script error before
    // any object exists. The text stays valid throughout, as its Lua string remains on the stack
    // at index 2.
    const NameArg name = text_arg(L, 2);
    const uint16_t code = code_arg(L, 3);
    const bool flag_a = bool_arg(L, 4);
    const bool flag_b = bool_arg(L, 5);
    lua_pushinteger(L, r->create(name, code, flag_a, flag_b));
    return 1;
}
int po_destroy(lua_State* L) {
    PlatformObjects* r = registry(L);
    r->destroy(lua_check_int32(L, 2));
    return 0;
}
int po_value_of(lua_State* L) {
    RegisteredPlatformObject* o = object_arg(L);
    // An unknown id also reads as 0, so a script cannot tell it from an object whose value is 0.
    lua_pushinteger(L, o ? o->value : 0);
    return 1;
}
int po_call_a(lua_State* L) {
    if (RegisteredPlatformObject* o = object_arg(L)) o->call_a();
    return 0;
}
int po_call_b(lua_State* L) {
    if (RegisteredPlatformObject* o = object_arg(L)) o->call_b();
    return 0;
}
int po_call_c(lua_State* L) {
    if (RegisteredPlatformObject* o = object_arg(L)) o->call_c();
    return 0;
}
int po_set_mode_a(lua_State* L) {
    RegisteredPlatformObject* o = object_arg(L);
    // Read before the object is tested, so a non-boolean is a script error even when the id is
    // unknown.
    const bool flag = bool_arg(L, 3);
    if (o) o->set_mode_a(flag);
    return 0;
}
int po_set_flag(lua_State* L) {
    RegisteredPlatformObject* o = object_arg(L);
    const bool flag = bool_arg(L, 3);
    // Stored straight into the object's field as 0 or 1; unlike the two mode setters, this makes
    // no call on the object.
    if (o) o->flag = flag ? 1 : 0;
    return 0;
}
int po_set_mode_b(lua_State* L) {
    RegisteredPlatformObject* o = object_arg(L);
    const bool flag = bool_arg(L, 3);
    if (o) o->set_mode_b(flag);
    return 0;
}

// Two setters carry a second script name: set_marked runs the same function as set_flag, and
// set_enabled the same as set_mode_b.
const LuaMethod kObjectsMethods[] = {{"create", po_create}, {"destroy", po_destroy}, {"value_of", po_value_of},
                                     {"call_a", po_call_a}, {"call_b", po_call_b}, {"call_c", po_call_c},
                                     {"set_mode_a", lua_writes<po_set_mode_a>}, {"set_flag", lua_writes<po_set_flag>},
                                     {"set_marked", lua_writes<po_set_flag>}, {"set_mode_b", lua_writes<po_set_mode_b>},
                                     {"set_enabled", lua_writes<po_set_mode_b>}};
const LuaConstant kObjectsConstants[] = {
    {"kind_default", 5}, {"kind_first", 1}, {"kind_second", 2}, {"kind_none", 0}};
// Unlike PlatformService, this class has construct and destruct hooks, because the script object
// is the registry itself; the registry's destructor closes and deletes whatever is still
// registered.
const LuaClassSpec kObjectsSpec{.name = "PlatformObjects", .bound = &g_platform_objects_class,
                                .size_of = lua_size_of<PlatformObjects>,
                                .construct = lua_construct_default<PlatformObjects>,
                                .destruct = lua_destruct<PlatformObjects>, .methods = kObjectsMethods,
                                .constants = kObjectsConstants};
LUA_REGISTER_CLASS(kObjectsSpec);

}  // namespace
