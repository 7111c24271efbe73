#pragma once
// The scalar constants of the batting intent and the estimates, each one value everywhere.
#include <cstdint>

namespace match_ai_constants {

constexpr float kMeasureLow = 0.1f;  // the match measures run from 0 to 1
constexpr float kDiffHigh = 15.0f;
constexpr float kDiffLow = -15.0f;
constexpr double kWicketsPerOver = 0.2;
constexpr double kSlowOversRuns = 2.0;
constexpr double kRecentOverShare = 0.2;
constexpr float kShareMid = 0.5f;
constexpr float kShareLow = 0.25f;
constexpr float kShareShort = 0.6f;
constexpr double kRunShareLimit = 0.8;
constexpr float kBallScale = 1.0f / 12.0f;
constexpr float kLateDefault = 3.0f;
constexpr float kFlagNoise = 0.5f;
constexpr float kNoiseA = 1.0f, kNoiseB = 1.5f, kNoiseC = 1.0f, kNoiseD = 0.8f, kNoiseE = 1.2f, kNoiseF = 1.0f,
                kNoiseG = 1.0f, kNoiseH = 1.0f;
constexpr float kShiftA = 0.5f, kShiftB = 1.0f, kShiftC = 0.75f, kShiftD = 0.5f, kShiftE = 0.5f, kShiftF = 0.5f;
constexpr float kRunFactor = 0.1f;
constexpr float kDotFactor = 0.1f;

// The estimates.
constexpr float kRateFactor = 1.0f / 6.0f;
constexpr float kFloorRate = 0.5f;
constexpr float kShareFloorRate = 1.0f;
constexpr float kShortShareLow = 0.2f;
constexpr float kShortShareHigh = 0.4f;
constexpr float kLevelTop = 9.0f;
constexpr float kLevelSlope = 1.0f / 6.0f;
constexpr float kRandomLevelScale = 0.05f;
constexpr float kRateCeiling = 6.0f;
constexpr float kSkillScale = 1.0f / 900.0f;
constexpr float kSkillRatioScale = 1.0f / 1300.0f;  // average skills on both sides give 1
constexpr float kSkillRatioMin = 0.5f;
constexpr float kSkillRatioMax = 1.5f;
constexpr float kUserBowlerShare = 0.5f;
constexpr float kStrikerWeight = 0.5f;

// The delivery-log windows hold at most this many records.
constexpr int32_t kWindowCapacity = 1024;

}  // namespace match_ai_constants
