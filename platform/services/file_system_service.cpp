// The script class of file-system services.
#include "platform/services/file_system_service.h"

LuaBoundClass g_file_system_class;

namespace {
const LuaClassSpec kFileSystemSpec{.name = "FileSystemService", .bound = &g_file_system_class, .storage = kLuaStorageObject, .alignment = 8};
LUA_REGISTER_CLASS(kFileSystemSpec);
}  // namespace
