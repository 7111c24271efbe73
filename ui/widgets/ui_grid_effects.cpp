// The cell effects' state reactions, updates and drawing.
#include "ui/widgets/ui_grid_effects.h"

#include <algorithm>
#include <cmath>

#include "ui/widgets/ui_grid_item.h"
#include "ui/widgets/ui_grid_view.h"

// Feeds the fade and zoom updates, which take the result as a step size rather than as a position
// between two end values.
float ui_effect_progress(float elapsed, float duration) {
    if (duration > 0.0f) {
        if (elapsed < 0.0f) return 0.0f;
        if (elapsed > duration) return 1.0f;
        return elapsed / duration;
    }
    // Zero or negative duration from here on. The ratio falls from 1 to 0 as elapsed climbs: at
    // duration -2, elapsed -3 gives 1, -1 gives 0.5 and 1 gives 0. The duration == 0 test also
    // keeps the last line from dividing by zero.
    if (elapsed > 0.0f) return 0.0f;
    if (elapsed < duration || duration == 0.0f) return 1.0f;
    return elapsed / duration;
}

namespace {
// Shared by the fade, zoom and bar constructors. These effects do their own timing in update, so
// the loop and easing kinds are set to match.
void init_effect(UiTween& t) {
    t.loop_kind = kTweenLoopDefault;
    t.easing_kind = kTweenOwnUpdate;
}
// Template for the bar and wave sprites; position, width and alpha are filled in on each draw.
UiSpriteDesc bar_sprite() {
    UiSpriteDesc d;
    d.atlas_index = 571;
    d.flip = 0;
    d.height = kBarHeight;
    return d;
}
}  // namespace

UiGridItemFade::UiGridItemFade(float duration, UiGridItem* c) : UiTween(0.0f, 1.0f, 0.0f, duration, kTweenOwnUpdate), cell(c) {
    init_effect(*this);
}

void UiGridItemFade::update(float dt) {
    if (state != 1 || !cell) return;
    const float p = ui_effect_progress(elapsed, duration);
    cell->alpha_factor = std::max(std::min(cell->alpha_factor - p, maximum), minimum);
    elapsed += dt;
}

UiGridItemZoom::UiGridItemZoom(float duration, UiGridItem* c)
    : UiTween(0.0f, 1.0f, 0.0f, duration, kTweenOwnUpdate), cell(c), inner(&inner_value, 1.0f, 1.05f, 0.4f, 0.4f, 0.4f, 0.4f) {
    init_effect(*this);
    inner_value = 0.0f;
}

// State 1 picks the scale limits that update and step clamp to; state 3 keeps those of the last
// state 1. Other values are ignored.
void UiGridItemZoom::set_state(uint8_t s) {
    if (s == 1) {
        state = 1;
        elapsed = 0.0f;
        maximum = 1.0f;
        minimum = 0.0f;
        if (cell && cell->contains_cursor()) {
            float h = 0.0f;
            UiGridView* g = cell->grid;
            // The height comes from the span, not from rect(), which would fold in the current
            // scale. Two rows of 70 with spacing 10 make 150, so the maximum becomes 180 / 150 =
            // 1.2.
            if (g && UiGridView::is_placed(*cell))
                h = static_cast<float>(cell->row_span) * g->cell_height + static_cast<float>(cell->row_span - 1) * g->spacing;
            // A tile of no height gives no zoom.
            maximum = h > 0.0f ? kZoomHeight / h : 1.0f;
            minimum = 1.0f;
        }
    } else if (s == 2) {
        // Rewinds the inner tween by hand, so that a cursor taken again replays it from its start.
        state = 2;
        elapsed = 0.0f;
        inner.elapsed = 0.0f;
        inner.started = 0;
        inner.done = 0;
        inner.restamp();
    } else if (s == 3) {
        state = 3;
        elapsed = 0.0f;
    }
}

// Moves the scale by x within the limits; cell must be set, which update checks. last_scale is the
// last value written, so a repeated result is not written again.
void UiGridItemZoom::step(float x) {
    const float s = std::clamp(cell->scale + x, minimum, maximum);
    if (s != last_scale) {
        last_scale = s;
        cell->scale = s;
    }
}

void UiGridItemZoom::snap_to_min() {
    if (cell) cell->scale = minimum;
}

void UiGridItemZoom::update(float dt) {
    if (!cell) return;
    const float p = ui_effect_progress(elapsed, duration);
    if (state == 1) {
        if (cell->grid_focused && cell->contains_cursor()) {
            // Tested before elapsed advances, so the step at full progress is still applied before
            // the effect goes idle.
            const bool finished = p >= 1.0f;
            const float s = std::clamp((maximum - minimum) * p + cell->scale, minimum, maximum);
            if (s != last_scale) {
                last_scale = s;
                cell->scale = s;
            }
            elapsed += dt;
            if (finished) state = kEffectIdle;
        } else {
            const bool stop = -p <= kZoomStopLevel;
            step(-p);
            elapsed += dt;
            if (stop) state = kEffectIdle;
        }
    } else if (state == 2) {
        // The inner tween writes inner_value, which is then copied to the cell when it differs
        // from the last scale written.
        inner.update(dt);
        if (inner_value != last_scale) {
            last_scale = inner_value;
            cell->scale = inner_value;
        }
    } else if (state == 3) {
        step(-p);
        elapsed += dt;
        if (p >= 1.0f) state = kEffectIdle;
    }
}

