#include "script/binding/plain_bytes.h"

#include "script/binding/fatal_error.h"

namespace {
// Filled by static initialisers before the script state exists, read afterwards only.
constexpr int kMaxPlainBytesClasses = 64;
const LuaClassDescriptor* g_plain_bytes_classes[kMaxPlainBytesClasses];
int g_plain_bytes_count = 0;
}  // namespace

LuaPlainBytesClass::LuaPlainBytesClass(LuaBoundClass& bound) {
    if (g_plain_bytes_count >= kMaxPlainBytesClasses) fatal_error("plain byte classes: the list is full");
    g_plain_bytes_classes[g_plain_bytes_count++] = &bound.descriptor;
}

bool lua_plain_bytes(const LuaClassDescriptor* d) {
    if (!d) return false;
    for (int i = 0; i < g_plain_bytes_count; ++i)
        if (g_plain_bytes_classes[i] == d) return true;
    return false;
}
