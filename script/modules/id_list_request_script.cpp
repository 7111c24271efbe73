// Script classes of the id-list request and the service pair task, and the three small
// enumerations registered with them.
#include "online/web/id_list_source_script.h"
#include "online/web/service_request_script.h"
#include "script/binding/lua_class.h"
#include "script/binding/peer_endpoint_script.h"
#include "script/modules/id_list_request.h"
#include "script/modules/id_list_request_script.h"

LuaBoundClass g_service_pair_task_class;
LuaBoundClass g_id_list_request_class;
LuaBoundClass g_service_pair_flag_enum;
LuaBoundClass g_id_list_kind_enum;
LuaBoundClass g_id_list_stage_enum;

namespace {

// The three helpers below turn a script argument into a native pointer by way of the class
// descriptor; the pointer still belongs to the script object it came from.
IdListSource* source_arg(lua_State* L, int arg) {
    return static_cast<IdListSource*>(LuaBinding::to_native(L, &g_id_list_source_class.descriptor, arg, nullptr));
}
const PeerEndpoint* endpoint_arg(lua_State* L, int arg) {
    return static_cast<const PeerEndpoint*>(LuaBinding::to_native(L, &g_peer_endpoint_class.descriptor, arg, nullptr));
}
// Converts through the base request class, which IdListRequest names as its base, so the task
// methods are not tied to one kind of request.
ServiceJsonRequest* request_arg(lua_State* L, int arg) {
    return static_cast<ServiceJsonRequest*>(
        LuaBinding::to_native(L, &g_service_json_request_class.descriptor, arg, nullptr));
}

// ---- the service pair task ----

// (source, context): both are checked before anything is built, so a wrong argument leaves
// nothing behind.
void construct_task(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // first is the stack index of the first constructor argument, so the source is there and the
    // endpoint one above it.
    IdListSource* source = source_arg(L, first);
    const PeerEndpoint* context = endpoint_arg(L, first + 1);
    // The task is built in storage that the binding supplies. It keeps bare pointers to the source
    // and the endpoint and frees neither, so both have to outlive its use of them.
    new (object) ServicePairTask(source, context);
}
int task_update(lua_State* L) {
    auto* t = lua_self<ServicePairTask>(L, g_service_pair_task_class);
    // A missing time step counts as 0. The result is true for a failed task as well as for a done
    // one, so it tells that polling can stop, not that the task succeeded.
    lua_pushboolean(L, t->update(static_cast<float>(luaL_optnumber(L, 2, 0.0))));
    return 1;
}
int task_matches(lua_State* L) {
    auto* t = lua_self<ServicePairTask>(L, g_service_pair_task_class);
    // Compares the request's token with the task's own and changes neither.
    lua_pushboolean(L, t->matches(*request_arg(L, 2)));
    return 1;
}
int task_apply_to(lua_State* L) {
    auto* t = lua_self<ServicePairTask>(L, g_service_pair_task_class);
    // The counterpart of matches: it writes the task's token into the request and returns nothing
    // to the script.
    t->apply_to(*request_arg(L, 2));
    return 0;
}
const LuaMethod kTaskMethods[] = {{"update", task_update}, {"matches", task_matches}, {"apply_to", task_apply_to}};
// The classes whose descriptors the constructor and the methods above use to convert their
// arguments.
LuaBoundClass* const kTaskPrerequisites[] = {&g_id_list_source_class, &g_peer_endpoint_class,
                                             &g_service_json_request_class};
// The argument count of 2 stands for the source and the context that construct_task reads, so the
// two have to change together.
const LuaClassSpec kTaskSpec{.name = "ServicePairTask",
                             .bound = &g_service_pair_task_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<ServicePairTask>,
                             .construct = construct_task,
                             .ctor_arg_count = 2,
                             .destruct = lua_destruct<ServicePairTask>,
                             .methods = kTaskMethods,
                             .prerequisites = kTaskPrerequisites};
LUA_REGISTER_CLASS(kTaskSpec);

// ---- the id-list request ----

// (endpoint, request object or nil, request object or nil): the endpoint's value is the
// connection's service, as for the other service requests.
void construct_request(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const PeerEndpoint* e = endpoint_arg(L, first);
    // This constructor of IdListRequest also points the request at the id-list service descriptor,
    // which is how the later send reaches that path. The endpoint's value is copied out here, so
    // the request keeps no pointer to the endpoint.
    new (object) IdListRequest(WebConnection{e->value, 0xc0000, 0});
}
// The three methods below share this conversion of argument 1 to the native request.
IdListRequest* id_request_self(lua_State* L) { return lua_self<IdListRequest>(L, g_id_list_request_class); }
int request_send(lua_State* L) {
    IdListRequest* r = id_request_self(L);
    // The ids are fetched from the source and turned into the body during this call, and send_ids
    // stores no pointer to the source.
    r->send_ids(*source_arg(L, 2));
    return 0;
}
int request_release(lua_State* L) {
    // Release cancels the request but does not destroy it; the native object lives until the
    // destruct function of the class runs.
    id_request_self(L)->cancel(0);
    return 0;
}
int request_update(lua_State* L) {
    IdListRequest* r = id_request_self(L);
    // IdListRequest declares no update of its own, so this polls through the base request, with a
    // missing time step again taken as 0.
    lua_pushboolean(L, r->update(static_cast<float>(luaL_optnumber(L, 2, 0.0))));
    return 1;
}
const LuaMethod kRequestMethods[] = {{"send", request_send}, {"release", request_release}, {"update", request_update}};
LuaBoundClass* const kRequestPrerequisites[] = {&g_peer_endpoint_class, &g_id_list_source_class};
// The base class is given in its own field, while the prerequisites list the classes of the
// arguments that the constructor and send convert.
const LuaClassSpec kRequestSpec{.name = "IdListRequest",
                                .bound = &g_id_list_request_class,
                                .base = &g_service_json_request_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<IdListRequest>,
                                .construct = construct_request,
                                .ctor_arg_count = 3,
                                .destruct = lua_destruct<IdListRequest>,
                                .methods = kRequestMethods,
                                .prerequisites = kRequestPrerequisites};
LUA_REGISTER_CLASS(kRequestSpec);

// ---- enumerations ----

const LuaEnumValue kPairFlagValues[] = {{"off", 0}, {"on", 1}};
const LuaEnumValue kKindValues[] = {{"kind_0", 0}, {"kind_1", 1}, {"kind_2", 2}, {"kind_3", 3}};
const LuaEnumValue kStageValues[] = {{"stage_0", 0}, {"stage_1", 1}, {"stage_2", 2}};
// The default is a pointer into the value array, so the array has to be defined first and last as
// long as the spec. Here it is the first entry, "off", with value 0; the two enumerations below
// also start at their value 0.
const LuaClassSpec kPairFlagSpec{.name = "ServicePairFlag", .bound = &g_service_pair_flag_enum,
                                 .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kPairFlagValues,
                                 .enum_default = &kPairFlagValues[0]};
const LuaClassSpec kKindSpec{.name = "IdListKind", .bound = &g_id_list_kind_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kKindValues, .enum_default = &kKindValues[0]};
const LuaClassSpec kStageSpec{.name = "IdListStage", .bound = &g_id_list_stage_enum, .storage = kLuaStorageEnum,
                              .alignment = 1, .enum_values = kStageValues, .enum_default = &kStageValues[0]};
LUA_REGISTER_CLASS(kPairFlagSpec);
LUA_REGISTER_CLASS(kKindSpec);
LUA_REGISTER_CLASS(kStageSpec);

}  // namespace
