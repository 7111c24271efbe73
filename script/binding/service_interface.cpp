// Script classes of the shared service interface: the key, argument and record values, the
// operation and the interface whose methods forward to the implementation.
#include "script/binding/service_interface.h"

#include <cstddef>
#include <new>

#include "script/binding/lua_class.h"

// The specs below tie each of these records to one script class through their bound pointer, and
// argument reads and pushes in this code go through the record's descriptor.
LuaBoundClass g_service_key_class;
LuaBoundClass g_service_arg_a_class;
LuaBoundClass g_service_arg_b_class;
LuaBoundClass g_service_arg_c_class;
LuaBoundClass g_service_record_class;
LuaBoundClass g_service_operation_class;
LuaBoundClass g_service_interface_class;

namespace {

// What the script values of operations and interfaces hold: one counted reference each.
struct OperationRef {
    // The pointer may be empty, so methods reach it through operation(), which raises a script
    // error in that case.
    ServiceOperationPtr operation;
};
struct InterfaceRef {
    // Read through self(), which rejects an empty pointer before any method uses it.
    ServiceInterfacePtr service;
};

// Gives the native value behind the script argument at a stack index, without making a copy here.
// The cast from void* is unchecked, so T and the bound class passed in must name the same type;
// each caller below pairs them by hand.
template <typename T>
const T& arg(lua_State* L, LuaBoundClass& bound, int index) {
    return *static_cast<const T*>(LuaBinding::to_native(L, &bound.descriptor, index, nullptr));
}

// Resolves the interface a method was called on; it takes stack slot 1, so the methods' own
// arguments start at 2.
ServiceInterface& self(lua_State* L) {
    InterfaceRef* r = lua_self<InterfaceRef>(L, g_service_interface_class);
    // luaL_error does not return, so the dereference below is reached only with a pointer that is
    // set.
    if (!r->service) luaL_error(L, "the service interface is gone");
    return *r->service;
}

// Shared ending of the request methods. The returned 1 is the count of Lua results, and it also
// holds when the implementation gives no operation, because nil is pushed then.
int pushed(lua_State* L, ServiceOperationPtr operation) {
    push_service_operation(L, std::move(operation));
    return 1;
}

int service_poll(lua_State* L) {
    // A script's poll becomes an update with a time step of 0, so the implementation may move its
    // work on but is told that no time has passed. The bool it returns goes to the script
    // unchanged.
    lua_pushboolean(L, self(L).update(0.0f));
    return 1;
}
int service_request_with_value(lua_State* L) {
    ServiceInterface& s = self(L);
    const ServiceKey& key = arg<ServiceKey>(L, g_service_key_class, 2);
    return pushed(L, s.request_with_value(key, arg<ServiceArgA>(L, g_service_arg_a_class, 3)));
}
// One body serves the five requests that take just a key. The member pointer is a template
// argument rather than a runtime one, so each instantiation is a plain Lua C function that fits
// the method table. Calling a virtual function through a member pointer still dispatches to the
// implementation's override.
template <ServiceOperationPtr (ServiceInterface::*Request)(const ServiceKey&)>
int service_request_key(lua_State* L) {
    ServiceInterface& s = self(L);
    return pushed(L, (s.*Request)(arg<ServiceKey>(L, g_service_key_class, 2)));
}
// Scripts pass (key, b, c, record, flag); the operation takes (key, record, b, c, flag).
int service_request_full(lua_State* L) {
    ServiceInterface& s = self(L);
    const ServiceKey& key = arg<ServiceKey>(L, g_service_key_class, 2);
    const ServiceArgB& b = arg<ServiceArgB>(L, g_service_arg_b_class, 3);
    const ServiceArgC& c = arg<ServiceArgC>(L, g_service_arg_c_class, 4);
    const ServiceRecord& record = arg<ServiceRecord>(L, g_service_record_class, 5);
    // The type is checked first because lua_toboolean accepts anything: a missing argument or nil
    // would read as false, and the number 0 as true.
    luaL_checktype(L, 6, LUA_TBOOLEAN);
    return pushed(L, s.request_full(key, record, b, c, lua_toboolean(L, 6) != 0));
}
int service_request_text(lua_State* L) {
    ServiceInterface& s = self(L);
    const ServiceKey& key = arg<ServiceKey>(L, g_service_key_class, 2);
    // luaL_checkstring also accepts a number, which it converts to text in its stack slot. The
    // pointer belongs to Lua and is sure to stay valid only while that string is on the stack, so
    // an implementation that needs the text after the call has to copy it.
    return pushed(L, s.request_text(key, luaL_checkstring(L, 3)));
}

// Script names follow the C++ names except for poll, which ends in ServiceInterface::update. The
// entries for the key-only requests differ just in their template argument.
constexpr LuaMethod kServiceMethods[] = {
    {"poll", service_poll},
    {"request_with_value", service_request_with_value},
    {"request_key_a", service_request_key<&ServiceInterface::request_key_a>},
    {"request_key_b", service_request_key<&ServiceInterface::request_key_b>},
    {"request_key_c", service_request_key<&ServiceInterface::request_key_c>},
    {"request_key_d", service_request_key<&ServiceInterface::request_key_d>},
    {"request_full", service_request_full},
    {"request_key_e", service_request_key<&ServiceInterface::request_key_e>},
    {"request_text", service_request_text},
};

// The counterpart of self() for operations: it raises a script error for an empty reference, so
// the getters and poll below can use the result directly.
ServiceOperation& operation(lua_State* L) {
    OperationRef* r = lua_self<OperationRef>(L, g_service_operation_class);
    if (!r->operation) luaL_error(L, "the operation is gone");
    return *r->operation;
}
int operation_poll(lua_State* L) {
    // This runs the virtual poll, which an implementation may use to move the request on. The
    // status property below reads the field without polling.
    lua_pushinteger(L, operation(L).poll());
    return 1;
}
int operation_status(lua_State* L) {
    lua_pushinteger(L, operation(L).status);
    return 1;
}
int operation_result(lua_State* L) {
    // The field starts at 0 and is readable while the request still runs, so a script has to look
    // at done or status before it gives a 0 any meaning.
    lua_pushinteger(L, operation(L).result);
    return 1;
}
int operation_done(lua_State* L) {
    // Done means no longer running, not successful: status 1 (done) and status 2 (failed) both
    // give true, and status tells them apart.
    lua_pushboolean(L, operation(L).status != kServiceRunning);
    return 1;
}
constexpr LuaMethod kOperationMethods[] = {{"poll", operation_poll}};
constexpr LuaProperty kOperationProperties[] = {
    {"status", operation_status, nullptr}, {"result", operation_result, nullptr}, {"done", operation_done, nullptr}};

void key_members(LuaClassBuilder& b) {
    b.field("kind", &ServiceKey::kind).field("id", &ServiceKey::id);
}
template <typename T>
void value_members(LuaClassBuilder& b) {
    b.field("value", &T::value);
}
// Array elements have no member pointers of their own, so the four words are bound by byte offset,
// 4 bytes apiece: "third" is words[2] at offset 8. The offsets have to follow the layout of
// ServiceRecord.
void record_members(LuaClassBuilder& b) {
    b.add_int32_field("first", offsetof(ServiceRecord, words))
        .add_int32_field("second", offsetof(ServiceRecord, words) + 4)
        .add_int32_field("third", offsetof(ServiceRecord, words) + 8)
        .add_int32_field("fourth", offsetof(ServiceRecord, words) + 12);
}

// Common spec for the small structs that scripts hold by value. The fixed alignment of 4 and the
// trivial flag fit because these structs contain nothing but int32_t; a type with a pointer, a
// 64-bit member or a destructor would need a spec of its own.
template <typename T>
constexpr LuaClassSpec value_class(const char* name, LuaBoundClass* bound, void (*members)(LuaClassBuilder&)) {
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .storage = kLuaStorageValue,
                        .alignment = 4,
                        .size_of = lua_size_of<T>,
                        .to_native = lua_value_to_native<T>,
                        .push = lua_value_push<T>,
                        .construct = lua_construct_default<T>,
                        .trivial = true,
                        .members = members};
}

