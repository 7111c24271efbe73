#pragma once
// The frame capture the engine writes with ENGINE_RENDER_CAPTURE=FILE, read back: one entry per
// draw of the last frame (its kind, target and texture) with the quads its vertices form.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

struct CapturedQuad {
    float x0, y0, x1, y1, u0, v0, u1, v1;
    uint32_t colour;  // 0xRRGGBBAA
    uint32_t alpha() const { return colour & 0xFF; }
};

struct CapturedDraw {
    bool indexed = false;
    std::string target;   // "1280x720"
    std::string texture;  // "t2:1024x1024" or "none"
    std::vector<CapturedQuad> quads;
    bool on(const char* size) const { return texture.find(size) != std::string::npos; }
    bool into(const char* size) const { return target == size; }
};

// "draw N indexed|strip target WxH texture T ..." lines, each followed by its "quad x0 y0 x1 y1 uv
// u0 v0 u1 v1 colour RRGGBBAA" lines.
inline std::vector<CapturedDraw> parse_capture(const std::string& text) {
    std::vector<CapturedDraw> draws;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "draw") {
            CapturedDraw d;
            std::string number, kind, target_word, texture_word;
            words >> number >> kind >> target_word >> d.target >> texture_word >> d.texture;
            d.indexed = kind == "indexed";
            draws.push_back(d);
        } else if (head == "quad" && !draws.empty()) {
            CapturedQuad q{};
            std::string uv, colour_word, colour;
            words >> q.x0 >> q.y0 >> q.x1 >> q.y1 >> uv >> q.u0 >> q.v0 >> q.u1 >> q.v1 >> colour_word >> colour;
            q.colour = static_cast<uint32_t>(std::stoul(colour, nullptr, 16));
            draws.back().quads.push_back(q);
        }
    }
    return draws;
}
