/*
 * Describes the tuning block to Lua, filling each new object with defaults and exposing its floats
 * as named fields.
 */
#include "game/types/tuning_block.h"

#include <cstring>


namespace {

// Must stay as long as TuningBlock, because construct_tuning copies the whole array into the
// object.
constexpr float kTuningDefaults[12] = {1.0f, 10.0f, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f, -10.0f, 4.0f, 1.0f, 5.0f, 0.13333334f};

void construct_tuning(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memcpy(object, kTuningDefaults, sizeof kTuningDefaults);
}
void tuning_members(LuaClassBuilder& b) {
    static const char* const kNames[12] = {"tuning_1", "tuning_2", "tuning_3",  "tuning_4",  "tuning_5",  "tuning_6",
                                           "tuning_7", "tuning_8", "tuning_9", "tuning_10", "tuning_11", "tuning_12"};
    // Names follow memory order: tuning_3 is the float at byte 8.
    for (int32_t i = 0; i < 12; ++i) b.add_float_field(kNames[i], 4 * i);
}

}  // namespace

constinit const LuaClassSpec kTuningBlockSpec{.name = "TuningBlock", .bound = &g_tuning_block_class, .alignment = 4,
                                              .size_of = lua_size_of<TuningBlock>, .construct = construct_tuning,
                                              .members = tuning_members, .size_method = true};
