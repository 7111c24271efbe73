#pragma once
// Test writers for compact path streams and the built-in graphics file, byte by byte from the
// format's own description (no engine code), so that readers are checked against an independent
// source of bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class StreamWriter {
public:
    // Opens with the 5,000 x 5,000 frame command unless told otherwise.
    explicit StreamWriter(bool frame = true) {
        if (frame) op(0).u16(5000).u16(5000).u8(1);
    }
    StreamWriter& op(uint8_t code) { return u8(code); }
    StreamWriter& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    StreamWriter& u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    StreamWriter& point(uint16_t x, uint16_t y) { return u16(x).u16(y); }
    StreamWriter& colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return u8(r).u8(g).u8(b).u8(a); }
    StreamWriter& move(uint16_t x, uint16_t y) { return op(8).point(x, y); }
    StreamWriter& line(uint16_t x, uint16_t y) { return op(5).point(x, y); }
    StreamWriter& solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return op(6).colour(r, g, b, a); }
    // A closed square path of solid colour, filled: begin, move, solid, lines, close, colour, fill.
    StreamWriter& square(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        op(2).move(x0, y0).op(13).line(x1, y0).line(x1, y1).line(x0, y1).line(x0, y0).op(3);
        return solid(r, g, b, a).op(7).op(9);
    }
    std::vector<uint8_t> end() {
        std::vector<uint8_t> out = bytes;
        out.push_back(1);
        return out;
    }
    std::vector<uint8_t> bytes;
};

// The built-in graphics file: version, records, templates; little-endian and unpadded.
class GraphicsFileWriter {
public:
    explicit GraphicsFileWriter(uint8_t version = 4) { bytes.push_back(version); }
    struct Builtin {
        int32_t id;
        std::string name;  // written into 64 bytes, zero-padded (a longer name is cut)
        uint8_t flag;
        std::vector<uint8_t> stream;
    };
    struct Template {
        uint8_t kind;
        std::vector<uint8_t> stream;
    };
    std::vector<uint8_t> build(const std::vector<Builtin>& builtins, const std::vector<Template>& templates) const {
        std::vector<uint8_t> out = bytes;
        u32(out, static_cast<uint32_t>(builtins.size()));
        for (const Builtin& b : builtins) {
            u32(out, static_cast<uint32_t>(b.id));
            char name[64] = {};
            std::memcpy(name, b.name.data(), b.name.size() < 64 ? b.name.size() : 64);
            out.insert(out.end(), name, name + 64);
            out.push_back(b.flag);
            u32(out, static_cast<uint32_t>(b.stream.size()));
            out.insert(out.end(), b.stream.begin(), b.stream.end());
        }
        u32(out, static_cast<uint32_t>(templates.size()));
        for (const Template& t : templates) {
            out.push_back(t.kind);
            u32(out, static_cast<uint32_t>(t.stream.size()));
            out.insert(out.end(), t.stream.begin(), t.stream.end());
        }
        return out;
    }
    static void u32(std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes;
};

// The 47-byte worked example: a full-canvas square with a horizontal fade (out: 0xFF then 0x00).
inline std::vector<uint8_t> fade_square_example(uint8_t a0 = 0xFF, uint8_t a1 = 0x00) {
    return {0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x05, 0xFF, 0xFE,
            0x00, 0x00, 0x05, 0xFF, 0xFE, 0xFF, 0xFE, 0x05, 0x00, 0x00, 0xFF, 0xFE, 0x05, 0x00, 0x00, 0x00,
            0x00, 0x03, 0x11, a0,   a1,   0x00, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x07, 0x01};
}
