#pragma once
// The player rating tables: a weight per rating, a factor per rating at each of four levels, a
// cumulative progress table of fifteen steps per rating and two five-step tier tables. Scripts
// load them (module `RatingTables`, `load_tables(environment)`) and read scaled ratings, the step
// an amount reaches and the amount a number of steps needs; engine code reads `g_rating_tables`.
// The module's six progress functions (`record_batting_progress` and its kin, taking a player
// record, the two career records and the match document, and `record_match_progress`, which adds
// the opponent's record, an amount, a rating and a level) check their arguments and change
// nothing: rating progress is not kept by them.
//
// Tables file (little-endian): one leading byte (ignored), then 39 weights, 4 x 39 level factors,
// 15 x 39 progress steps, 5 tier A steps and 5 tier B steps, all 32-bit floats: 3,161 bytes. A
// shorter file fills what it holds; the rest keep their values.
#include <cstdint>

#include "script/binding/file_system.h"

constexpr int32_t kRatingCount = 39;
constexpr int32_t kRatingLevels = 4;
constexpr int32_t kProgressSteps = 15;
constexpr int32_t kTierSteps = 5;
// The tables file in the data folder (data/ratings/tables.bin, packed from tables.txt by
// tools/pack_rating_tables.py).
constexpr char kRatingTablesPath[] = "ratings/tables.bin";
// The environment name of the file system the tables are read through (a FileSystem).
constexpr char kEnvFileSystem[] = "fsys";

struct RatingTables {
    float rating_weights[kRatingCount];
    float level_factors[kRatingLevels][kRatingCount];
    float progress_steps[kProgressSteps][kRatingCount];
    float tier_a_steps[kTierSteps];
    float tier_b_steps[kTierSteps];
};
static_assert(sizeof(RatingTables) == 790 * 4);
constexpr uint32_t kRatingTablesFileSize = 1 + sizeof(RatingTables);

extern RatingTables g_rating_tables;

// Reads the tables file; false (tables unchanged) when there is no file system or no file.
bool rating_tables_load(FileSystem* file_system);
float rating_scaled(int32_t rating, int32_t amount, int32_t level);
// The smallest step s < 15 whose running sum exceeds the amount; 15 when the amount reaches the
// sum of all fifteen.
int32_t rating_progress_step(float amount, int32_t rating);
float rating_progress_total(int32_t count, int32_t rating);
// The smallest step t < 5 whose running sum exceeds the amount; 0 also when the amount reaches
// the sum of all five.
int32_t rating_tier_step(const float (&steps)[kTierSteps], float amount);
float rating_tier_total(const float (&steps)[kTierSteps], int32_t count);

// Two plain values registered with the module. Scripts cannot construct them: they reach scripts
// as members of other records, through the classes derived from them (the node-trail jobs'
// parameters are a Float5, their index sets Short8s; node_trail_params.h). Float5 has members `a` to `e`; Short8 properties `a` to `h`
// (reading sign-extends, writing keeps the low 16 bits).
struct Float5 {
    float values[5] = {};
};
static_assert(sizeof(Float5) == 20 && alignof(Float5) == 4);

constexpr int16_t kShort8Default = -1;
struct Short8 {
    int16_t values[8] = {kShort8Default, kShort8Default, kShort8Default, kShort8Default,
                         kShort8Default, kShort8Default, kShort8Default, kShort8Default};
};
static_assert(sizeof(Short8) == 16);

struct LuaBoundClass;
extern LuaBoundClass g_float5_class;
extern LuaBoundClass g_short8_class;
