#pragma once
// The program's built-in names and their seeding into a net string table, with the BuiltinNames
// script library.
#include <cstdint>

class NetStringTable;
struct LuaClassSpec;
// The program's built-in names, in id order.
int32_t builtin_name_count();
const char* builtin_name(int32_t index);
// Gives every built-in name its fixed id (its list position) in the table.
void seed_builtin_names(NetStringTable& table);

// Registered in the team values' order (team_value_registration.cpp).
extern const LuaClassSpec kBuiltinNamesLibrarySpec;
