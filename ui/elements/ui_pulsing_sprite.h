#pragma once
// The pulsing sprite: one atlas sprite whose alpha and size pulse in a repeating ramp-hold cycle,
// scaled about its own centre on top of the node's alpha, scale and rotation. Its update drives
// only its two tweens (children are not updated) and redraws every frame.
#include <cstdint>

#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_node.h"

constexpr int32_t kPulsingSpriteDefault = 6;

struct PulseTiming {
    float alpha_from, alpha_to, scale_from, scale_to, ramp_up, hold, ramp_down, rest;
};

class UiPulsingSprite : public UiNode {
public:
    UiPulsingSprite();
    UiPulsingSprite(UiEnvironment* environment, const PulseTiming& timing);

    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    RampHoldTween alpha_tween;
    RampHoldTween scale_tween;
    Colour32 colour{255, 255, 255, 255};
    float alpha_level;
    float scale_level;
    int32_t sprite = kPulsingSpriteDefault;
    int32_t flip_mode = 0;
};

extern LuaBoundClass g_ui_pulsing_sprite_class;
