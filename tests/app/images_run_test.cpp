// Pictures in the running engine: a script's ImageRequest over the engine's image loader reads a
// picture file of the game's data, decodes it and hands the image on to a texture; a file that is
// missing or no picture is reported once with its path and delivers nothing.
#include "tests/app/scene_files.h"

namespace {

// A 2 x 2 picture in the portable pixmap form (binary, 8 bits a channel).
std::string pixmap_2x2() {
    std::string b = "P6\n2 2\n255\n";
    const unsigned char px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    b.append(reinterpret_cast<const char*>(px), sizeof px);
    return b;
}

// Each request is polled until it ends; the delivered image becomes a texture of the engine's
// texture table.
constexpr const char* kLoadPictures =
    "local function fetch(name)\n"
    "  local r = ImageRequest(engine.image_loader, name)\n"
    "  local polls = 0\n"
    "  repeat polls = polls + 1 until r:update(0) or polls > 3\n"
    "  return r, polls\n"
    "end\n"
    "local board, polls = fetch('pictures/board.ppm')\n"
    "local image = board:image()\n"
    "local texture = image and ImageTextures.texture_from_image(engine.services, image, 'board')\n"
    "print('board: polls ' .. polls .. ', image ' .. tostring(image ~= nil) .. ', texture ' ..\n"
    "      tostring(texture ~= nil and texture:handle() > 0))\n"
    "for _, name in ipairs({'pictures/none.ppm', 'pictures/bad.ppm'}) do\n"
    "  local r, n = fetch(name)\n"
    "  r:update(0)\n"
    "  print(name .. ': polls ' .. n .. ', image ' .. tostring(r:image() ~= nil))\n"
    "end\n"
    "board:dispose()\n"
    "print('after dispose: ' .. tostring(board:image()))\n";

TEST_F(SceneRun, APictureOfTheDataLoadsThroughImageRequestAndBadOnesAreReportedOnce) {
    write_data("pictures/board.ppm", pixmap_2x2());
    write_data("pictures/bad.ppm", "these are not the bytes of any picture");
    const EngineRun r = run_script(kLoadPictures, "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "board: polls 1, image true, texture true");
    EXPECT_HAS(r.out, "pictures/none.ppm: polls 1, image false");
    EXPECT_HAS(r.out, "pictures/bad.ppm: polls 1, image false");
    EXPECT_HAS(r.out, "after dispose: nil");
    // Each refusal is one line naming the file where the data files look for it, and its problem.
    const struct {
        const char* name;
        const char* problem;
    } refused[] = {{"pictures/none.ppm", "' cannot be read; no picture is delivered"},
                   {"pictures/bad.ppm", "' is not a picture (damaged or of another kind); no picture is delivered"}};
    for (const auto& c : refused) {
        const std::string where = "engine: images: '" + data_file(c.name) + "'";
        const size_t at = r.err.find(where);
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(at, r.err.rfind(where)) << "reported more than once:\n" << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_HAS(line, c.problem);
    }
    EXPECT_HAS(r.out, "images           stopping             1 pictures delivered, 2 refused");
    EXPECT_SHUTDOWN(r, kDevicesReleased);
}

// The loader is checked as the request's first argument.
TEST_F(SceneRun, AnImageRequestWithoutALoaderIsAScriptErrorNamingTheLoader) {
    const EngineRun r = run_script("ImageRequest(engine.services, 'pictures/board.ppm')\n", "1");
    EXPECT_NE(r.status, 0);
    EXPECT_HAS(r.err, "ImageLoader expected");
}

}  // namespace
