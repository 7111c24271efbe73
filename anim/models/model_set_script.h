#pragma once
// The script face of the model-set module: the clip name list that passes clip names, the
// instanced model set class, and the reader of the set-up table that lists a set's parts.
#include <cstdint>

#include "anim/models/model_set.h"
#include "script/binding/lua_class.h"

// A fixed list of at most 24 interned names (one reference each).
struct ClipNameList {
    static constexpr int32_t kCapacity = 24;
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    NameHandle* names[kCapacity];

    void init() {
        count = 0;
        capacity = kCapacity;
        reserved = 0;
    }
    void release();
};
static_assert(sizeof(ClipNameList) == 208 && offsetof(ClipNameList, names) == 16);

// What script-created sets draw their models, textures and jobs from; the host installs it before
// scripts create sets.
struct ModelSetServices {
    ModelSetResources* resources = nullptr;
    JobSystem* jobs = nullptr;
    // The device the sets draw on and the loader they read their data files through (either may
    // be absent: sets then keep their data in memory, or take their files from find_file).
    RenderDevice* device = nullptr;
    FileReadService* files = nullptr;
    // The bytes of the data files by path (the set's instance file and the animation data file);
    // null when the file is not there (the set keeps waiting).
    const std::vector<unsigned char>* (*find_file)(void* context, const char* path) = nullptr;
    void* file_context = nullptr;
};
void set_model_set_services(const ModelSetServices& services);

// Reads a set-up table (the value at `index`) into part definitions. Required keys of a wrong type
// raise a script error; a missing sub-table, kind list or variant table reads as empty.
ModelSetDesc read_model_set_desc(lua_State* L, int index);

// The fixed module paths of the data files.
constexpr const char* kModelAnimationFile = "models/crowd/animation.bin";
constexpr const char* kModelInstanceFileFormat = "models/crowd/%s.instances";
constexpr const char* kModelNoFileName = "nofile";

// The sets scripts hold, in the order they were made: `shown` is false while an owner that shows
// a set as a scene model has hidden it.
void for_each_live_model_set(void (*visit)(InstancedModelSet* set, bool shown, void* user), void* user);
int32_t live_model_set_count();
// The set of the script value at `arg` (a script type error for a value of another class).
InstancedModelSet* model_set_arg(lua_State* L, int arg);

extern LuaBoundClass g_clip_name_list_class;
extern LuaBoundClass g_instanced_model_set_class;