UiGridItemBar::UiGridItemBar(float duration, UiGridItem* c)
    : UiTween(0.0f, 1.0f, 0.0f, duration, kTweenOwnUpdate), sprite(bar_sprite()), cell(c) {
    init_effect(*this);
}

// Taking the cursor shows the bar at full level at once; losing it starts the fade. State 1
// changes nothing.
void UiGridItemBar::set_state(uint8_t s) {
    if (s == 2) {
        state = kShown;
        level = 1.0f;
        restamp();
    } else if (s == 3) {
        state = kFading;
    }
}

void UiGridItemBar::update(float dt) {
    if (state == kFading) {
        // The level drops by dt's share of the duration: 0.1 of 0.5 takes off 0.2. A duration of 0
        // or less hides the bar in one update.
        level = duration > 0.0f ? std::clamp(level - dt / duration, 0.0f, 1.0f) : 0.0f;
        if (level <= 0.0f) state = kHidden;
    } else if (state == kShown) {
        level = 1.0f;
    } else if (state == kShowing) {
        state = kShown;
    }
}

void UiGridItemBar::draw(UiContext* context, DrawList2D* list) {
    if (!cell) return;
    float x = 0, y = 0, w = 0, h = 0;
    cell->rect(x, y, w, h);
    // Works on a copy, so the template sprite keeps its own values. The bar's lower edge meets the
    // tile's, and level scales its opacity.
    UiSpriteDesc d;
    OptionalBlock16::copy(&d, sprite);
    d.x = x;
    d.y = y + h - sprite.height;
    d.width = w;
    d.alpha = cell->world_alpha() * level;
    context->draw_sprite_desc(list, d);
}

UiGridItemWave::UiGridItemWave(float duration, UiGridItem* c) : CountdownTween(duration), sprite(bar_sprite()), cell(c) {
    // The template's height is not used here: draw sets it from the tile's height.
    sprite.height = 0.0f;
}

void UiGridItemWave::set_state(uint8_t s) {
    if (s == 2) {
        state = kStarting;
        const float n = static_cast<float>(points.size());
        // Spreads the points evenly over the duration with no lift: four points over duration 1
        // sit at 0, 0.25, 0.5 and 0.75.
        for (size_t i = 0; i < points.size(); ++i) points[i] = {duration / n * static_cast<float>(i), 0.0f};
    } else if (s == 3) {
        state = kSinking;
    }
}

void UiGridItemWave::update(float dt) {
    const float n = static_cast<float>(points.size());
    if (state == kStarting) {
        level = 1.0f;
        restamp();
        state = kRunning;
    } else if (state == kSinking) {
        // Sinking subtracts dt itself, so its pace does not depend on the duration; the points
        // sink at the same pace as the level.
        level = std::clamp(level - dt, 0.0f, 1.0f);
        if (level <= 0.0f) state = kHidden;
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = {duration / n * static_cast<float>(i), std::clamp(points[i].y - dt, 0.0f, 1.0f)};
    } else if (state == kRunning) {
        const double span = end_time - start_time;
        const float t = span > 0.0 ? static_cast<float>((UiTween::g_clock() - start_time) / span) : 1.0f;
        // A window from l to f moves along the points, and those inside it rise as half a sine
        // wave. With duration 2, window_divisor 4 and t 0.5 it spans 0.25 to 0.75: a point at 0.5
        // gets sin(pi / 2) = 1, points outside about 0. t is not clamped, so the window moves on
        // after end_time.
        const float l = t * duration / window_divisor, f = l + duration / window_divisor;
        for (size_t i = 0; i < points.size(); ++i) {
            const float m = duration / n * static_cast<float>(i);
            float o;
            if (m < l) o = 0.0f;
            else if (m > f) o = 1.0f;
            else o = f > l ? (m - l) / (f - l) : 1.0f;
            points[i] = {m, std::clamp(std::sin(o * kWaveArc), 0.0f, 1.0f)};
        }
        level = 1.0f;
    }
}

void UiGridItemWave::draw(UiContext* context, DrawList2D* list) {
    if (points.empty() || !cell) return;
    float x = 0, y = 0, w = 0, h = 0;
    cell->rect(x, y, w, h);
    const float n = static_cast<float>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        UiSpriteDesc d;
        OptionalBlock16::copy(&d, sprite);
        d.x = x + static_cast<float>(i) * w / n;
        // A point's y lifts its bar: at h 100, bar_height 0.1, amplitude 0.3 and y 1 the top is
        // 100 - 10 - 30 = 60 below the tile's top. The horizontal place comes from the index, not
        // from the point's x.
        d.y = y + h - h * bar_height - h * points[i].y * amplitude;
        d.width = w / n;
        d.height = h * bar_height;
        d.alpha = cell->world_alpha() * level;
        context->draw_sprite_desc(list, d);
    }
}
