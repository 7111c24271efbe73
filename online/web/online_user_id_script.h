#pragma once
// OnlineUserId as a script value: `OnlineUserId(id)` makes a numeric id from a 64-bit value (an
// Int64Value, a number or decimal text up to 2^64 - 1); `OnlineUserId()` is the empty id. Members:
// `id` (the 64 bits as an Int64Value), `kind` (1 numeric, 0 none), `is_set`; `to_string` gives the
// id as unsigned decimal text. Two ids are equal when all their 33 bytes are.
#include "online/web/online_user_id.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_online_user_id_class;

// Pushes a copy of the id through its class.
int push_online_user_id(lua_State* L, const OnlineUserId& id);
