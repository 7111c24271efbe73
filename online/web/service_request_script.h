#pragma once
// The script class of the web-service request base (every request class of the online layer and
// of the match sharing and document stores derives from it), the sign-in and text request
// classes, and the request switch and platform-name modules.
#include "online/service_request.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_service_json_request_class;
extern LuaBoundClass g_sign_in_request_class;
extern LuaBoundClass g_text_request_class;

// The platform-name table's texts: the task-queue platform's and the default platform's are
// among them (current_platform_name gives one of the two).
constexpr int32_t kPlatformNameCount = 11;
extern const char* const kPlatformNames[kPlatformNameCount];
