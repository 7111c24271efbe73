#pragma once
// What a cloth is built from and keeps beside it: the link presets of a piece, the
// per-component definition record, the morph weights and the list of piece names a load reads.
#include <cstdint>
#include <initializer_list>

#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/ptr_hash_map.h"

constexpr int32_t kClothPieces = 8;  // the same as kClothPieceCount

// Name maps whose entries own an int32 array after the key ({NameHandle, DynArray4}).
struct NameListMap {
    // Every live entry's array freed, the keys released, the storage freed and the map's
    // empty-key reference dropped.
    static void release(NameHashMap& map);
};

// One link preset of a piece.
struct ClothLinkPreset {
    NameHandle* name = nullptr;
    float stretch = 0, compress = 0, extra4 = 0, extra1 = 0, extra2 = 0, extra5 = 0, extra3 = 0, stiffness = 0;
    int32_t preset_value = 0;
    int32_t preset_id = 0;
    NameHandle* second_name = nullptr;
};

constexpr int32_t kClothPresetCapacity = 15;

struct ClothPresetList {
    int32_t count = 0;
    ClothLinkPreset presets[kClothPresetCapacity];
    ClothLinkPreset* append() { return count < kClothPresetCapacity ? &presets[count++] : nullptr; }
    // Names released from the last preset to the first; count 0.
    void clear() {
        for (int32_t i = count - 1; i >= 0; --i) {
            name_release_and_clear(presets[i].second_name);
            name_release_and_clear(presets[i].name);
        }
        count = 0;
    }
    void release() { clear(); }
    // The preset whose name is that very handle, or null.
    const ClothLinkPreset* find(const NameHandle* name) const {
        for (int32_t i = 0; i < count; ++i)
            if (presets[i].name == name) return &presets[i];
        return nullptr;
    }
};

// Option bits of a piece record, one per boolean key of the piece's description.
constexpr uint32_t kClothOptionSelfCollide = 1u << 0;
constexpr uint32_t kClothOptionWind = 1u << 1;
constexpr uint32_t kClothOptionHideWhenStill = 1u << 2;
constexpr uint32_t kClothOptionEditable = 1u << 3;

struct ClothPieceRecord {
    NameHandle* name = nullptr;
    uint32_t option_flags = 0;
    uint32_t preset_mask = 0;
};

// Set by the owner of the cloth module; every new definition copies it.
extern const void* g_cloth_definition_default;

// The per-component definition record: the model pose's name, the links bound to their anchor
// particles, the piece records and the link presets per piece.
struct ClothDefinition {
    NameHandle* name = nullptr;
    PtrHashMap link_anchors;  // {ClothLink* key, ClothParticle* anchor}
    ClothPieceRecord pieces[kClothPieces];
    ClothPresetList presets[kClothPieces];
    const void* shared_default = g_cloth_definition_default;

    ClothDefinition() { link_anchors.init(16, static_cast<uintptr_t>(-1), -1); }
    void release() {
        for (int32_t k = kClothPieces - 1; k >= 0; --k) presets[k].release();
        for (int32_t k = kClothPieces - 1; k >= 0; --k) name_release_and_clear(pieces[k].name);
        link_anchors.release();
        name_release_and_clear(name);
    }
};

// Morph name -> weight ({NameHandle, float} entries). A name not in the map is no morph.
struct MorphWeights {
    NameHashMap map;

    MorphWeights() { map.init(16, -1); }
    ~MorphWeights() { map.destroy(); }
    MorphWeights(const MorphWeights&) = delete;
    MorphWeights& operator=(const MorphWeights&) = delete;
    bool set(const NameArg& name, float weight);
    // The weight of the name; false when it has none.
    bool find(const NameArg& name, float* weight) const;
};

// The names of the pieces a load reads, in piece order (at most eight; references held).
struct ClothPieceNames {
    int32_t count = 0;
    NameHandle* names[kClothPieces] = {};

    ClothPieceNames() = default;
    ClothPieceNames(std::initializer_list<const char*> texts) {
        for (const char* t : texts)
            if (count < kClothPieces) names[count++] = StringPool::instance().intern(t);
    }
    ~ClothPieceNames() {
        for (int32_t i = count - 1; i >= 0; --i) name_release_and_clear(names[i]);
    }
    ClothPieceNames(const ClothPieceNames&) = delete;
    ClothPieceNames& operator=(const ClothPieceNames&) = delete;
    int32_t size() const { return count < 0 ? 0 : (count > kClothPieces ? kClothPieces : count); }
};
