/*
 * Builds an effect from a binary image: parse() fills the path lists and the node tree, then
 * load_resources() asks the setting's loaders for what the lists name. A reload parses the image
 * into a temporary effect first, and only then parks the current resources in a cache by full
 * path, moves the new content in and takes the resources back from the cache. The reloading flag
 * switches load_resources() and unload_resources() between loaders and cache. Effects are
 * reference counted, and the destructor also cleans up after a parse that stopped halfway.
 */
#include "effects/data/effect_data.h"

#include <cstring>

#include "effects/data/effect_node.h"
#include "effects/data/effect_reader.h"
#include "script/binding/heap.h"

namespace {

bool has_text(const NameHandle* name) { return name && name->length() > 0; }

// A loaded resource of list l back to the loader of its kind (nothing without one).
void give_back(const EffectManagerSetting* setting, int32_t l, void* resource) {
    if (!setting || !resource) return;
    // The comparison relies on the texture lists having the lowest list numbers.
    if (l <= kEffectListDistortionTextures) {
        if (setting->texture_loader) setting->texture_loader->unload(resource);
    } else if (l == kEffectListSounds) {
        // Sounds are never loaded here; a loader is only ever handed a resource.
        if (setting->sound_loader) setting->sound_loader->unload(resource);
    } else if (setting->model_loader) {
        setting->model_loader->unload(resource);
    }
}

// The nodes of a tree that carry a draw index.
int32_t count_draw_indices(const EffectNode* node) {
    // A negative draw index marks a node that is not counted, though its children still are.
    int32_t n = node->draw_index >= 0 ? 1 : 0;
    for (int32_t i = 0; i < node->get_child_count(); ++i) n += count_draw_indices(node->get_child(i));
    return n;
}

// Frees the names and both tables but not the resources behind the pointers, which must have been
// given back or parked before.
void free_list(EffectResourceList& list) {
    if (list.names) {
        for (int32_t i = 0; i < list.count; ++i) engine_heap().free(list.names[i]);
        engine_heap().free(list.names);
    }
    engine_heap().free(list.resources);
    list = {};
}

}  // namespace

int32_t effect_path_to_utf8(const char16_t* units, int32_t n, char* out) {
    int32_t w = 0;
    for (int32_t i = 0; i < n && units[i] != 0; ++i) {
        const uint32_t u = units[i];
        if (u < 0x80) {
            out[w++] = static_cast<char>(u);
        } else if (u < 0x800) {
            out[w++] = static_cast<char>(0xC0 | ((u >> 6) & 0x1F));
            out[w++] = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out[w++] = static_cast<char>(0xE0 | ((u >> 12) & 0x0F));
            out[w++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out[w++] = static_cast<char>(0x80 | (u & 0x3F));
        }
        // The limit is tested after a whole unit is written, so w can pass it by two bytes, and
        // the terminator then needs one more. That is why out must have room for
        // kEffectPathByteLimit + 3 bytes. As an example of the two-byte form, unit 0xE9 becomes C3
        // A9.
        if (w >= kEffectPathByteLimit) break;
    }
    out[w] = 0;
    return w;
}

bool effect_read_path_list(EffectReader& reader, EffectResourceList* list) {
    const int32_t count = reader.i32();
    if (reader.failed()) return false;
    // An empty list is valid and leaves the tables null.
    if (count <= 0) return true;
    // Every path takes its length and at least one unit.
    if (!reader.check_count(count, 6)) return false;
    const size_t table = static_cast<size_t>(count) * sizeof(void*);
    // Tables or names that cannot be had fail the read, as a cut file does (the effect's
    // destruction gives back what the list holds).
    list->names = static_cast<char**>(engine_heap().allocate(table));
    list->resources = static_cast<void**>(engine_heap().allocate(table));
    if (!list->names || !list->resources) {
        engine_heap().free(list->names);
        engine_heap().free(list->resources);
        list->names = nullptr;
        list->resources = nullptr;
        reader.fail();
        return false;
    }
    // The tables are cleared and count is set before any name is read, so that if a later path
    // fails, free_list() meets only names allocated here or null.
    std::memset(list->names, 0, table);
    std::memset(list->resources, 0, table);
    list->count = count;
    char16_t units[kEffectMaxPathUnits];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = reader.i32();
        // The upper bound keeps the read below inside the units buffer.
        if (reader.failed() || n <= 0 || n > kEffectMaxPathUnits) {
            reader.fail();
            return false;
        }
        if (!reader.bytes(units, static_cast<size_t>(n) * 2)) return false;
        char text[kEffectPathByteLimit + 3];
        const int32_t length = effect_path_to_utf8(units, n, text);
        list->names[i] = static_cast<char*>(engine_heap().allocate(static_cast<size_t>(length) + 1));
        if (!list->names[i]) {
            reader.fail();
            return false;
        }
        std::memcpy(list->names[i], text, static_cast<size_t>(length) + 1);
    }
    return true;
}

