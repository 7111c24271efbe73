// The FieldGrid script class, grid files through the file service, and drawing into pixels.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/types/fieldgrid/field_grid.h"
#include "platform/services/service_registry.h"
#include "render/pixel_texture_script.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/script_fixture.h"
#include "vector/value_pair.h"

// Drives grids from Lua and reads the results back as cell bytes and pixels. Each scripted test
// keeps its objects in Lua globals, which persist from one run call to the next, so a statement
// depends on those before it. Grid files go through a registry entry that points at an in-memory
// file system, where a test can inspect or plant bytes. The last two tests skip Lua and call the
// pixel routines on plain buffers, which shows exact bytes without a texture.
extern LuaBoundClass g_field_grid_class;
extern LuaBoundClass g_field_grid_pair_class;

namespace {

class FieldGridScript : public ScriptFixture {
protected:
    ServiceRegistry services;
    MemoryFileSystem fs;
    void SetUp() override {
        ScriptFixture::SetUp();
        // The pointer is converted to the interface type before it is stored, so the entry holds
        // the address of the FileSystemService part, which need not equal the address of the whole
        // MemoryFileSystem.
        services.set("fsys", static_cast<FileSystemService*>(&fs));
        LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services);
        lua_setglobal(L, "services");
    }
};

TEST_F(FieldGridScript, CreatePaintSampleAndPyramid) {
    run("g = FieldGrid(64, 32, 2)");
    // 3360 is 2048 base cells, two pyramid layers of 512 + 128 bytes each, and 32 bytes that are
    // not cells.
    EXPECT_EQ(number("g:instance_size()"), 3360);
    EXPECT_EQ(number("g:cell(0, 0)"), 127);
    EXPECT_EQ(number("g:cell(63, 31)"), 127);
    // set_cell takes a position measured from the grid's centre, while cell takes a column and row
    // counted from the corner: (0, 0) here is column 32, row 16.
    run("g:set_cell(0, 0, 1.0)");
    EXPECT_EQ(number("g:cell(32, 16)"), 255);
    EXPECT_NEAR(number("g:sample(Float2ValueA(0, 0))"), 1.0, 1e-6);
    run("g:fill(10) g:paint_disc(Float2ValueA(0, 0), 1, 4)");
    EXPECT_EQ(number("g:cell(32, 16)"), 255);
    EXPECT_EQ(number("g:cell(40, 16)"), 10);
    // The second half turn undoes the first, and the ramp runs last because it overwrites the base
    // cells, so the check below sees ramp values alone.
    run("g:build_pyramid() g:rotate_half_turn() g:rotate_half_turn() g:dump() g:touch() g:fill_ramp(true)");
    EXPECT_EQ(number("g:cell(0, 0)"), 15);  // trunc(2/32 x 255)
    EXPECT_NE(run_error("g:sample(3)").find("Float2ValueA"), std::string::npos);
    EXPECT_NE(run_error("g:fill('x')").find("number"), std::string::npos);
}

TEST_F(FieldGridScript, ConstructorRefusesBadSizes) {
    for (const char* bad : {"FieldGrid(0, 8, 0)", "FieldGrid(16, -1, 0)", "FieldGrid(16, 8, 4)",
                            "FieldGrid(16, 8, -1)", "FieldGrid(100000, 100000, 0)", "FieldGrid(1.5, 8, 0)"})
        EXPECT_FALSE(run_error(std::string("return ") + bad).empty()) << bad;
    // Three levels are the most that 8 rows allow: they halve to 4, 2 and 1, and a fourth level
    // would have no row.
    run("g = FieldGrid(16, 8, 3)");
    EXPECT_EQ(number("g.levels"), 3);
}

TEST_F(FieldGridScript, SaveAndLoadGridFiles) {
    run("g = FieldGrid(16, 8, 1) g:clear() g:set_cell(-8, -4, 0.5)");
    EXPECT_TRUE(truth("g:save(services, 'side1.grid')"));
    const std::vector<uint8_t>& file = fs.files.at("fieldgrids/side1.grid");
    // The file holds just the 16 x 8 base cells, not the pyramid. Each byte is 255 minus the cell:
    // 0.5 is kept as 127 and written as 128, and a cleared cell is written as 255.
    ASSERT_EQ(file.size(), 128u);
    EXPECT_EQ(file[0], 255 - 127);
    EXPECT_EQ(file[1], 255);
    run("h = FieldGrid(16, 8, 1)");
    EXPECT_TRUE(truth("h:load(services, 'side1.grid')"));
    EXPECT_EQ(number("h:cell(0, 0)"), 127);
    EXPECT_EQ(number("h:cell(5, 5)"), 0);
    // Refused names, missing files and short files leave the grid as it was.
    for (const char* name : {"/etc/passwd", "../up.grid", "a/../../b", "", "c:x"})
        EXPECT_FALSE(truth(std::string("h:save(services, '") + name + "') or h:load(services, '" + name + "')")) << name;
    EXPECT_FALSE(truth("h:load(services, 'missing.grid')"));
    // The count is still one, so the refused saves created no file under another name.
    EXPECT_EQ(fs.files.size(), 1u);
    // This file is 28 bytes short of the 128 needed. Its zeros would load as 255, so the 127 read
    // afterwards shows that cell (0, 0) was not overwritten.
    fs.files["fieldgrids/short.grid"] = std::vector<uint8_t>(100, 0);
    EXPECT_FALSE(truth("h:load(services, 'short.grid')"));
    EXPECT_EQ(number("h:cell(0, 0)"), 127);
    ServiceRegistry empty;
    // Rounding the address up to a multiple of 16 can move it by 15 bytes, hence the 16 extra. The
    // grid lives inside raw and is valid only as long as that buffer.
    std::unique_ptr<uint8_t[]> raw(new uint8_t[FieldGrid::record_size(16, 8, 0) + 16]);
    FieldGrid* g = FieldGrid::init(reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) & ~uintptr_t{15}), 16, 8, 0);
    EXPECT_FALSE(field_grid::load(*g, &empty, "side1.grid"));
    EXPECT_FALSE(field_grid::save(*g, nullptr, "side1.grid"));
}

