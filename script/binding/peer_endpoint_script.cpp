// PeerEndpoint: a value that starts as the endpoint of no one (kind 4, numbers -1); scripts read
// and set its kind, its value and its first identity byte. MemberId: 32 bytes and a flag; scripts
// read and set the first byte and the flag.
#include "script/binding/peer_endpoint_script.h"

#include <cstddef>

LuaBoundClass g_peer_endpoint_class;
LuaBoundClass g_member_id_class;

namespace {

void construct_endpoint(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) PeerEndpoint(PeerEndpoint::none());
}
void construct_member_id(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) MemberId{};
}

void endpoint_members(LuaClassBuilder& b) {
    b.field("kind", &PeerEndpoint::kind)
        .add_uint8_field("tag", offsetof(PeerEndpoint, identity))
        .field("number", &PeerEndpoint::number_low);
}
void member_id_members(LuaClassBuilder& b) {
    b.add_uint8_field("tag", offsetof(MemberId, bytes)).field("flag", &MemberId::flag);
}

const LuaClassSpec kPeerEndpointSpec = lua_value_class<PeerEndpoint>(
    {.name = "PeerEndpoint",
     .bound = &g_peer_endpoint_class,
     .alignment = 8,
     .construct = construct_endpoint,
     .members = endpoint_members});
const LuaClassSpec kMemberIdSpec = lua_value_class<MemberId>(
    {.name = "MemberId",
     .bound = &g_member_id_class,
     .alignment = 1,
     .construct = construct_member_id,
     .members = member_id_members});

LUA_REGISTER_CLASS(kPeerEndpointSpec);
LUA_REGISTER_CLASS(kMemberIdSpec);

}  // namespace
