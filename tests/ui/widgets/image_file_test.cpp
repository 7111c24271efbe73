// The picture node: JPEG files become textures named by their path, frames take the texture's
// size once it is ready, frames draw in order or reversed, and a press must begin on the image.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/render/named_texture_desc.h"
#include "script/binding/named_resource_service.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_arc_image.h"
#include "ui/widgets/ui_image_file.h"
#include "ui/widgets/ui_item_list.h"

namespace {

// Runs picture nodes against two in-memory textures, so that a test decides when a named texture
// is ready and can count the uses still held. The fixture puts the fake service in the environment
// before a node is built. Loads by name then share `named`, while decoded files end up in `made`.
// The usual path is to load, set `loaded`, call update so that sizes are taken from the texture,
// then draw and read the boxes back from the node's draw list. Script tests drive the same nodes
// through Lua.
class FakeTexture final : public NamedResourceHandle {
public:
    bool is_loaded() const override { return loaded; }
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
    bool loaded = false;
    int32_t w = 0, h = 0;
    uint32_t bytes = 0;
    uint8_t first_pixel[4] = {};
};

// Textures ready on command: named ones are 200 x 100 and wait for `loaded`; made ones are ready.
class FakeTextures final : public NamedResourceService {
public:
    // Hands out the one `named` texture whatever name is asked for, so a second load renames it
    // and all holders share one count. `loaded` is left alone: readiness stays the test's choice.
    NamedResourceHandle* acquire(const char* name) override {
        named.name = name;
        named.owner = this;
        named.w = 200;
        named.h = 100;
        ++named.references;
        return &named;
    }
    // Only counts down. Both textures are members of the service, so nothing is freed at zero and
    // a test can still read the count afterwards.
    void release(NamedResourceHandle* h) override { --h->references; }
    NamedResourceHandle* create_texture(const NamedTextureDesc& d) override {
        made.name = d.name->c_str();
        made.owner = this;
        made.w = d.width;
        made.h = d.height;
        made.bytes = d.initial_data.length;
        // Keeps just the first pixel, so the data must hold at least four bytes. The bytes are
        // copied here because the test looks at them after the load has returned.
        std::memcpy(made.first_pixel, d.initial_data.data, 4);
        made.loaded = true;
        ++made.references;
        return &made;
    }
    FakeTexture named, made;
};

// Writes the bytes to the temp directory, replacing a file of the same name, and returns the full
// path. The caller removes the file.
std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// A w x h JPEG of one flat colour.
std::vector<uint8_t> flat_jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
    std::vector<uint8_t> out;
    // The encoder may deliver its output in several pieces, so the callback appends to the vector
    // instead of assigning it.
    stbi_write_jpg_to_func(
        [](void* c, void* d, int n) {
            auto* v = static_cast<std::vector<uint8_t>*>(c);
            v->insert(v->end(), static_cast<uint8_t*>(d), static_cast<uint8_t*>(d) + n);
        },
        &out, w, h, 4, rgba.data(), 95);
    return out;
}

class ImageFileTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
    }
    // Draws the node alone, without a parent or a root, with a fresh scissor stack each time. The
    // result is read from the node's own draw list.
    void draw(UiNode& node) {
        ScissorStack scissor;
        node.draw_content(&context_, &scissor, nullptr);
    }
    static std::array<float, 4> box(const UiNode& n, int32_t i) {
        const ElementBox b = element_box(*n.draw_list, i);
        return {b.x0, b.y0, b.x1, b.y1};
    }
    // The u at the element's left edge and at its right edge.
    static std::array<float, 2> u_span(const UiNode& n, int32_t i) {
        // Finds the edges by exact comparison with the box taken from the same element. An edge
        // that no vertex matches keeps -1, which no expected span contains. A mirrored image gives
        // a left value greater than the right one.
        const DrawElement2D& e = n.draw_list->element(i);
        const ElementBox b = element_box(*n.draw_list, i);
        std::array<float, 2> out{-1, -1};
        for (int32_t k = 0; k < e.vertex_count; ++k) {
            if (e.vertices[k].x == b.x0) out[0] = e.vertices[k].u;
            if (e.vertices[k].x == b.x1) out[1] = e.vertices[k].u;
        }
        return out;
    }
    FakeTextures textures_;
};

