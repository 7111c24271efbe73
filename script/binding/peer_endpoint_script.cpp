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
    b.add_uint8_field("kind", offsetof(PeerEndpoint, kind))
        .add_uint8_field("tag", offsetof(PeerEndpoint, identity))
        .add_int32_field("number", offsetof(PeerEndpoint, number_low));
}
void member_id_members(LuaClassBuilder& b) {
    b.add_uint8_field("tag", offsetof(MemberId, bytes)).add_uint8_field("flag", offsetof(MemberId, flag));
}

const LuaClassSpec kPeerEndpointSpec{.name = "PeerEndpoint",
                                     .bound = &g_peer_endpoint_class,
                                     .storage = kLuaStorageValue,
                                     .alignment = 8,
                                     .size_of = lua_size_of<PeerEndpoint>,
                                     .to_native = lua_value_to_native<PeerEndpoint>,
                                     .push = lua_value_push<PeerEndpoint>,
                                     .construct = construct_endpoint,
                                     .trivial = true,
                                     .members = endpoint_members};
const LuaClassSpec kMemberIdSpec{.name = "MemberId",
                                 .bound = &g_member_id_class,
                                 .storage = kLuaStorageValue,
                                 .alignment = 1,
                                 .size_of = lua_size_of<MemberId>,
                                 .to_native = lua_value_to_native<MemberId>,
                                 .push = lua_value_push<MemberId>,
                                 .construct = construct_member_id,
                                 .trivial = true,
                                 .members = member_id_members};

LUA_REGISTER_CLASS(kPeerEndpointSpec);
LUA_REGISTER_CLASS(kMemberIdSpec);

}  // namespace
