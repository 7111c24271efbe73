/*
 * Releases the heap block that a six-flag value owns and describes the value to scripts, which see
 * the six flags and the number but neither the block nor its count.
 */
#include "game/ai/teams/six_flag_value.h"

#include <cstdlib>

#include "script/binding/lua_class.h"


SixFlagValue::~SixFlagValue() {
    std::free(block);
    block = nullptr;
}

namespace {

void six_flag_members(LuaClassBuilder& b) {
    static const char* const kFlagNames[6] = {"flag_1", "flag_2", "flag_3", "flag_4", "flag_5", "flag_6"};
    // A flag takes one byte, so flag_3 (i = 2) is at offset 2 of the value.
    for (int32_t i = 0; i < 6; ++i) b.add_bool_field(kFlagNames[i], offsetof(SixFlagValue, flags) + i);
    b.field("number", &SixFlagValue::number);
}

}  // namespace

constinit const LuaClassSpec kSixFlagValueSpec{.name = "SixFlagValue",
                                               .bound = &g_six_flag_value_class,
                                               .alignment = 8,
                                               .size_of = lua_size_of<SixFlagValue>,
                                               .construct = lua_construct_default<SixFlagValue>,
                                               .destruct = lua_destruct<SixFlagValue>,
                                               .value_size = sizeof(SixFlagValue),
                                               .members = six_flag_members};