TEST_F(ImageFileTest, JpegFileBecomesATextureNamedByItsPath) {
    const std::string path = write_file("i96_flat.jpg", flat_jpeg(24, 16, 250, 10, 10));
    UiImageFile m(&env_);
    m.set_layout(0, 5, 0, 6, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(m.width(), 0.0f) << "no texture: no size";
    ASSERT_TRUE(m.load_file(path.c_str()));
    EXPECT_EQ(textures_.made.name, path);
    EXPECT_EQ(textures_.made.w, 24);
    EXPECT_EQ(textures_.made.h, 16);
    EXPECT_EQ(textures_.made.bytes, 24u * 16u * 4u);
    // JPEG is lossy, so the colour channels are compared with margins. Alpha is not stored in the
    // file and must come out as exactly 255.
    EXPECT_GT(textures_.made.first_pixel[0], 230);
    EXPECT_LT(textures_.made.first_pixel[1], 30);
    EXPECT_EQ(textures_.made.first_pixel[3], 255);
    EXPECT_FLOAT_EQ(m.width(), 24.0f);
    draw(m);
    ASSERT_EQ(m.draw_list->element_count(), 1);
    // The layout gives only the position 5, 6; the size is the texture's, so the far corner is 5 +
    // 24 = 29 and 6 + 16 = 22.
    EXPECT_EQ(box(m, 0), (std::array<float, 4>{5, 6, 29, 22}));

    // A missing file and one that is not a JPEG keep the texture.
    const std::string junk = write_file("i96_junk.jpg", {0xFF, 0xD8, 1, 2, 3});
    for (const std::string& p : {std::string("/nonexistent/i96.jpg"), junk}) {
        // True here means that a picture is still held, not that this file was read: the same
        // missing path returns false below on a node that has no image.
        EXPECT_TRUE(m.load_file(p.c_str())) << p;
        EXPECT_EQ(m.image, &textures_.made);
    }
    m.dispose();
    // One dispose brings the count to zero, which also shows that the two failed loads took no
    // further use.
    EXPECT_EQ(textures_.made.references, 0);
    UiImageFile empty(&env_);
    EXPECT_FALSE(empty.load_file("/nonexistent/i96.jpg"));
    empty.dispose();
    std::filesystem::remove(path);
    std::filesystem::remove(junk);
}

TEST_F(ImageFileTest, FramesSizesOrderAndFit) {
    UiImageFile m(&env_);
    m.set_layout(0, 10, 0, 0, 0, 0, 0, 0);
    m.load("sheet");
    // A width of -1 asks for the texture's width, which is filled in by the first update after the
    // texture is ready.
    m.add_frame(-1, 40, 0, 0.0f, 0.0f, 0.5f, 1.0f);
    m.add_frame(30, 40, 0, 0.5f, 0.0f, 1.0f, 1.0f);
    m.add_frame_width(7);
    m.add_frame(20, 40, 0, 0.25f, 0.0f, 0.75f, 1.0f);
    m.update(0.0f);
    EXPECT_FLOAT_EQ(m.frames[0].width, -1.0f) << "not before the texture is ready";
    draw(m);
    EXPECT_EQ(m.draw_list->element_count(), 0) << "nothing until the texture is ready";
    textures_.named.loaded = true;
    m.update(0.0f);
    EXPECT_FLOAT_EQ(m.frames[0].width, 200.0f);

    struct Range {
        int32_t first, last;
        float width;
    };
    // Indices are 0-based and inclusive, and the spacer counts: 0 to 3 is 200 + 30 + 7 + 20 = 257.
    // Ends outside the list are clamped, so 2 to 99 is 7 + 20 = 27 and -5 to 1 is 200 + 30 = 230.
    // A range whose first lies after its last is 0.
    for (const Range r : {Range{0, 0, 200}, Range{1, 0, 0}, Range{0, 3, 257}, Range{2, 99, 27}, Range{-5, 1, 230}})
        EXPECT_FLOAT_EQ(m.frames_width(r.first, r.last), r.width) << r.first << ".." << r.last;

    draw(m);
    ASSERT_EQ(m.draw_list->element_count(), 3) << "the spacer is not drawn";
    EXPECT_EQ(box(m, 0), (std::array<float, 4>{10, 0, 210, 40}));
    // Element 2 is frame 3, since the spacer adds no element but still moves the row on: 10 + 200
    // + 30 + 7 = 247.
    EXPECT_EQ(box(m, 2), (std::array<float, 4>{247, 0, 267, 40})) << "after the 7 px spacer";
    m.reverse = 1;
    // `reverse` is a plain field, so the rebuild has to be asked for before the next draw.
    m.invalidate();
    draw(m);
    EXPECT_EQ(box(m, 0), (std::array<float, 4>{10, 0, 30, 40})) << "the last frame leftmost";
    EXPECT_EQ(u_span(m, 0), (std::array<float, 2>{0.75f, 0.25f})) << "mirrored";
    // Reversed, the row runs 10 to 30, spacer to 37, 30-wide frame to 67, then the 200-wide frame
    // to 267.
    EXPECT_EQ(box(m, 2), (std::array<float, 4>{67, 0, 267, 40})) << "the first rightmost";

    // Whole texture fitted into a 100 x 100 box: half size, centred, never scaled up.
    m.clear_frames();
    m.reverse = 0;
    m.fit = 1;
    m.set_layout(0, 0, 0, 0, 0, 100, 0, 100);
    draw(m);
    ASSERT_EQ(m.draw_list->element_count(), 1);
    // The scale is the smaller of 100 / 200 and 100 / 100, so the picture is 100 x 50 and (100 -
    // 50) / 2 = 25 is left above and below.
    EXPECT_EQ(box(m, 0), (std::array<float, 4>{0, 25, 100, 75}));
    m.dispose();
}

TEST_F(ImageFileTest, ScriptCreateWaitsForTheTextureSize) {
    run("root = UiSprite(env); root:set_layout(0, 0, 0, 0, 0, 400, 0, 200) "
        "m = UiImageFile.create(env, 'sheet', {50, 25, 100, 50}, root, 0.5, 0.5, true)");
    auto* m = object<UiImageFile>("m", g_ui_image_file_class);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->frames.empty()) << "no UVs while the size is unknown";
    EXPECT_TRUE(truth("m.image_name == 'sheet' and not m:is_ready()"));
    textures_.named.loaded = true;
    m->update(0.0f);
    ASSERT_EQ(m->frames.size(), 1u);
    const ImageFrame& f = m->frames[0];
    // The rectangle is x, y, width, height in texels: u runs from 50 / 200 = 0.25 to 150 / 200 =
    // 0.75 and v from 25 / 100 to 75 / 100. The final `true` swaps both pairs.
    EXPECT_EQ((std::array<float, 4>{f.u_left, f.v_top, f.u_right, f.v_bottom}),
              (std::array<float, 4>{0.75f, 0.75f, 0.25f, 0.25f}))
        << "mirrored corners over 200 x 100";
    EXPECT_FLOAT_EQ(f.width, 200.0f) << "half the parent";
    run("m:add_frame(3, 4, 0, 0, 0, 1, 1); m:add_frame_width(5)");
    // Script indices are 1-based: frame 1 is the created one, 2 is 3 wide and 3 is the 5 px
    // spacer, so 2 to 3 gives 8.
    EXPECT_TRUE(truth("m:frames_width(1, 1) == 200 and m:frames_width(2, 3) == 8 and m:frames_width(3, 1) == 0"));
    EXPECT_NE(run_error("UiImageFile.create(env, 'x', {1, 2, 'a', 4}, root, 1, 1)").find("rectangle"), std::string::npos);
    EXPECT_NE(run_error("m:add_frame(1)").find("number"), std::string::npos);
    run("m.fit = true; m.colour = Colour32(); m:release(); assert(m.image_name == nil); root:dispose(); m = nil; root = nil");
}

