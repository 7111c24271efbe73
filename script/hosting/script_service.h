#pragma once
// The script service: registered in the ServiceRegistry under one fixed name, it gives engine code
// the script state that runs the game's scripts and the chunk loader that finds script modules by
// module name.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

namespace service_names {
inline constexpr const char* kScriptService = "script_service";
}

class ChunkLoader {
public:
    virtual ~ChunkLoader() = default;
    // 1 when the module's chunk was loaded and left on top of the stack; otherwise an error
    // message is left on top of the stack.
    virtual int32_t load(lua_State* L, const char* module_name, int32_t flags) = 0;
};

struct ScriptService {
    lua_State* state = nullptr;
    ChunkLoader* loader = nullptr;
};

// The engine's chunk loader: module "a.b" is the file a/b.lua of the folder; a module name that
// would leave the folder is refused with a message like a missing module. The caller owns it.
ChunkLoader* make_script_folder_loader(const char* folder);
// The same over several folders, asked in order: the first folder that has the file gives the
// chunk (or its compile message); a module no folder has leaves a message naming the paths tried.
ChunkLoader* make_script_folders_loader(std::vector<std::string> folders);
