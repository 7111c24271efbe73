#pragma once
// The four cell effects: tweens bound to one grid cell that react to the visual state the cell
// sends (1 focus change, 2 cursor taken, 3 cursor lost): a fade of the cell's opacity factor, a
// zoom of its scale, a bar along its bottom edge and a row of wave bars. None ever finishes.
#include <cstdint>

#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_context.h"

struct UiGridItem;

constexpr float kBarHeight = 8.0f;
constexpr float kZoomHeight = 180.0f;
constexpr float kZoomStopLevel = 0.05f;
constexpr float kWaveArc = 3.14159265358979f;
constexpr uint8_t kEffectIdle = 5;

// The effect's progress: elapsed over duration, clamped to [0, 1]. A duration of 0 or less runs
// the other way (1 until elapsed passes it); at 0 it is complete.
float ui_effect_progress(float elapsed, float duration);

class UiGridItemFade final : public UiTween {
public:
    explicit UiGridItemFade(float duration, UiGridItem* cell = nullptr);
    void set_state(uint8_t s) override { state = s; }
    void update(float dt) override;

    UiGridItem* cell;
    float maximum = 1.0f;
    float minimum = 0.0f;
    int32_t state = kEffectIdle;
};

class UiGridItemZoom final : public UiTween {
public:
    explicit UiGridItemZoom(float duration, UiGridItem* cell = nullptr);
    void set_state(uint8_t s) override;
    void update(float dt) override;
    void snap_to_min();

    UiGridItem* cell;
    uint8_t state = kEffectIdle;
    float last_scale = 0.0f;
    RampHoldTween inner;
    float inner_value = 0.0f;
    float maximum = 1.0f;
    float minimum = 0.0f;

private:
    void step(float x);
};

class UiGridItemBar final : public UiTween {
public:
    enum : uint8_t { kFading = 0, kHidden = 1, kShown = 2, kShowing = 3 };
    explicit UiGridItemBar(float duration, UiGridItem* cell = nullptr);
    void set_state(uint8_t s) override;
    void update(float dt) override;
    void draw(UiContext* context, DrawList2D* list) override;

    UiSpriteDesc sprite;
    UiGridItem* cell;
    float level = 0.0f;
    uint8_t state = kHidden;
};

class UiGridItemWave final : public CountdownTween {
public:
    enum : uint8_t { kStarting = 0, kSinking = 1, kHidden = 2, kRunning = 3 };
    explicit UiGridItemWave(float duration, UiGridItem* cell = nullptr);
    void set_state(uint8_t s) override;
    void update(float dt) override;
    void draw(UiContext* context, DrawList2D* list) override;

    UiSpriteDesc sprite;
    UiGridItem* cell;
    float level = 0.0f;
    float bar_height = 0.1f;
    float amplitude = 0.3f;
    uint8_t state = kHidden;
};

extern LuaBoundClass g_ui_grid_item_fade_class;
extern LuaBoundClass g_ui_grid_item_zoom_class;
extern LuaBoundClass g_ui_grid_item_bar_class;
extern LuaBoundClass g_ui_grid_item_wave_class;
