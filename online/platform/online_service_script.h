#pragma once
// Script classes of the online service and of the values it hands out.
#include <string>

#include "online/platform/online_service.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_online_service_class;
extern LuaBoundClass g_sign_in_reply_class;
extern LuaBoundClass g_reply_summary_class;
extern LuaBoundClass g_platform_identity_class;
extern LuaBoundClass g_id16_class;
extern LuaBoundClass g_connectivity_flags_class;
extern LuaBoundClass g_null_service_request_class;
extern LuaBoundClass g_connectivity_probe_class;
extern LuaBoundClass g_reply_entry_class;

// The text form of a flag word: a fixed text without bit 0, else a prefix and one text per set
// bit (1, 2, 6, 3, 7, 4, 8, 5, 10, 11, 12 in this order), at most 260 characters.
std::string connectivity_flags_text(ConnectivityFlags flags);