TEST_F(FieldGridScript, DrawLevelsIntoTexturesAndColourThem) {
    run("g = FieldGrid(64, 32, 2) g:fill(200) g:set_cell(-32, -16, 1.0) t = PixelTexture(64, 40)");
    // The texture is 8 rows taller than the grid, so this pixel gets no cell. Seeding it with
    // nines makes the clearing visible later.
    run("t:set_pixel(0, 0, 9, 9, 9, 9)");
    run("g:draw(t, 1.0, true)");
    // Row 0 of the grid is the texture's bottom row; every drawn pixel is opaque grey.
    EXPECT_TRUE(truth("select(1, t:pixel(0, 39)) == 255 and select(3, t:pixel(0, 39)) == 255"));
    // select returns everything from the given position on, but the comparison keeps just the
    // first of those values, so 2 picks green and 4 picks alpha.
    EXPECT_TRUE(truth("select(2, t:pixel(1, 39)) == 200 and select(4, t:pixel(1, 39)) == 255"));
    EXPECT_EQ(number("t:pixel(0, 38)"), 200);
    EXPECT_TRUE(truth("select(4, t:pixel(0, 0)) == 0"));  // cleared, above the grid
    EXPECT_TRUE(truth("t.changed"));                      // no device runs: the upload waits

    // Level 2 draws each of its cells as a 4 x 4 block: the max layer holds the one bright cell.
    run("g:fill(0) g:set_cell(-32 + 5, -16 + 1, 1.0) g:build_pyramid() g:draw_level(t, 2, false, 1.0, true)");
    // Base cell (5, 1) belongs to level-2 cell (1, 0), since 5 / 4 = 1 and 1 / 4 = 0. That fills
    // columns 4 to 7 and texture rows 36 to 39; row 35 and the neighbouring columns check the
    // block's edges.
    for (int y = 35; y < 40; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(number("t:pixel(" + std::to_string(x) + ", " + std::to_string(y) + ")"),
                      x >= 4 && x < 8 && y >= 36 ? 255 : 0)
                << x << "," << y;
    run("g:draw_level(t, 2, true, 1.0, true)");
    EXPECT_EQ(number("t:pixel(5, 38)"), 0);  // the min layer of that block is dark

    // The heat map: a white pixel (s = 0) becomes (255, 0, 0, 255).
    run("g:fill(255) g:draw(t, 1.0, true) colour_map(t)");
    EXPECT_TRUE(truth("select('#', t:pixel(3, 39)) == 4"));
    run("a, b, c, d = t:pixel(3, 39)");
    EXPECT_TRUE(truth("a == 255 and b == 0 and c == 0 and d == 255"));

    // A texture already in a change is left alone.
    run("return t", 1);
    PixelTexture* tex = pixel_texture_arg(L, -1);
    // Popping the value leaves tex valid, because the global t still refers to the texture.
    lua_pop(L, 1);
    ASSERT_TRUE(tex->begin_update());
    run("g:fill(0) g:draw(t, 1.0, true) colour_map(t)");
    // Red is still 255 from the earlier heat map. Had the draw gone through, the zero cells would
    // have mapped to red 0.
    EXPECT_EQ(number("t:pixel(3, 39)"), 255);
    // The change is closed first, so the calls below fail because of their arguments and not
    // because the texture is busy.
    tex->end_update(nullptr);

    // Small textures, levels outside 0 .. levels and other arguments are script errors.
    for (const char* bad : {"g:draw(PixelTexture(63, 40), 1, true)", "g:draw(PixelTexture(64, 31), 1, true)",
                            "g:draw_level(t, 3, false, 1, true)", "g:draw_level(t, -1, false, 1, true)",
                            "g:draw(g, 1, true)", "g:draw(t, 'x', true)", "colour_map(3)"})
        EXPECT_FALSE(run_error(bad).empty()) << bad;
    EXPECT_EQ(number("t:pixel(3, 39)"), 255);
}

TEST_F(FieldGridScript, PairClassHoldsTwoGrids) {
    // The map is keyed by the address of the element class's descriptor and must yield the
    // descriptor of the pair class.
    EXPECT_EQ(ClassDescriptorMap::instance().find(reinterpret_cast<uintptr_t>(&g_field_grid_class.descriptor)),
              &g_field_grid_pair_class.descriptor);
    // One set of sizes serves both grids, but their cells are separate: filling the first leaves
    // the second at its initial 127.
    run("p = PairClass[FieldGrid](16, 8, 1) p:get(1):fill(5)");
    EXPECT_EQ(number("p:get(1):cell(15, 7)"), 5);
    EXPECT_EQ(number("p:get(2):cell(15, 7)"), 127);
    EXPECT_EQ(number("p:get(2).levels"), 1);
    EXPECT_FALSE(run_error("PairClass[FieldGrid](0, 8, 1)").empty());
}

struct Pixels {
    int32_t w, h;
    std::vector<uint8_t> bytes;
    // Bytes start at 77, a value that stands out from the drawn ones, so a refused call can be
    // seen to have written nothing.
    Pixels(int32_t w, int32_t h) : w(w), h(h), bytes(static_cast<size_t>(w * h * 4), 77) {}
    const uint8_t* at(int32_t x, int32_t y) const { return &bytes[static_cast<size_t>((y * w + x) * 4)]; }
};

TEST(FieldGridDraw, RowZeroAtBottomLevelBlocksAndBlend) {
    std::unique_ptr<uint8_t[]> raw(new uint8_t[FieldGrid::record_size(64, 32, 2) + 16]);
    FieldGrid* g = FieldGrid::init(reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) & ~uintptr_t{15}), 64, 32, 2);
    // The values climb by 4 per column up to 252, which still fits a byte, so a mirrored or
    // shifted row would show.
    for (int x = 0; x < 64; ++x) g->cells()[x] = static_cast<uint8_t>(x * 4);  // row 0
    Pixels p(64, 40);
    ASSERT_TRUE(field_grid::draw_to_pixels(*g, p.bytes.data(), p.w, p.h, 0, false, true, false, 1.0f));
    for (int x : {0, 1, 63}) {
        const uint8_t* px = p.at(x, 39);
        EXPECT_EQ(px[0], x * 4);
        EXPECT_EQ(px[1], x * 4);
        EXPECT_EQ(px[2], x * 4);
        EXPECT_EQ(px[3], 255);
    }
    EXPECT_EQ(p.at(0, 38)[0], 127);
    EXPECT_EQ(p.at(0, 0)[3], 0);  // cleared, above the grid
    // Level 2: each level-2 max cell fills a 4 x 4 block.
    g->fill(0);
    *g->max_layer_cell(2, 1, 0) = 200;
    // The level is drawn from its stored layer. The pyramid is not rebuilt after the direct write,
    // so 200 appears although the base cells are all 0.
    ASSERT_TRUE(field_grid::draw_to_pixels(*g, p.bytes.data(), p.w, p.h, 2, false, true, true, 1.0f));
    for (int y = 36; y < 40; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(p.at(x, y)[0], x >= 4 && x < 8 ? 200 : 0) << x << "," << y;
    EXPECT_EQ(p.at(5, 35)[0], 0);
    // Without clear the pixel moves from its grey toward the target by the cell's value.
    Pixels q(64, 32);
    g->fill(255);
    ASSERT_TRUE(field_grid::draw_to_pixels(*g, q.bytes.data(), q.w, q.h, 0, false, false, false, 0.5f));
    EXPECT_EQ(q.at(3, 3)[0], 38);  // grey 77/255, halfway to 0: trunc(0.15098 x 255)
    // Refusals write nothing.
    Pixels small(32, 32);
    EXPECT_FALSE(field_grid::draw_to_pixels(*g, small.bytes.data(), 32, 32, 0, false, true, false, 1.0f));
    EXPECT_EQ(small.at(0, 0)[0], 77);
    EXPECT_FALSE(field_grid::draw_to_pixels(*g, q.bytes.data(), 64, 32, 3, false, true, false, 1.0f));
    EXPECT_FALSE(field_grid::draw_to_pixels(*g, nullptr, 64, 32, 0, false, true, false, 1.0f));
}

TEST(FieldGridDraw, HeatMapBands) {
    // Greys 255 (s 0), 183 (s 0.28), 140 (s 0.45) and 0 (s 1): one pixel in each band.
    uint8_t px[16] = {255, 255, 255, 255, 183, 183, 183, 255, 140, 140, 140, 255, 0, 0, 0, 255};
    ASSERT_TRUE(field_grid::colour_map_pixels(px, 4, 1));
    // Alpha is rewritten along with the colour: the inputs all carry 255, the results 255, 0, 63
    // and 254.
    const uint8_t want[16] = {255, 0, 0, 255, 255, 255, 255, 0, 126, 126, 255, 63, 0, 254, 255, 254};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i], want[i]) << i;
    EXPECT_FALSE(field_grid::colour_map_pixels(nullptr, 4, 1));
}

}  // namespace
