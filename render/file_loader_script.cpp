/*
 * Registers the FileLoader script class, tying its object storage to the shared
 * g_file_loader_class binding.
 */
#include "render/file_loader_script.h"

LuaBoundClass g_file_loader_class;

namespace {

const LuaClassSpec kFileLoaderSpec{.name = "FileLoader", .bound = &g_file_loader_class, .storage = kLuaStorageObject,
                                   .alignment = 8};
LUA_REGISTER_CLASS(kFileLoaderSpec);

}  // namespace
