#pragma once
// Aim points in the ground plane for an agent whose state lives in a script table: a held point
// kept until the agent has passed it, and a steered point that commits to a side direction near
// its target, limits how fast the heading turns and sits ahead of the target along the heading.
// Both are published to scripts in the AimPoints module table.

inline constexpr float kMinLengthSq = 1e-8f;
inline constexpr float kHeldOffset = 0.5f;
inline constexpr float kPassedThreshold = 0.0f;
inline constexpr float kCommitDistance = 3.0f;
inline constexpr float kBlendStart = 1.0f;
inline constexpr float kBlendRate = 0.5f;
inline constexpr float kTurnScaleBase = 0.5f;
inline constexpr float kTurnScaleSlope = 1.5f;
inline constexpr float kTurnScaleFar = 2.0f;
inline constexpr float kTurnScaleReverse = 4.0f;
inline constexpr float kSideHysteresis = kHeldOffset;
inline constexpr float kSideThreshold = 0.7f;
inline constexpr float kSideMinDistance = 0.25f;
inline constexpr float kGaugeLimit = 0.2f;
inline constexpr float kRetreatMinLength = 0.1f;
inline constexpr float kAngleScale = 1.0f;
inline constexpr float kAimOffset = 1.0f;
// Its first and second components become the y and w of a ground point.
inline constexpr float kGroundLift[2] = {0.05f, 1.0f};
