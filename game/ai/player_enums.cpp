// Enumerations of the player model that scripts pass to the skill classes: the 39 rating
// indices and the six player kinds.
#include "script/binding/lua_class.h"

// Gives Lua named constants for the rating indices and the player kinds. Each table pairs names
// with numbers, a class spec ties the table to one of these two bound classes, and the
// registration macro hands the spec to the binding.
LuaBoundClass g_rating_index_enum;
LuaBoundClass g_player_kind_enum;

namespace {

const LuaEnumValue kRatingIndices[] = {
    {"Rating00", 0}, {"Rating01", 1}, {"Rating02", 2}, {"Rating03", 3}, {"Rating04", 4}, {"Rating05", 5},
    {"Rating06", 6}, {"Rating07", 7}, {"Rating08", 8}, {"Rating09", 9}, {"Rating10", 10}, {"Rating11", 11},
    {"Rating12", 12}, {"Rating13", 13}, {"Rating14", 14}, {"Rating15", 15}, {"Rating16", 16},
    {"Rating17", 17}, {"Rating18", 18}, {"Rating19", 19}, {"Rating20", 20}, {"Rating21", 21},
    {"Rating22", 22}, {"Rating23", 23}, {"Rating24", 24}, {"Rating25", 25}, {"Rating26", 26},
    {"Rating27", 27}, {"Rating28", 28}, {"Rating29", 29}, {"Rating30", 30}, {"Rating31", 31},
    {"Rating32", 32}, {"Rating33", 33}, {"Rating34", 34}, {"Rating35", 35}, {"Rating36", 36},
    {"Rating37", 37}, {"Rating38", 38}
};
// Stops the build if a name is added or dropped, since the stored bases and the modifiers of a
// player are arrays of 39.
static_assert(sizeof(kRatingIndices) / sizeof(kRatingIndices[0]) == 39);
// The numbers are those of PlayerRecord::kind and pick the row of kRatingWeights: Bowler, 4, is
// rated with the fifth row. Renumber here only together with that table.
const LuaEnumValue kPlayerKinds[] = {{"Batter", 0}, {"Keeper", 1}, {"AllRounder", 2},
                                     {"Fielder", 3}, {"Bowler", 4}, {"Spinner", 5}};

const LuaClassSpec kRatingIndexSpec{.name = "RatingIndex", .bound = &g_rating_index_enum, .storage = kLuaStorageEnum,
                                    .alignment = 1, .enum_values = kRatingIndices,
                                    .enum_default = &kRatingIndices[0]};
const LuaClassSpec kPlayerKindSpec{.name = "PlayerKind", .bound = &g_player_kind_enum, .storage = kLuaStorageEnum,
                                   .alignment = 1, .enum_values = kPlayerKinds, .enum_default = &kPlayerKinds[0]};
LUA_REGISTER_CLASS(kRatingIndexSpec);
LUA_REGISTER_CLASS(kPlayerKindSpec);

}  // namespace
