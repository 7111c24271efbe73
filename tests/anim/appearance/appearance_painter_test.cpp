// Painting layers on the processor: rectangles, tints down the gradient, masks, repeats, blend
// modes and the layers' order, and what a missing picture or an empty rectangle leaves out.
#include "anim/appearance/appearance_painter.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

namespace {

using Pixel = std::array<int, 4>;

// Pictures by name, made from a function of the texel.
class Pictures : public PaintSource {
public:
    template <typename F>
    void add(const char* name, int w, int h, F texel) {
        PaintImage& p = pictures_[name];
        p.resize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel v = texel(x, y);
                for (int k = 0; k < 4; ++k) p.pixels[(static_cast<size_t>(y) * w + x) * 4 + k] = static_cast<uint8_t>(v[k]);
            }
    }
    const PaintImage* picture(const char* name) override {
        ++asked;
        auto it = pictures_.find(name);
        return it == pictures_.end() ? nullptr : &it->second;
    }
    int asked = 0;

private:
    std::map<std::string, PaintImage> pictures_;
};

Pixel at(const PaintImage& p, int x, int y) {
    const uint8_t* v = p.at(x, y);
    return {v[0], v[1], v[2], v[3]};
}

// A layer of the base picture over the rectangle, white, opaque, drawn over.
PaintLayer layer(const char* base, std::array<float, 4> rect, const char* mask = nullptr) {
    const Name b(base), m(mask ? mask : "");
    CompositorLayer l{};
    l.texture = b.get();
    l.mask = mask ? m.get() : nullptr;
    for (int k = 0; k < 4; ++k) l.rect[k] = rect[k], l.tint_a[k] = 1.0f;
    l.scale = 1.0f;
    l.value_d = 1.0f;
    return PaintLayer::of(l);
}

class Painter : public ::testing::Test {
protected:
    void SetUp() override {
        pictures.add("red", 1, 1, [](int, int) { return Pixel{255, 0, 0, 255}; });
        pictures.add("grey", 1, 1, [](int, int) { return Pixel{128, 128, 128, 255}; });
        // Left column white, right column black.
        pictures.add("stripes", 2, 1, [](int x, int) { return x ? Pixel{0, 0, 0, 255} : Pixel{255, 255, 255, 255}; });
        pictures.add("half", 1, 1, [](int, int) { return Pixel{255, 255, 255, 128}; });
        canvas.resize(8, 8);
    }
    Pictures pictures;
    PaintImage canvas;
};

TEST_F(Painter, ALayerFillsItsRectangleTintedDownItsGradient) {
    PaintLayer l = layer("red", {0.25f, 0.5f, 0.5f, 0.5f});  // x 2..5, y 4..7
    for (int k = 0; k < 4; ++k) l.values.tint_a[k] = k == 0 ? 1.0f : 0.0f;
    l.values.tint_a[3] = 1.0f;
    l.values.tint_b[0] = -1.0f;  // the red fades towards the rectangle's bottom
    ASSERT_TRUE(paint_layers({l}, pictures, canvas));
    EXPECT_EQ(at(canvas, 1, 4), (Pixel{0, 0, 0, 0}));  // left of it
    EXPECT_EQ(at(canvas, 2, 3), (Pixel{0, 0, 0, 0}));  // above it
    // Rows 4 to 7 are at v = 1/8, 3/8, 5/8, 7/8 of the rectangle: red 1 - v.
    EXPECT_EQ(at(canvas, 2, 4), (Pixel{223, 0, 0, 255}));
    EXPECT_EQ(at(canvas, 5, 7), (Pixel{32, 0, 0, 255}));
}

TEST_F(Painter, MasksScalesModesAndOrder) {
    const struct {
        const char* label;
        std::vector<PaintLayer> layers;
        Pixel left, right;  // pixels (1, 0) and (6, 0)
    } cases[] = {
        {"mask covers its white column", {layer("red", {0, 0, 1, 1}, "stripes")}, {255, 0, 0, 255}, {0, 0, 0, 0}},
        {"picture across once", {layer("stripes", {0, 0, 1, 1})}, {255, 255, 255, 255}, {0, 0, 0, 255}},
        {"half-transparent over red", {layer("red", {0, 0, 1, 1}), layer("half", {0, 0, 1, 1})}, {255, 128, 128, 255},
         {255, 128, 128, 255}},
        {"grey multiplies", {layer("red", {0, 0, 1, 1}), [] { PaintLayer l = layer("grey", {0, 0, 1, 1}); l.values.value_e = 1; return l; }()},
         {128, 0, 0, 255}, {128, 0, 0, 255}},
        {"grey adds", {layer("red", {0, 0, 1, 1}), [] { PaintLayer l = layer("grey", {0, 0, 1, 1}); l.values.value_e = 2; return l; }()},
         {255, 128, 128, 255}, {255, 128, 128, 255}},
        {"order puts the red last", {[] { PaintLayer l = layer("red", {0, 0, 1, 1}); l.values.offset = 1; return l; }(), layer("grey", {0, 0, 1, 1})},
         {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"quarter opacity", {[] { PaintLayer l = layer("red", {0, 0, 1, 1}); l.values.value_d = 0.25f; return l; }()}, {64, 0, 0, 64},
         {64, 0, 0, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        canvas.resize(8, 8);
        EXPECT_TRUE(paint_layers(c.layers, pictures, canvas));
        EXPECT_EQ(at(canvas, 1, 0), c.left);
        EXPECT_EQ(at(canvas, 6, 0), c.right);
    }
    // Scale 2 repeats the stripes: white, black, white, black across the canvas's quarters.
    PaintLayer twice = layer("stripes", {0, 0, 1, 1});
    twice.values.scale = 2.0f;
    canvas.resize(8, 8);
    ASSERT_TRUE(paint_layers({twice}, pictures, canvas));
    EXPECT_EQ(at(canvas, 1, 0)[0], 255);
    EXPECT_EQ(at(canvas, 3, 0)[0], 0);
    EXPECT_EQ(at(canvas, 5, 0)[0], 255);
    EXPECT_EQ(at(canvas, 7, 0)[0], 0);
}

TEST_F(Painter, LayersWithoutAPictureOrAreaAreLeftOut) {
    const std::vector<PaintLayer> layers = {layer("absent", {0, 0, 1, 1}), layer("red", {0, 0, 1, 1}, "absent mask"),
                                            layer("red", {0.5f, 0.5f, 0, 0.5f}), layer("red", {2, 2, 1, 1}),
                                            layer("grey", {0, 0, 0.25f, 0.25f})};
    EXPECT_FALSE(paint_layers(layers, pictures, canvas));
    EXPECT_EQ(at(canvas, 0, 0), (Pixel{128, 128, 128, 255}));  // only the last layer painted
    EXPECT_EQ(at(canvas, 4, 4), (Pixel{0, 0, 0, 0}));
    // A named layer draws its picture as it stands.
    const Name red("red");
    const float rect[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(paint_layers({PaintLayer::named_picture(red.get(), rect)}, pictures, canvas));
    EXPECT_EQ(at(canvas, 4, 4), (Pixel{255, 0, 0, 255}));
    PaintImage empty;
    EXPECT_FALSE(paint_layers({layer("red", {0, 0, 1, 1})}, pictures, empty));
}

}  // namespace