EffectData::EffectData() {
    name = name_add_ref(StringPool::instance().empty());
    base_path = name_add_ref(StringPool::instance().empty());
}

// The order matters: giving resources back needs the loaders, which get_setting() finds through
// setting_override or owner, so both are released only after unload(). The names go last because
// full_name() may still be given base_path.
EffectData::~EffectData() {
    if (owner) owner->disown_effect(this);
    empty_reload_cache();
    unload();
    if (setting_override) setting_override->release();
    if (owner) owner->release();
    name_release(base_path);
    name_release(name);
}

EffectData* EffectData::create(EffectManagerInterface* owner, const void* image, int32_t size) {
    if (!image || size <= 0) return nullptr;
    auto* effect = new EffectData();
    // The owner is set before load() because the loaders are reached through its setting. The
    // effect keeps its own reference to the owner until destruction.
    effect->owner = owner;
    if (owner) {
        owner->add_ref();
        owner->adopt_effect(effect);
    }
    if (!effect->load(image, size, 1.0f, StringPool::instance().empty())) {
        effect->release();
        return nullptr;
    }
    return effect;
}

int32_t EffectData::release() {
    // fetch_sub returns the count before the subtraction, so just one caller sees zero and
    // deletes. After a return of zero the object is gone.
    const int32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

EffectManagerSetting* EffectData::get_setting() const {
    // The override wins over the owner's setting. reload() uses it to give its temporary effect,
    // which has no owner, the same setting as this one.
    if (setting_override) return setting_override;
    return owner ? owner->get_setting() : nullptr;
}

void* EffectData::get_secondary_texture(int32_t i) const {
    // Files before version 9 carry no separate secondary or distortion lists, so their indices
    // refer to the textures of get_texture(). The index is not checked here and must lie within
    // the list.
    return version < 9 ? get_texture(i) : lists[kEffectListSecondaryTextures].resources[i];
}

void* EffectData::get_distortion_texture(int32_t i) const {
    return version < 9 ? get_texture(i) : lists[kEffectListDistortionTextures].resources[i];
}

// Reads the sections in stream order, each only from the version that introduced it. On failure,
// lists and nodes already read stay in the effect for unload() or the destructor to free, so a
// failed effect should be dropped and not parsed again.
bool EffectData::parse(const void* image, int32_t size, float scale) {
    if (!image || size <= 0) return false;
    EffectReader reader(image, static_cast<size_t>(size));
    if (reader.i32() != kEffectFileMagic || reader.failed()) return false;
    version = reader.i32();
    if (!effect_read_path_list(reader, &lists[kEffectListColourTextures])) return false;
    if (version >= 9 && (!effect_read_path_list(reader, &lists[kEffectListSecondaryTextures]) ||
                         !effect_read_path_list(reader, &lists[kEffectListDistortionTextures])))
        return false;
    if (version >= 1 && !effect_read_path_list(reader, &lists[kEffectListSounds])) return false;
    if (version >= 6 && !effect_read_path_list(reader, &lists[kEffectListModels])) return false;
    if (version >= 13) {
        node_count = reader.i32();
        back_node_count = reader.i32();
    }
    magnification = version >= 2 ? reader.f32() : 1.0f;
    // The caller's scale is kept apart from the product so that a reload can apply it anew: a file
    // value of 2 with scale 0.5 gives 1, and gives 1 again after reloading the same image.
    caller_scale = scale;
    magnification *= scale;
    random_seed = version >= 11 ? reader.i32() : -1;
    if (version >= 9) {
        culling_shape = reader.i32();
        // Radius and centre are in the stream only for shape 1; reading them for another shape
        // would shift everything that follows.
        if (culling_shape == 1) {
            culling_radius = reader.f32();
            culling_center.x = reader.f32();
            culling_center.y = reader.f32();
            culling_center.z = reader.f32();
        }
    }
    if (reader.failed()) return false;
    root = EffectNode::create(this, nullptr, reader);
    if (!root) return false;
    // Every play sizes its table of containers by the node count and splits its draws at the
    // back count: counts the file's nodes do not carry are a damaged file.
    if (version >= 13 && (node_count < 0 || node_count > count_draw_indices(root) || back_node_count < 0 ||
                          back_node_count > node_count))
        return false;
    return true;
}

bool EffectData::load(const void* image, int32_t size, float scale, NameHandle* path) {
    if (!parse(image, size, scale)) return false;
    // An empty path keeps the present base_path, which load_resources() then uses as the prefix.
    if (has_text(path)) name_assign(base_path, path);
    load_resources(path);
    return true;
}

// Joins the two parts without adding a separator, so the prefix must bring its own: "fx/" and
// "a.png" give "fx/a.png". The caller releases the returned name.
NameHandle* EffectData::full_name(const char* prefix, const char* entry) const {
    PathString text;
    text.init();
    text.append(prefix);
    text.append(entry);
    return StringPool::instance().intern(text.data, static_cast<uint32_t>(text.length));
}

void EffectData::load_resources(NameHandle* path) {
    // During a reload the lists have just come from the temporary effect with null resources, so
    // this call parks nothing.
    unload_resources();
    const char* prefix = has_text(path) ? path->c_str() : base_path->c_str();
    // In a reload the resources come from the cache alone, and no loader is called. A path without
    // a parked entry is left null.
    if (reloading) {
        for (int32_t l = 0; l < kEffectListCount; ++l) {
            EffectResourceList& list = lists[l];
            NameHashMap* map = reload_cache ? &reload_cache->maps[l] : nullptr;
            for (int32_t i = 0; i < list.count; ++i) {
                list.resources[i] = nullptr;
                if (!map) continue;
                NameHandle* full = full_name(prefix, list.names[i]);
                const int32_t slot = map->find(NameArg(full));
                if (slot < map->capacity) {
                    auto* entry = reinterpret_cast<EffectReloadEntry*>(map->slot(slot));
                    list.resources[i] = entry->resource;
                    // Each listing of a path takes back one use. A path parked from two list
                    // entries has count 2, and its slot is erased at the second take.
                    if (--entry->count == 0) map->erase_at(slot);
                }
                name_release(full);
            }
        }
        return;
    }
    EffectManagerSetting* setting = get_setting();
    if (!setting) return;
    if (EffectTextureLoaderInterface* textures = setting->texture_loader) {
        // The kinds are indexed by list number, so their order must match that of the first three
        // lists.
        const int32_t kinds[3] = {kEffectTextureColour, kEffectTextureSecondary, kEffectTextureDistortion};
        for (int32_t l = 0; l < 3; ++l) {
            EffectResourceList& list = lists[l];
            for (int32_t i = 0; i < list.count; ++i) {
                NameHandle* full = full_name(prefix, list.names[i]);
                list.resources[i] = textures->load(full->c_str(), kinds[l]);
                name_release(full);
            }
        }
    }
    if (EffectModelLoaderInterface* models = setting->model_loader) {
        EffectResourceList& list = lists[kEffectListModels];
        for (int32_t i = 0; i < list.count; ++i) {
            NameHandle* full = full_name(prefix, list.names[i]);
            list.resources[i] = models->load(full->c_str());
            name_release(full);
        }
    }
}

void EffectData::unload_resources() {
    if (reloading) {
        // The cache is made at the first reload that needs it and outlives that reload.
        if (!reload_cache) {
            reload_cache = new EffectReloadCache;
            for (NameHashMap& map : reload_cache->maps) map.init(sizeof(EffectReloadEntry), -1);
        }
        for (int32_t l = 0; l < kEffectListCount; ++l) {
            EffectResourceList& list = lists[l];
            NameHashMap& map = reload_cache->maps[l];
            for (int32_t i = 0; i < list.count; ++i) {
                if (!list.resources[i]) continue;
                // The key uses the old base_path, since reload() changes it only after unload().
                // If the new prefix differs, the full names differ too and parked entries are not
                // found under it.
                NameHandle* full = full_name(base_path->c_str(), list.names[i]);
                bool found = false, no_room = false;
                const int32_t slot = map.find_or_insert(NameArg(full), &found, &no_room);
                if (slot < 0) {
                    // No room to park it: it goes back now, and the reloaded effect goes without it.
                    give_back(get_setting(), l, list.resources[i]);
                    list.resources[i] = nullptr;
                    name_release(full);
                    continue;
                }
                auto* entry = reinterpret_cast<EffectReloadEntry*>(map.slot(slot));
                if (found) {
                    entry->count += 1;
                } else {
                    entry->name = full;  // the map keeps this reference
                    // The map now owns the reference, so full is cleared to keep the release below
                    // from dropping it.
                    full = nullptr;
                    entry->resource = list.resources[i];
                    entry->count = 1;
                }
                name_release(full);
            }
        }
        return;
    }
    // Outside a reload, whatever earlier reloads left parked is given back along with the current
    // resources.
    empty_reload_cache();
    EffectManagerSetting* setting = get_setting();
    for (int32_t l = 0; l < kEffectListCount; ++l) {
        EffectResourceList& list = lists[l];
        for (int32_t i = 0; i < list.count; ++i) {
            give_back(setting, l, list.resources[i]);
            // Clearing the pointer keeps a second unload from giving the same resource back twice.
            list.resources[i] = nullptr;
        }
    }
}

void EffectData::empty_reload_cache() {
    if (!reload_cache) return;
    EffectManagerSetting* setting = get_setting();
    for (int32_t l = 0; l < kEffectListCount; ++l) {
        NameHashMap& map = reload_cache->maps[l];
        // Slots can be unused, so only live ones are read as entries.
        for (int32_t i = 0; i < map.capacity; ++i)
            if (map.is_live(i)) give_back(setting, l, reinterpret_cast<EffectReloadEntry*>(map.slot(i))->resource);
        map.destroy();
    }
    delete reload_cache;
    reload_cache = nullptr;
}

// Resources go first, because their pointers and the names used as cache keys live in the tables
// that free_list() frees.
void EffectData::unload() {
    unload_resources();
    for (EffectResourceList& list : lists) free_list(list);
    if (root) root->destroy();
    root = nullptr;
}

// Moves ownership of the lists and the node tree, clearing them in the other effect so that its
// destructor does not free them. This effect must have been unloaded before, as its own pointers
// are overwritten. Name, base path, owner and setting are not moved.
void EffectData::take_content(EffectData& other) {
    version = other.version;
    for (int32_t l = 0; l < kEffectListCount; ++l) {
        lists[l] = other.lists[l];
        other.lists[l] = {};
    }
    node_count = other.node_count;
    back_node_count = other.back_node_count;
    magnification = other.magnification;
    caller_scale = other.caller_scale;
    random_seed = other.random_seed;
    culling_shape = other.culling_shape;
    culling_center = other.culling_center;
    culling_radius = other.culling_radius;
    root = other.root;
    other.root = nullptr;
    // The nodes were created with the other effect as theirs and must point here before it is
    // released.
    if (root) root->set_effect(this);
}

void EffectData::begin_reload(EffectManagerInterface** managers, int32_t count) {
    // Every manager takes its own lock here and releases it in end_reload.
    for (int32_t i = 0; i < count; ++i)
        if (managers[i]) managers[i]->begin_reload_effect(this, true);
}

// Needs the same managers as begin_reload(), or one of them would keep its lock.
void EffectData::end_reload(EffectManagerInterface** managers, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (managers[i]) managers[i]->end_reload_effect(this, true);
}

bool EffectData::reload(EffectManagerInterface** managers, int32_t manager_count, const void* image, int32_t size,
                        NameHandle* path) {
    if (!has_text(path)) path = base_path;
    // Parse the new image first: one that is not sound changes nothing. Fields the new image's
    // version lacks keep their current values.
    auto* fresh = new EffectData();
    fresh->setting_override = get_setting();
    if (fresh->setting_override) fresh->setting_override->add_ref();
    // These are the fields that parse() may leave unset for an older version or another culling
    // shape.
    fresh->node_count = node_count;
    fresh->back_node_count = back_node_count;
    fresh->culling_shape = culling_shape;
    fresh->culling_center = culling_center;
    fresh->culling_radius = culling_radius;
    // The path may be base_path itself, which is reassigned below, so a reference of its own keeps
    // it alive to the end.
    NameHandle* keep_path = name_add_ref(path);
    if (!fresh->parse(image, size, caller_scale)) {
        fresh->release();
        name_release(keep_path);
        return false;
    }
    // The managers are stopped only once parsing has succeeded, and they stay stopped while the
    // node tree and resources are replaced.
    begin_reload(managers, manager_count);
    reloading = true;
    // The old content must be parked and freed before take_content() overwrites it, and base_path
    // may change only after that, as the cache keys are built from it.
    unload();
    take_content(*fresh);
    if (has_text(keep_path)) name_assign(base_path, keep_path);
    load_resources(keep_path);
    // Resources that the new image did not take back stay parked for a later reload, until an
    // unload outside a reload or the destructor gives them back.
    reloading = false;
    end_reload(managers, manager_count);
    fresh->release();
    name_release(keep_path);
    return false;
}

// The file path only locates the image; the prefix for its resources is base, or the current
// base_path when base is empty.
bool EffectData::reload_file(EffectManagerInterface** managers, int32_t manager_count, const char* file_path, NameHandle* base) {
    EffectManagerSetting* setting = get_setting();
    EffectLoaderInterface* loader = setting ? setting->effect_loader : nullptr;
    void* image = nullptr;
    int32_t size = 0;
    if (!loader || !loader->load(file_path, &image, &size)) return false;
    reload(managers, manager_count, image, size, base);
    // The image goes back to the loader whatever came of the reload, so nothing may keep pointing
    // into it.
    loader->unload(image, size);
    return false;
}

bool EffectData::reload_own(const void* image, int32_t size, NameHandle* path) {
    // Without an owner there is no manager to hold during the swap, so nothing is reloaded.
    if (!owner) return false;
    EffectManagerInterface* managers[1] = {owner};
    return reload(managers, 1, image, size, path);
}

bool EffectData::reload_own_file(const char* file_path, NameHandle* base) {
    if (!owner) return false;
    EffectManagerInterface* managers[1] = {owner};
    return reload_file(managers, 1, file_path, base);
}
