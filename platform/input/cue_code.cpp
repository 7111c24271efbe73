// The cue code enumeration.
#include "platform/input/cue_code.h"

#include "script/binding/lua_class.h"

// Gives scripts an enumeration of 31 named codes, each standing for its own number. The spec ties
// the value table to the bound class object, and registering the spec is all the code here does.
LuaBoundClass g_cue_code_enum;

namespace {
// Each value equals its position, so kCueCodes[12] is Cue12. The explicit size makes a 32nd entry
// a compile error.
const LuaEnumValue kCueCodes[kCueCodeCount] = {
    {"Cue0", 0}, {"Cue1", 1}, {"Cue2", 2}, {"Cue3", 3}, {"Cue4", 4}, {"Cue5", 5},
    {"Cue6", 6}, {"Cue7", 7}, {"Cue8", 8}, {"Cue9", 9}, {"Cue10", 10}, {"Cue11", 11},
    {"Cue12", 12}, {"Cue13", 13}, {"Cue14", 14}, {"Cue15", 15}, {"Cue16", 16}, {"Cue17", 17},
    {"Cue18", 18}, {"Cue19", 19}, {"Cue20", 20}, {"Cue21", 21}, {"Cue22", 22}, {"Cue23", 23},
    {"Cue24", 24}, {"Cue25", 25}, {"Cue26", 26}, {"Cue27", 27}, {"Cue28", 28}, {"Cue29", 29},
    {"Cue30", 30}};
const LuaClassSpec kCueCodeEnum{.name = "CueCode",
                                .bound = &g_cue_code_enum,
                                .storage = kLuaStorageEnum,
                                .alignment = 4,
                                .enum_values = kCueCodes,
                                .enum_default = &kCueCodes[0]};
LUA_REGISTER_CLASS(kCueCodeEnum);
}  // namespace