const LuaClassSpec kKeySpec = value_class<ServiceKey>("ServiceKey", &g_service_key_class, key_members);
const LuaClassSpec kArgASpec = value_class<ServiceArgA>("ServiceArgA", &g_service_arg_a_class, value_members<ServiceArgA>);
const LuaClassSpec kArgBSpec = value_class<ServiceArgB>("ServiceArgB", &g_service_arg_b_class, value_members<ServiceArgB>);
const LuaClassSpec kArgCSpec = value_class<ServiceArgC>("ServiceArgC", &g_service_arg_c_class, value_members<ServiceArgC>);
const LuaClassSpec kRecordSpec = value_class<ServiceRecord>("ServiceRecord", &g_service_record_class, record_members);

// Operations and interfaces reach scripts only from engine code: no constructor.
const LuaClassSpec kOperationSpec{.name = "ServiceOperation",
                                  .bound = &g_service_operation_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<OperationRef>,
                                  .destruct = lua_destruct<OperationRef>,
                                  .methods = kOperationMethods,
                                  .properties = kOperationProperties};
// These are the classes whose values the interface's methods take or return. A method that uses a
// further bound type needs that type's class added here.
LuaBoundClass* const kServicePrerequisites[] = {&g_service_key_class,    &g_service_arg_a_class,  &g_service_arg_b_class,
                                                &g_service_arg_c_class,  &g_service_record_class, &g_service_operation_class};
