#pragma once
// The model object: one named model placed in the scene for an entity. It holds the model name, a
// visibility flag and a local transform (Euler rotation in degrees, position, scale), owns the
// model instance made from the name, hands the instance a world matrix built from a parent matrix
// each update, carries the wear values the renderer reads, and keeps the records of the clips
// measured against it by clip index.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "anim/clip_services.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/name_handle.h"

class ModelInstance;
class SceneContext;
struct EntityObject;

// Degrees to radians for the Euler rotation, and the scale of a new object.
constexpr float kAngleToRadians = 0.0174532925f;

struct ObjectTransform {
    alignas(16) float rotation[4];
    float position[4];
    float scale[4];
    NameHandle* model_name;
    uint8_t pad[8];
};
static_assert(sizeof(ObjectTransform) == 64 && alignof(ObjectTransform) == 16);

// Clip records by clip index. A clip index is the clip's name hash, already spread over all 32
// bits, so the key of an index is the index itself read as a signed word; index 0 names no clip
// and marks free slots.
struct ModelClipIndex {
    struct Entry {
        int32_t key;
        ClipRecord record;
    };
    static constexpr int32_t kNoClip = 0;
    static constexpr int32_t kGrowStep = 8;

    HeapIntHashMap map;

    ModelClipIndex() { map.init(kNoClip, kGrowStep, static_cast<int32_t>(sizeof(Entry))); }
    ~ModelClipIndex() { map.release(); }
    ModelClipIndex(const ModelClipIndex&) = delete;
    ModelClipIndex& operator=(const ModelClipIndex&) = delete;

    static int32_t key_of(uint32_t clip_index) { return static_cast<int32_t>(clip_index); }

    // Stores (or replaces) the record of a clip index; false for index 0.
    bool put(uint32_t clip_index, const ClipRecord& record) {
        const int32_t key = key_of(clip_index);
        if (key == kNoClip) return false;
        bool found = false;
        const int32_t slot = map.find_or_insert(&key, &found);
        if (slot < 0 || slot >= map.capacity()) return false;
        Entry e{key, record};
        std::memcpy(map.slot(slot), &e, sizeof e);
        return true;
    }
    // The record of a clip index, or null.
    const ClipRecord* find(uint32_t clip_index) const {
        const int32_t key = key_of(clip_index);
        if (key == kNoClip) return nullptr;
        const int32_t slot = map.find(key);
        if (slot >= map.capacity()) return nullptr;
        return &reinterpret_cast<const Entry*>(map.slot(slot))->record;
    }
    int32_t count() const { return map.count(); }
};

struct alignas(16) ModelObject {
    float wear[6] = {};
    uint8_t wear_changed = 0;  // set when a wear value changed; the renderer consumes it
    ModelInstance* instance = nullptr;
    float rotation[4] = {0, 0, 0, 0};
    float position[4] = {0, 0, 0, 0};
    float scale[4] = {1, 1, 1, 0};
    NameHandle* model_name = nullptr;  // null: the empty name
    uint8_t visible = 0;
    SceneContext* scene_context = nullptr;
    EntityObject* render_context = nullptr;
    ModelClipIndex clips;  // the records of the clips measured against this model

    ModelObject() = default;
    ModelObject(SceneContext* scene, EntityObject* entity) : scene_context(scene), render_context(entity) {}
    ~ModelObject();
    ModelObject(const ModelObject&) = delete;
    ModelObject& operator=(const ModelObject&) = delete;

    // Stores v into wear value k when it differs from the stored one by at least `threshold`.
    void set_wear(int k, float v, float threshold) {
        if (std::fabs(wear[k] - v) >= threshold) {
            wear[k] = v;
            wear_changed = 1;
        }
    }

    const char* name_text() const { return model_name ? model_name->c_str() : ""; }
    // A different name replaces the instance with one made from the new name.
    void set_model_name(const char* name);
    void release_instance();
    void set_visible(bool b);
    // False when invisible, without an instance, or when the instance does not advance.
    bool update(float dt, const float parent[16]);
    void set_transform(const ObjectTransform& t);
    ObjectTransform get_transform() const;
};
