#pragma once
// One loaded effect: the header values of its file, five resource lists with their UTF-8 names
// and loaded resources, and the node tree. Shared by reference count; reloadable in place.
#include <atomic>
#include <cstdint>

#include "effects/data/effect_setting.h"
#include "effects/data/effect_types.h"
#include "script/binding/name_hash_map.h"

class EffectNode;
class EffectReader;

// Paths hold at most this many UTF-16 units, the terminator included.
constexpr int32_t kEffectMaxPathUnits = 512;
// A converted path stops once it reaches this many UTF-8 bytes.
constexpr int32_t kEffectPathByteLimit = 253;

struct EffectResourceList {
    int32_t count;
    char** names;       // UTF-8, each its own heap block
    void** resources;   // one per name, null until loaded
};

// Indices of the five lists.
enum EffectListIndex : int32_t {
    kEffectListColourTextures,
    kEffectListSecondaryTextures,
    kEffectListDistortionTextures,
    kEffectListSounds,
    kEffectListModels,
    kEffectListCount
};

// Resources parked while an effect reloads: per list a map {full name, resource, count}.
struct EffectReloadEntry {
    NameHandle* name;
    void* resource;
    int32_t count;
};
static_assert(sizeof(EffectReloadEntry) == 24);

struct EffectReloadCache {
    NameHashMap maps[kEffectListCount];
};

class EffectData {
public:
    // A new effect with one reference, or null when the image is null, the size 0 or less, or the
    // image is not a sound effect file. The owner gets a reference (null: no owner).
    static EffectData* create(EffectManagerInterface* owner, const void* image, int32_t size);

    int32_t add_ref() { return count_.fetch_add(1) + 1; }
    int32_t release();

    EffectManagerSetting* get_setting() const;
    float get_magnification() const { return magnification; }
    int32_t get_version() const { return version; }

    void* get_texture(int32_t i) const { return lists[kEffectListColourTextures].resources[i]; }
    int32_t get_texture_count() const { return lists[kEffectListColourTextures].count; }
    // Files before version 9 have no secondary or distortion list: the getters by index answer
    // from the colour textures while the counts stay 0.
    void* get_secondary_texture(int32_t i) const;
    int32_t get_secondary_texture_count() const { return lists[kEffectListSecondaryTextures].count; }
    void* get_distortion_texture(int32_t i) const;
    int32_t get_distortion_texture_count() const { return lists[kEffectListDistortionTextures].count; }
    void* get_sound(int32_t i) const { return lists[kEffectListSounds].resources[i]; }
    int32_t get_sound_count() const { return lists[kEffectListSounds].count; }
    void* get_model(int32_t i) const { return lists[kEffectListModels].resources[i]; }
    int32_t get_model_count() const { return lists[kEffectListModels].count; }
    const char* resource_name(EffectListIndex list, int32_t i) const { return lists[list].names[i]; }

    // Reload from an image: the new image is parsed first, and one that is not sound leaves the
    // effect, its resources and its plays as they were. The managers drop and rebuild the plays'
    // instance trees around the swap. Returns false in every case.
    bool reload(EffectManagerInterface** managers, int32_t manager_count, const void* image, int32_t size, NameHandle* path);
    // Reload from a file read through the setting's effect loader; the image is given back to the
    // loader afterwards. Returns false in every case.
    bool reload_file(EffectManagerInterface** managers, int32_t manager_count, const char* file_path, NameHandle* base);
    // The same with the owner as the one manager; false without an owner.
    bool reload_own(const void* image, int32_t size, NameHandle* path);
    bool reload_own_file(const char* file_path, NameHandle* base);
    void load_resources(NameHandle* path);
    void unload_resources();

    EffectNode* get_root() const { return root; }
    const char* get_name() const { return name ? name->c_str() : ""; }
    void set_name(NameHandle* new_name) { name_assign(name, new_name); }

    EffectManagerInterface* owner = nullptr;
    EffectManagerSetting* setting_override = nullptr;
    int32_t version = 0;
    EffectResourceList lists[kEffectListCount] = {};
    NameHandle* name = nullptr;
    NameHandle* base_path = nullptr;
    int32_t node_count = 0;
    int32_t back_node_count = 0;
    float magnification = 1.0f;
    float caller_scale = 1.0f;
    int32_t random_seed = -1;
    EffectNode* root = nullptr;
    int32_t culling_shape = 0;
    EffectVec3 culling_center = {0, 0, 0};
    float culling_radius = 0.0f;
    bool reloading = false;
    EffectReloadCache* reload_cache = nullptr;

    // Parked resources of a list (tests and diagnostics).
    int32_t parked_count(EffectListIndex list) const { return reload_cache ? reload_cache->maps[list].count : 0; }

private:
    EffectData();
    ~EffectData();
    // Parses the image into this (empty) effect; false when the image is not sound, with
    // whatever was read still held (the caller frees it).
    bool parse(const void* image, int32_t size, float scale);
    bool load(const void* image, int32_t size, float scale, NameHandle* path);
    void unload();
    // Moves the parsed content of `other` into this effect; `other` is left empty.
    void take_content(EffectData& other);
    void empty_reload_cache();
    void begin_reload(EffectManagerInterface** managers, int32_t count);
    void end_reload(EffectManagerInterface** managers, int32_t count);
    NameHandle* full_name(const char* prefix, const char* entry) const;

    std::atomic<int32_t> count_{1};
};

// Reads one path list (count, then per path n and n UTF-16 units) into `list`.
bool effect_read_path_list(EffectReader& reader, EffectResourceList* list);
// UTF-16 units to UTF-8 as effect files convert them; `out` holds at least 256 bytes.
int32_t effect_path_to_utf8(const char16_t* units, int32_t n, char* out);
