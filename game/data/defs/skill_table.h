#pragma once
// The table of the 74 skill definitions that players' skill levels refer to, each with 39 rating
// modifiers for each of five levels, and the weights by player kind from which a random level is
// drawn; both read from one data file.
#include <cstddef>
#include <cstdint>

struct NameHashMap;

struct SkillDefinition {
    static constexpr int32_t kNameBytes = 20;
    static constexpr int32_t kLevels = 5;
    static constexpr int32_t kRatings = 39;

    uint8_t id;
    uint8_t class_a;  // 3 = none
    uint8_t class_b;  // 4 = none
    uint8_t class_c;  // 71 = none
    char name[kNameBytes];      // zero-terminated unless all 20 bytes are characters
    char alt_name[kNameBytes];
    int8_t bias;
    int8_t extras[6];
    int8_t levels[kLevels][kRatings];

    void init_default();
    int32_t extra(int32_t k) const { return extras[k]; }
    int8_t level_value(int32_t level, int32_t rating) const { return levels[level][rating]; }
};
static_assert(sizeof(SkillDefinition) == 246 && offsetof(SkillDefinition, bias) == 44 &&
              offsetof(SkillDefinition, levels) == 51);

struct SkillTable {
    static constexpr int32_t kEntries = 74;
    static constexpr int32_t kKinds = 6;
    static constexpr const char* kPath = "data/skills.bin";

    SkillDefinition entries[kEntries];
    uint8_t level_weights[kKinds][4];

    SkillTable();
    // Reads the skill file from the data mount of the device map; a record whose id has no entry
    // is read and dropped, and reading stops where the file runs out.
    void load(const NameHashMap* devices);
    // Ids above 73 give entry 0.
    const SkillDefinition& entry(int32_t id) const { return entries[id >= 0 && id < kEntries ? id : 0]; }
    // The first position 0 to 3 at which `value` is below the running sum of the kind's weights;
    // 4 when it reaches the sum of all four.
    int32_t pick_level(int32_t kind, int32_t value) const;
    static int32_t effect_of(int32_t /*class_c*/) { return 3; }
};

extern SkillTable g_skill_table;
