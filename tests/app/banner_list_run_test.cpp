// The banner list in the running engine, seen from the headless device: every banner without a
// picture is framed by the outer frame (corners of skin sprite 21) and the marker frame (corners
// of sprite 53), drawn from the skin atlas the script loads.
#include <algorithm>
#include <cmath>

#include "tests/app/engine_program.h"

namespace {

struct Quad {
    float x0, y0, x1, y1, u0, v0, u1, v1;
};

// The quads of the capture's draws on a texture of the given size.
std::vector<Quad> quads_on(const std::string& capture, const char* size) {
    std::vector<Quad> out;
    std::istringstream in(capture);
    std::string line;
    bool on = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "draw") {
            on = line.find(size) != std::string::npos;
        } else if (head == "quad" && on) {
            Quad q{};
            std::string uv;
            words >> q.x0 >> q.y0 >> q.x1 >> q.y1 >> uv >> q.u0 >> q.v0 >> q.u1 >> q.v1;
            out.push_back(q);
        }
    }
    return out;
}

class BannerListRun : public EngineProgram {};

TEST_F(BannerListRun, BannersWithoutPicturesAreFramedFromTheSkinAtlas) {
    // Each frame sprite an 8-pixel square of its own in the 256 x 256 atlas, at u = column / 32.
    write_file(dir_ + "/banners.lua",
               "local env = engine.ui_environment\n"
               "local ctx = env.context\n"
               "ctx:set_icon_texture('ui/icons')\n"
               "ctx:load_atlas(256, 256, {Sprite021 = {8, 0, 8, 8}, Sprite022 = {24, 0, 8, 8},\n"
               "  Sprite023 = {40, 0, 8, 8}, Sprite053 = {56, 0, 8, 8}, Sprite055 = {72, 0, 8, 8},\n"
               "  Sprite056 = {88, 0, 8, 8}})\n"
               "local list = UiBannerList(env)\n"
               "list:set_x(0, 200); list:set_y(0, 100); list:set_width(0, 600)\n"
               "list:add(); list:add()\n"
               "function on_frame(frame, dt)\n"
               "  list:update(dt)\n"
               "  list:render(env, engine.ui_draw_buffer)\n"
               "end\n");
    const std::string capture = dir_ + "/capture.txt";
    setenv("ENGINE_RENDER_CAPTURE", capture.c_str(), 1);
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/banners.lua"});
    unsetenv("ENGINE_RENDER_CAPTURE");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<Quad> skin = quads_on(read_file(capture), "256x256");
    auto count_at = [&](float u) {
        return std::count_if(skin.begin(), skin.end(), [&](const Quad& q) {
            return std::fabs(std::fmin(q.u0, q.u1) - u / 256.0f) < 1e-4f;
        });
    };
    EXPECT_EQ(count_at(8), 8) << "four outer-frame corners on each of the two banners";
    EXPECT_EQ(count_at(56), 4) << "two marker-frame corners on each banner";
    // The outer frame lies outside the banners: its corners left of the list's left edge.
    const auto left_corner = std::find_if(skin.begin(), skin.end(), [](const Quad& q) {
        return std::fabs(std::fmin(q.u0, q.u1) - 8.0f / 256.0f) < 1e-4f && q.x1 <= 200.5f;
    });
    EXPECT_NE(left_corner, skin.end());
}

}  // namespace
