#pragma once
// The saved form of MatchRules: one record layout whose fields are found again by name when a
// blob is loaded, so blobs of older or newer builds stay readable. Missing settings take the
// defaults of the list below (several differ from the construction values).
#include <cstdint>

#include "game/records/match_rules.h"
#include "game/records/schema_members.h"

// The settings fields after the four arrays, in saved order:
// X(member, field name, stored kind, default when missing; -1 keeps the member).
// Kinds: Char (the character built-in), U8, Bool, U16.
#define MATCH_RULES_SETTINGS(X)              \
    X(byte0, "mByte0", Char, -1)              \
    X(keep_name, "keepName", Bool, 0)         \
    X(refresh_name, "refreshName", Bool, 0)   \
    X(choice1, "mChoice1", Char, 1)           \
    X(choice2, "mChoice2", Char, 2)           \
    X(innings_per_side, "inningsPerSide", U8, 1) \
    X(days, "days", U8, 0)                    \
    X(overs_per_day, "oversPerDay", U8, 0)    \
    X(balls_per_over, "ballsPerOver", U8, 0)  \
    X(byte9, "byte9", U8, 1)                  \
    X(byte10, "byte10", U8, 1)                \
    X(wickets, "wickets", U8, 0)              \
    X(flag1, "flag1", Bool, 0)                \
    X(flag2, "flag2", Bool, 0)                \
    X(byte1, "byte1", U8, 1)                  \
    X(flag3, "flag3", Bool, 0)                \
    X(byte2, "byte2", U8, 1)                  \
    X(byte3, "byte3", U8, 2)                  \
    X(byte4, "byte4", U8, 1)                  \
    X(word1, "word1", U16, 0)                 \
    X(flag4, "flag4", Bool, 0)                \
    X(flag5, "flag5", Bool, 0)                \
    X(word2, "word2", U16, 80)                \
    X(innings_mode, "mInningsMode", Char, 2)  \
    X(choice3, "mChoice3", Char, 0)           \
    X(byte5, "byte5", U8, 0)                  \
    X(byte6, "byte6", U8, 9)                  \
    X(byte7, "byte7", U8, 2)                  \
    X(byte8, "byte8", U8, 9)                  \
    X(word3, "word3", U16, 570)               \
    X(flag6, "flag6", Bool, 1)                \
    X(period_count, "periodCount", U8, 0)     \
    X(flag8, "flag8", Bool, 0)                \
    X(flag9, "flag9", Bool, 1)                \
    X(flag10, "flag10", Bool, 0)              \
    X(flag7, "flag7", Bool, 1)                \
    X(format, "mFormat", Char, 4)

namespace match_rules_schema {

constexpr const char* kLayout = "MatchRules";
constexpr const char* kPeriodLayout = "MatchRulesEntry";
constexpr const char* kPairLayout = "OverLimitPair";
constexpr const char* kDayPartLayout = "DayPart";
constexpr const char* kCodeLayout = "RulesCode";

constexpr const char* kId = "id";
constexpr const char* kName = "mName";
constexpr const char* kShortName = "mShortName";
constexpr const char* kCodes = "codes";
constexpr const char* kPeriods = "periods";
constexpr const char* kOverLimits = "overLimits";
constexpr const char* kDayParts = "dayParts";

// Element fields. The pair's are also the member names of its script class.
constexpr const char* kFirstOver = "entry_first";
constexpr const char* kLastOver = "entry_last";
constexpr const char* kLength = "entry_length";
constexpr const char* kValue = "entry_max";
constexpr const char* kKind = "entry_mode";
constexpr const char* kOversFirst = "overs_first";
constexpr const char* kOversSecond = "overs_second";
constexpr const char* kOvers = "overs";
constexpr const char* kAux = "aux";
constexpr const char* kCodeFields[7] = {"key", "attr1", "attr2", "attr3", "attr4", "flag", "attr6"};

// The routines over a cursor whose layout is the rules layout (ctx.object a MatchRules).
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);

// The whole-blob form with the rules as the root record.
extern const SchemaRecordType kType;

}  // namespace match_rules_schema

