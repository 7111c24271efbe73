#pragma once
// The busy spinner: eight atlas pieces around the centre of its box whose brightness runs
// clockwise as a trail behind a bright head. A loop tween moves the head; a script advances the
// spinner once a frame, and without that it stands still.
#include <cstdint>

#include "platform/text/ui_values.h"
#include "ui/core/ui_node.h"

constexpr int32_t kSpinnerStraightPiece = 92;
constexpr int32_t kSpinnerDiagonalPiece = 93;
constexpr float kSpinnerDiagonalOffset = 12.0f;
constexpr float kSpinnerSizeFactor = 1.0f;
// One step of the head along the cycle, and the factor that turns the phase within a step into
// the fraction f (D x c = 1: f runs from 0 to 1 over a step).
constexpr float kSpinnerStep = 0.125f;
constexpr float kSpinnerFraction = 8.0f;
// Levels of the head and the three pieces behind it, the fourth's slope and the rest level. The
// head level is also the loop's end value and period. Each level at the end of a step equals the
// next lower one at the start of a step, so the trail fades without jumps.
constexpr float kSpinnerLevel0 = 1.0f;
constexpr float kSpinnerLevel1 = 0.75f;
constexpr float kSpinnerLevel2 = 0.5f;
constexpr float kSpinnerLevel3 = 0.25f;
constexpr float kSpinnerLevel4 = 0.15f;
constexpr float kSpinnerRestLevel = 0.1f;
constexpr float kSpinnerSideAngle = 90.0f;
constexpr Colour32 kSpinnerTint{255, 255, 255, 255};

// The head index (0-7) and the progress f within its step for a phase.
void spinner_head(float phase, int32_t* index, float* fraction);
// The brightness of piece k with the head at i and progress f.
float spinner_piece_level(int32_t i, float f, int32_t k);

class UiSpinner : public UiNode {
public:
    UiSpinner() = default;
    explicit UiSpinner(UiEnvironment* environment);

    float width() override;
    float height() override;
    // Every tween moves by dt, then the spinner and its subtree rebuild on the next draw.
    void advance(float dt);
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    float phase = 0.0f;
    float diagonal_offset_x = kSpinnerDiagonalOffset;
    float diagonal_offset_y = kSpinnerDiagonalOffset;

private:
    float natural_side();
};

extern LuaBoundClass g_ui_spinner_class;