const LuaClassSpec kServiceSpec{.name = "ServiceInterface",
                                .bound = &g_service_interface_class,
                                .storage = kLuaStorageObject,
                                .alignment = 16,
                                .size_of = lua_size_of<InterfaceRef>,
                                .destruct = lua_destruct<InterfaceRef>,
                                .methods = kServiceMethods,
                                .prerequisites = kServicePrerequisites};

LUA_REGISTER_CLASS(kKeySpec);
LUA_REGISTER_CLASS(kArgASpec);
LUA_REGISTER_CLASS(kArgBSpec);
LUA_REGISTER_CLASS(kArgCSpec);
LUA_REGISTER_CLASS(kRecordSpec);
LUA_REGISTER_CLASS(kOperationSpec);
LUA_REGISTER_CLASS(kServiceSpec);

}  // namespace

// The pointer is taken by value and moved on, so a caller that passes a copy keeps its own
// reference.
void push_service_interface(lua_State* L, ServiceInterfacePtr service) {
    if (!service) {
        lua_pushnil(L);
        return;
    }
    // new_instance supplies only the storage, sized for the holder struct and not for the service
    // itself.
    void* p = LuaBinding::new_instance(L, &g_service_interface_class.descriptor, static_cast<int32_t>(sizeof(InterfaceRef)), 0);
    // Placement new starts the life of the holder in that storage, and the spec's destruct
    // function is there to end it and drop the counted reference. Moving the pointer in leaves the
    // count unchanged.
    new (p) InterfaceRef{std::move(service)};
}

void push_service_operation(lua_State* L, ServiceOperationPtr operation) {
    if (!operation) {
        lua_pushnil(L);
        return;
    }
    // Same scheme as for interfaces: the script value stores an OperationRef, and the operation
    // itself stays where the implementation created it.
    void* p = LuaBinding::new_instance(L, &g_service_operation_class.descriptor, static_cast<int32_t>(sizeof(OperationRef)), 0);
    new (p) OperationRef{std::move(operation)};
}
