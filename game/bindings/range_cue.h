#pragma once
// A range cue: names an entry of the named-settings registry, remembers one of two positions and
// holds a number drawn from the range the named entry defines. Engine code arms cues; scripts
// read their state, current position and name.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/value_classes.h"
#include "script/modules/look_at_controller.h"

// The process-wide cue name the engine sets; a cue built while it is empty (or unset) names the
// cue default name instead.
extern NameHandle* g_range_cue_name;
// The cue default name, a permanent name made once.
NameHandle* range_cue_default_name();

struct alignas(16) RangeCue {
    static constexpr uint8_t kNoKey = 0x80;
    int32_t state;  // 0 idle, 1 first position current, 2 second position current
    float value;
    NameHandle* entry_name;
    uint8_t entry_flag;
    uint8_t enabled;
    uint8_t last_key;
    uint8_t spare[2];
    alignas(16) Float4ValueA first_position;
    Float4ValueA second_position;

    RangeCue();

    // Names the entry (the given name when set and not empty, else the default name), makes the
    // given position current and, when the key byte differs from the last one, draws a new value
    // from the entry's range with one step of the random state. True when the entry's flag is
    // set. A name the registry does not hold changes nothing and gives false.
    bool arm(const uint8_t* key, const Float4ValueA& position, int32_t& random_state, NameHandle* const* name,
             NameRegistry& registry);
    Float4ValueA current_position() const;

    // The range and the flag a registry entry carries for cues: the settings' first flag and
    // their first two tuning values as {minimum, maximum}.
    static bool entry_flag_of(const LookAtSettings& entry) { return entry.flag_a != 0; }
    static float entry_minimum(const LookAtSettings& entry) { return entry.tune_a[0]; }
    static float entry_maximum(const LookAtSettings& entry) { return entry.tune_a[1]; }
};
static_assert(sizeof(RangeCue) == 64 && offsetof(RangeCue, entry_name) == 8 && offsetof(RangeCue, entry_flag) == 16 &&
              offsetof(RangeCue, last_key) == 18 && offsetof(RangeCue, first_position) == 32 &&
              offsetof(RangeCue, second_position) == 48);

extern LuaBoundClass g_range_cue_class;
