// The file location record and its read-only script class.
#include "platform/files/file_location.h"

#include <cstring>

#include "script/binding/lua_class.h"

// Zero-fills location records in place and shows scripts their folder kind and path as read-only
// fields, the path through a getter that makes a Lua string of it.
LuaBoundClass g_file_location_class;

void FileLocation::construct(FileLocation* location) { std::memset(location, 0, sizeof(*location)); }
void FileLocation::destroy(FileLocation* location) { std::memset(location, 0, sizeof(*location)); }

namespace {
int push_path(lua_State* L, const void* field) {
    const auto* l = reinterpret_cast<const FileLocation*>(static_cast<const char*>(field) - offsetof(FileLocation, path));
    // The stored length is clamped to 0..224 before any byte is read: -5 gives an empty string,
    // 300 gives 224 bytes. The length decides where the path ends, not a zero byte.
    const int32_t n = l->path_length < 0 ? 0 : (l->path_length > FileLocation::kPathBytes ? FileLocation::kPathBytes : l->path_length);
    lua_pushlstring(L, l->path, static_cast<size_t>(n));
    return 1;
}
void members(LuaClassBuilder& b) {
    b.field_readonly("folder_kind", &FileLocation::folder_kind);
    b.add_member("path", &FileLocation::path, nullptr, push_path);
}
const LuaClassSpec kFileLocationClass{.name = "FileLocation", .bound = &g_file_location_class, .alignment = 4, .members = members};
LUA_REGISTER_CLASS(kFileLocationClass);
}  // namespace
