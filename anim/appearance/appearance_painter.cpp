/*
 * Composites a list of layers into an 8-bit RGBA image on the processor. paint_layers sorts
 * pointers to the layers by order value and gives them one by one to paint_one, which asks the
 * PaintSource for the base and mask pictures, turns the fractional rectangle into pixel bounds and
 * blends pixel by pixel. Each layer blends with what the earlier ones left, so the order decides
 * the result. A layer that cannot be painted leaves the target as it was and turns the final
 * result false.
 */
#include "anim/appearance/appearance_painter.h"

#include <algorithm>
#include <cmath>

#include "script/binding/saturating_cast.h"

void PaintImage::resize(int32_t w, int32_t h) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    pixels.assign(static_cast<size_t>(width) * height * 4, 0);
}

PaintLayer PaintLayer::of(const CompositorLayer& layer) {
    PaintLayer p;
    p.values = layer;
    p.texture = Name::share(layer.texture);
    p.mask = Name::share(layer.mask);
    // The copied values still carry the caller's raw handles; they are pointed at the names held
    // here, so that they last as long as this layer.
    p.values.texture = p.texture.get();
    p.values.mask = p.mask.get();
    return p;
}

PaintLayer PaintLayer::named_picture(NameHandle* name, const float rect[4]) {
    PaintLayer p;
    p.texture = Name::share(name);
    p.values.texture = p.texture.get();
    for (int k = 0; k < 4; ++k) p.values.rect[k] = rect[k];
    // Fields not set here stay zero: tint_b gives no gradient and value_e rounds to kPaintOver, so
    // the picture keeps its own colours at full opacity.
    p.values.scale = 1.0f;
    p.values.value_d = 1.0f;
    for (float& c : p.values.tint_a) c = 1.0f;
    p.named = true;
    return p;
}

namespace {

// A layer's numbers come from scripts: NaN counts as 0 here, as in every conversion below.
float clamp01(float v) { return clamp_number(v, 0.0f, 1.0f); }
uint8_t to_byte(float v) { return static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f); }

// The picture's texel at (u, v) in [0, 1) after repeating, nearest neighbour (a coordinate that
// is no number, or infinite, takes the first texel).
const uint8_t* sample(const PaintImage& p, float u, float v) {
    u -= std::floor(u);
    v -= std::floor(v);
    if (!(u >= 0.0f)) u = 0.0f;
    if (!(v >= 0.0f)) v = 0.0f;
    // Wrapping turns 1.25 into 0.25 and -0.25 into 0.75, but a tiny negative u can round up to
    // exactly 1; the min keeps that on the last texel.
    const int32_t x = std::min(static_cast<int32_t>(u * static_cast<float>(p.width)), p.width - 1);
    const int32_t y = std::min(static_cast<int32_t>(v * static_cast<float>(p.height)), p.height - 1);
    return p.at(x, y);
}

bool paint_one(const PaintLayer& layer, PaintSource& source, PaintImage& out) {
    const CompositorLayer& l = layer.values;
    const PaintImage* base = layer.texture.length() ? source.picture(layer.texture.c_str()) : nullptr;
    if (!base || base->width <= 0 || base->height <= 0) return false;
    const PaintImage* mask = nullptr;
    if (!layer.named && layer.mask.length()) {
        mask = source.picture(layer.mask.c_str());
        if (!mask || mask->width <= 0 || mask->height <= 0) return false;
    }
    // Rounds to whole pixels and clamps to the target, so the loops index only existing pixels:
    // 0.25 to 0.5 of 10 pixels covers pixels 3 and 4.
    const auto edge = [](float f, int32_t size) {
        return static_cast<int32_t>(clamp_number(std::round(f * static_cast<float>(size)), 0.0f, static_cast<float>(size)));
    };
    const int32_t x0 = edge(l.rect[0], out.width), x1 = edge(l.rect[0] + l.rect[2], out.width);
    const int32_t y0 = edge(l.rect[1], out.height), y1 = edge(l.rect[1] + l.rect[3], out.height);
    // Unclamped, so a rectangle partly outside the target is cropped, not squeezed: x -0.5 and
    // width 1 on 100 pixels paints 0 to 49, starting at u 0.505.
    const float span_x = l.rect[2] * static_cast<float>(out.width), span_y = l.rect[3] * static_cast<float>(out.height);
    if (x1 <= x0 || y1 <= y0 || !(span_x > 0.0f) || !(span_y > 0.0f)) return false;
    const float scale = l.scale > 0.0f ? l.scale : 1.0f;
    const float opacity = clamp01(l.value_d);
    const int32_t mode = saturating_cast<int32_t>(std::round(l.value_e));  // NaN: 0, over
    for (int32_t y = y0; y < y1; ++y) {
        // Texel centres: the local coordinates of the pixel's middle within the rectangle.
        const float v = (static_cast<float>(y) + 0.5f - l.rect[1] * static_cast<float>(out.height)) / span_y;
        float tint[4];
        // tint_b is the amount added by the bottom edge, not the end colour: 1 with -0.5 gives
        // 0.75 halfway down.
        for (int k = 0; k < 4; ++k) tint[k] = clamp01(l.tint_a[k] + l.tint_b[k] * v);
        for (int32_t x = x0; x < x1; ++x) {
            const float u = (static_cast<float>(x) + 0.5f - l.rect[0] * static_cast<float>(out.width)) / span_x;
            const uint8_t* t = sample(*base, u * scale, v * scale);
            float cover = static_cast<float>(t[3]) / 255.0f * tint[3] * opacity;
            // The mask is read without the scale, so it spans the rectangle once however often the
            // picture repeats.
            if (mask) cover *= static_cast<float>(sample(*mask, u, v)[0]) / 255.0f;
            uint8_t* d = &out.pixels[(static_cast<size_t>(y) * out.width + x) * 4];
            for (int k = 0; k < 3; ++k) {
                const float c = static_cast<float>(t[k]) / 255.0f * tint[k];
                const float dst = static_cast<float>(d[k]) / 255.0f;
                float r;
                switch (mode) {
                case kPaintMultiply: r = dst * (1.0f - cover + c * cover); break;
                case kPaintAdd: r = dst + c * cover; break;
                default: r = c * cover + dst * (1.0f - cover); break;
                }
                d[k] = to_byte(r);
            }
            const float a = static_cast<float>(d[3]) / 255.0f;
            d[3] = to_byte(cover + a * (1.0f - cover));
        }
    }
    return true;
}

}  // namespace

bool paint_layers(const std::vector<PaintLayer>& layers, PaintSource& source, PaintImage& out) {
    if (out.width <= 0 || out.height <= 0) return layers.empty();
    std::vector<const PaintLayer*> order;
    order.reserve(layers.size());
    for (const PaintLayer& l : layers) order.push_back(&l);
    // The order value (kind 0 layers; a named layer counts as 0), equal values in list order.
    std::stable_sort(order.begin(), order.end(), [](const PaintLayer* a, const PaintLayer* b) {
        return (a->named ? 0.0f : a->values.offset) < (b->named ? 0.0f : b->values.offset);
    });
    bool all = true;
    // paint_one stands left of && so that a layer left out does not stop the later ones from being
    // painted.
    for (const PaintLayer* l : order) all = paint_one(*l, source, out) && all;
    return all;
}
