#pragma once
// The script value classes of entry endpoints and member identifiers.
#include "script/binding/lua_class.h"
#include "script/binding/peer_endpoint.h"

extern LuaBoundClass g_peer_endpoint_class;
extern LuaBoundClass g_member_id_class;
