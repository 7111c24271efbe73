#pragma once
// The service text mode: which text web-service requests, definition loading and match records
// read, with its enumeration and the ServiceText script library.
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_service_text_mode_enum;
// Registered in the team values' order (team_value_registration.cpp).
extern const LuaClassSpec kServiceTextModeSpec;
extern const LuaClassSpec kServiceTextLibrarySpec;

// The text web-service requests, definition loading and match records read: text A for mode 0,
// text B for modes 1 and 2, none otherwise.
extern const char* g_service_text;
extern bool g_service_text_is_primary;
extern const char* const kServiceTextPrimary;
extern const char* const kServiceTextSecondary;
void set_service_text_mode(uint8_t mode);
