#pragma once
// Painting an appearance's layers into a picture on the processor: what the engine's compositor
// does for a composite texture and its texture jobs do for a requested texture. Each layer draws
// a picture (its base, or the picture a named layer names) into its rectangle of the target,
// tinted from its start tint down its gradient, covered by its mask's red channel and its
// opacity, and blended by its mode; layers go in their order value, equal values in list order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/binding/name_handle.h"

// One painted layer (kind 0 of the layer lists).
struct CompositorLayer {
    NameHandle* texture;  // N2
    NameHandle* mask;     // N1
    float blend;          // G
    float offset;         // H: the layer's order
    float tint_a[4];      // V2
    float tint_b[4];      // V3
    float rect[4];        // V1
    float scale;          // J times the layer scale
    float value_e;        // E: the blend mode
    float value_d;        // D: the opacity
};

// 8-bit RGBA pixels, rows top to bottom.
struct PaintImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    void resize(int32_t w, int32_t h);  // transparent black
    const uint8_t* at(int32_t x, int32_t y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Where the painter takes the pictures layers name; null for a name it has no picture of (the
// source reports that), which leaves the layer out.
class PaintSource {
public:
    virtual ~PaintSource() = default;
    virtual const PaintImage* picture(const char* name) = 0;
};

// Blend modes of a layer (its mode value rounded; any other value paints as kPaintOver).
enum PaintMode : int32_t { kPaintOver = 0, kPaintMultiply = 1, kPaintAdd = 2 };

// One layer to paint, holding its names. Kind 0 layers carry all fields; a named layer (kind 1)
// only its picture and rectangle, drawn as it is.
struct PaintLayer {
    CompositorLayer values{};  // the names in it are those held below
    Name texture;
    Name mask;
    bool named = false;

    static PaintLayer of(const CompositorLayer& layer);
    static PaintLayer named_picture(NameHandle* name, const float rect[4]);
};

// Paints the layers in order over `out` (its size and its current pixels kept). The rectangle is
// (x, y, width, height) in fractions of the target, from its top left corner; pictures are read
// across it with the layer's scale (1: once; 2: twice, repeated). True when every layer was
// painted (a layer whose picture or mask is missing, or whose rectangle is empty, is left out).
bool paint_layers(const std::vector<PaintLayer>& layers, PaintSource& source, PaintImage& out);