TEST_F(ImageFileTest, ImageHandlesPassBetweenPictures) {
    run("a = UiImageFile(env); a:load('sheet'); b = UiImageFile(env); h = a:get_image(); b:set_image(h)");
    // The three uses are a's load, the value `h` from get_image and b's set_image.
    EXPECT_EQ(textures_.named.references, 3) << "each picture and the script value hold one use";
    EXPECT_TRUE(truth("h.name == 'sheet' and b.image_name == 'sheet' and UiImageFile(env):get_image() == nil"));
    run("a:release(); b:set_image(nil)");
    EXPECT_EQ(textures_.named.references, 1) << "the value outlives both pictures' uses";
    EXPECT_TRUE(truth("h.name == 'sheet'"));
    EXPECT_NE(run_error("b:set_image(5)").find("UiTexture"), std::string::npos);
    // The use held by `h` is given back only when Lua finalizes the value, so a collection must
    // run before the count is read.
    run("a = nil; b = nil; h = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(textures_.named.references, 0);
}

TEST_F(ImageFileTest, PicturesAndFramesTurn) {
    UiImageFile m(&env_);
    m.load("sheet");
    textures_.named.loaded = true;
    m.rotation = 90.0f;
    draw(m);
    ASSERT_EQ(m.draw_list->element_count(), 1);
    // 200 x 100 turned a quarter about its centre.
    std::array<float, 4> b = box(m, 0);
    // The centre stays at 100, 50 while the half sizes 100 and 50 change places: x runs 100 ± 50
    // and y 50 ± 100. The tolerance absorbs rounding in the rotation.
    EXPECT_NEAR(b[0], 50.0f, 1e-3);
    EXPECT_NEAR(b[1], -50.0f, 1e-3);
    EXPECT_NEAR(b[2], 150.0f, 1e-3);
    EXPECT_NEAR(b[3], 150.0f, 1e-3);
    // A frame's own rotation adds to the node's: -90 + 90 leaves it upright.
    m.rotation = -90.0f;
    m.add_frame(100, 50, 90, 0, 0, 1, 1);
    draw(m);
    ASSERT_EQ(m.draw_list->element_count(), 1);
    b = box(m, 0);
    EXPECT_NEAR(b[0], 0.0f, 1e-3);
    EXPECT_NEAR(b[1], 0.0f, 1e-3);
    EXPECT_NEAR(b[2], 100.0f, 1e-3);
    EXPECT_NEAR(b[3], 50.0f, 1e-3);
    m.dispose();
}

TEST_F(ImageFileTest, APressMustBeginOnTheImage) {
    textures_.named.loaded = true;
    // `ev` keeps y at 50, inside the 200 x 100 image, so x alone decides whether the pointer is on
    // it. The node remembers the press between calls, so the checks below depend on their order.
    run("m = UiImageFile(env); m:load('sheet'); m:set_layout(0, 0, 0, 0, 0, 0, 0, 0); m:update(0) "
        "function ev(x, down, just) return m:pointer(x, 50, down, just, false, 0, false) end");
    run("m.input_mode = 0");
    EXPECT_TRUE(truth("ev(300, true, true) == nil")) << "pressed outside";
    EXPECT_TRUE(truth("ev(100, true, false) == nil")) << "moved onto the image: not reported";
    EXPECT_TRUE(truth("ev(100, false, false) == nil"));
    // The reported x is a fraction of the width: 50 / 200 = 0.25, and 150 / 200 = 0.75 for the
    // held pointer.
    EXPECT_TRUE(truth("math.abs(ev(50, true, true).x - 0.25) < 1e-6")) << "a press on it";
    EXPECT_TRUE(truth("math.abs(ev(150, true, false).x - 0.75) < 1e-6")) << "held";
    EXPECT_TRUE(truth("ev(150, false, false) == nil")) << "released";
    EXPECT_TRUE(truth("ev(150, true, false) == nil")) << "down again without a new press";
    run("m:dispose(); m = nil");
}

// ---- arc image

TEST_F(ImageFileTest, ArcImageBendsFramesOnceReady) {
    UiArcImage m(&env_);
    m.set_layout(0, 10, 0, 20, 0, 0, 0, 0);
    m.load("gauge");
    m.add_frame(-1, -1, 0, 0, 0, 0.5f, 1);
    m.add_frame_width(7);
    m.add_frame(30, 40, 0, 0.5f, 0, 1, 1);
    m.set_arc(-90, 90);
    draw(m);
    EXPECT_EQ(m.draw_list->element_count(), 0) << "nothing until the texture is ready";
    textures_.named.loaded = true;
    m.update(0);
    EXPECT_EQ(m.frames[0].width, 200.0f) << "a negative size takes the texture's";
    // The draw made before the texture was ready left an empty list, so a rebuild is requested
    // once the size is known.
    m.invalidate();
    draw(m);
    ASSERT_EQ(m.draw_list->element_count(), 2) << "the spacer is not drawn";
    // These are copies, so they keep the places of this first drawing for the comparisons made
    // after the list is rebuilt.
    const ElementBox first = element_box(*m.draw_list, 0), second = element_box(*m.draw_list, 1);
    EXPECT_GT(first.x1 - first.x0, 0.0f);
    EXPECT_LT(first.x0, second.x0) << "the frames follow each other";

    m.set_arc(0, 45);
    draw(m);
    // No invalidate was called after the new angles, so the draw must show the old boxes.
    EXPECT_FLOAT_EQ(element_box(*m.draw_list, 0).x0, first.x0) << "set_arc waits for a rebuild";

    // Reversed: the last frame first, mirrored.
    m.reverse = 1;
    m.set_arc(-90, 90);
    m.invalidate();
    draw(m);
    ASSERT_EQ(m.draw_list->element_count(), 2);
    // The 30 x 40 frame stood at running x 10 + 200 + 7; it now starts the row at 10, its box
    // keeping the same offset from its running x.
    const float offset = second.x0 - 217.0f;
    // The bend shifts this frame's left edge by an amount that does not depend on where the frame
    // stands in the row, so the offset measured at 217 applies again at 10.
    EXPECT_FLOAT_EQ(element_box(*m.draw_list, 0).x0, 10.0f + offset) << "the 30-wide frame now starts the row";
    run("a = UiArcImage(env); a:set_arc(1, 2); a:load('gauge')");
    auto* a = object<UiArcImage>("a", g_ui_arc_image_class);
    ASSERT_NE(a, nullptr);
    // The angles set before the load are kept as given, in the order start, end.
    EXPECT_EQ((std::array<float, 2>{a->arc_start, a->arc_end}), (std::array<float, 2>{1, 2}));
    run("a:dispose(); a = nil");
}

}  // namespace
