#pragma once
// Records of the role kernels shared with other code: the Component124 tuning record and the
// scored entity with its fixed list of at most 11.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct Component124 {
    float f1, f2;
    bool b3, b4;
    float f5_11[7];
    bool b12;
    float f13_27[15];
    float scale_factor, offset_angle, offset_distance, near_threshold, far_threshold;
};
static_assert(offsetof(Component124, f5_11) == 12 && offsetof(Component124, f13_27) == 44 &&
              offsetof(Component124, scale_factor) == 104);

struct ScoredEntity {
    uint8_t entity = 128;
    uint8_t flag = 0;
    uint8_t pad[2] = {};
    float score = 0.0f;
    int32_t first_index = -1;
    int32_t second_index = -1;

    // Entity, flag word, score and the two raw indices as text; the characters written.
    static int32_t format(const ScoredEntity& e, char* out, size_t size);
};
static_assert(sizeof(ScoredEntity) == 16);

inline constexpr int32_t kScoredEntityCapacity = 11;

struct ScoredEntityIndexSlot {
    uint8_t key;
    uint8_t pad[3];
    int32_t value;
};
static_assert(sizeof(ScoredEntityIndexSlot) == 8);

struct ScoredEntityList {
    int32_t count;
    int32_t capacity;
    ScoredEntity items[kScoredEntityCapacity];
    ScoredEntityIndexSlot index[14];
    int32_t index_capacity;
    int32_t index_limit;
    int32_t index_count;

    void init();   // empty list, every index key 128
    void clear();  // keys back to 128, index count and limit 0, count 0
};

extern LuaBoundClass g_scored_entity_class;
extern LuaBoundClass g_scored_entity_list_class;
