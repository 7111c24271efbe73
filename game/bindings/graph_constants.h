#pragma once
// Graph ids of the catalogue: built-in graphs below 1024 (their index), user graphs from 1024 in
// 128 slots, -1 none.
#include <cstdint>

struct LuaRegistrationContext;

inline constexpr int32_t kNoGraphId = -1;
inline constexpr int32_t kFirstUserGraphId = 1024;
inline constexpr int32_t kUserGraphCapacity = 128;
inline constexpr int32_t kUserGraphIdEnd = kFirstUserGraphId + kUserGraphCapacity;

inline bool is_builtin_graph_id(int32_t id) { return id < kFirstUserGraphId; }

// Sets the four constants in the table on top of the stack.
void graph_constants_register(LuaRegistrationContext* context);
