// Face files in the running engine: the interface's font table names a face cut short, a face
// whose composite glyph names itself (which the TrueType reader would follow until the stack
// ran out) and a good face. The cut face is refused with its path and what is wrong, and its
// texts are not drawn; the other two load and measure alike, and a text drawn in the face with
// the bad glyph draws its other glyphs but not that one, which is reported once with the face's
// file and what is wrong. The engine shuts down cleanly.
#include <cstdio>
#include <cstdlib>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include "tests/app/engine_program.h"
#include "tests/app/render_capture.h"

namespace {

const std::string kData = kEngineDataDir;

uint32_t be16(const std::string& b, size_t at) {
    return uint32_t{static_cast<uint8_t>(b[at])} << 8 | static_cast<uint8_t>(b[at + 1]);
}
uint32_t be32(const std::string& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

size_t table_of(const std::string& b, const char* tag) {
    for (size_t i = 0; i < be16(b, 4); ++i)
        if (b.compare(12 + 16 * i, 4, tag) == 0) return be32(b, 12 + 16 * i + 8);
    return 0;
}

// The face with its first composite glyph that `code_point_of` maps a code point to naming itself
// as its first component; its index, or -1 when the face has no such glyph.
long make_self_composite(std::string& b, const std::vector<uint32_t>& code_point_of) {
    const size_t head = table_of(b, "head"), maxp = table_of(b, "maxp"), loca = table_of(b, "loca"),
                 glyf = table_of(b, "glyf");
    if (!head || !maxp || !loca || !glyf) return -1;
    const bool long_locations = be16(b, head + 50) == 1;
    const auto location = [&](size_t g) {
        return long_locations ? size_t{be32(b, loca + 4 * g)} : 2 * size_t{be16(b, loca + 2 * g)};
    };
    for (size_t g = 0; g < be16(b, maxp + 4); ++g) {
        const size_t at = glyf + location(g);
        if (location(g + 1) > location(g) && (be16(b, at) & 0x8000) && g < code_point_of.size() && code_point_of[g]) {
            b[at + 12] = static_cast<char>(g >> 8);
            b[at + 13] = static_cast<char>(g);
            return static_cast<long>(g);
        }
    }
    return -1;
}

class FaceFilesRun : public EngineProgram {
protected:
    std::string profile() const { return dir_ + "/profile"; }
};

// The lowest code point below U+3000 that maps to each glyph (0 for none).
std::vector<uint32_t> code_points_of(const std::string& b) {
    stbtt_fontinfo info{};
    std::vector<uint32_t> out;
    if (!stbtt_InitFont(&info, reinterpret_cast<const unsigned char*>(b.data()), 0)) return out;
    out.assign(static_cast<size_t>(info.numGlyphs), 0);
    for (uint32_t cp = 0x2FFF; cp >= 0x20; --cp) out[static_cast<size_t>(stbtt_FindGlyphIndex(&info, static_cast<int>(cp)))] = cp;
    out[0] = 0;
    return out;
}

// A code point as a Lua string literal's escaped UTF-8 bytes.
std::string lua_utf8(uint32_t cp) {
    unsigned char bytes[4];
    size_t n = 0;
    if (cp < 0x80) bytes[n++] = static_cast<unsigned char>(cp);
    else if (cp < 0x800) bytes[n++] = static_cast<unsigned char>(0xC0 | cp >> 6), bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    else
        bytes[n++] = static_cast<unsigned char>(0xE0 | cp >> 12), bytes[n++] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F)),
        bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "\\" + std::to_string(bytes[i]);
    return out;
}

TEST_F(FaceFilesRun, AFaceCutShortIsRefusedAndOneWithABadGlyphDrawsTheRest) {
    const std::string good = read_file(kData + "/fonts/DejaVuSans.ttf");
    ASSERT_GT(good.size(), 100000u) << "the shipped face (fonts-dejavu-core) is missing";
    std::string cycle = good;
    const std::vector<uint32_t> code_point_of = code_points_of(good);
    const long glyph = make_self_composite(cycle, code_point_of);
    ASSERT_GE(glyph, 0);
    const uint32_t cp = code_point_of[static_cast<size_t>(glyph)];
    ASSERT_EQ(std::system(("mkdir -p '" + profile() + "/data/fonts' '" + profile() + "/data/ui'").c_str()), 0);
    write_file(profile() + "/data/fonts/cut.ttf", good.substr(0, good.size() / 2));
    write_file(profile() + "/data/fonts/cycle.ttf", cycle);
    write_file(profile() + "/data/fonts/good.ttf", good);
    write_file(profile() + "/data/ui/fonts.txt",
               "Font0 25 fonts/cut.ttf\n"
               "Font1 20 fonts/cycle.ttf\n"
               "Font2 20 fonts/good.ttf\n");
    write_file(dir_ + "/faces.lua",
               "local env = engine.ui_environment\n"
               "local ctx = env.context\n"
               "local w = {}\n"
               "for i, font in ipairs({UiFontId.Font0, UiFontId.Font1, UiFontId.Font2}) do\n"
               "  w[i] = ctx:measure(nil, 'Hello', font, 1)\n"
               "end\n"
               "print('widths ' .. w[1] .. ' ' .. tostring(w[2] == w[3]) .. ' ' .. tostring(w[3] > 0))\n"
               "ctx:set_icon_texture('ui/icons')\n"
               "local text = UiText(env)\n"
               "text.font = UiFontId.Font1\n"
               "text:set_x(0, 100); text:set_y(0, 100); text:set_width(0, 400); text:set_height(0, 40)\n"
               "text:set_text('H" + lua_utf8(cp) + "H')\n"
               "function on_frame(frame, dt)\n"
               "  text:update(dt)\n"
               "  text:render(env, engine.ui_draw_buffer)\n"
               "end\n");
    const std::string capture = dir_ + "/capture.txt";
    setenv("ENGINE_RENDER_CAPTURE", capture.c_str(), 1);
    const EngineRun r = run({"--frames", "3", "--profile", profile(), dir_ + "/faces.lua"});
    unsetenv("ENGINE_RENDER_CAPTURE");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "widths 0 true true");
    // The last frame's glyphs: the two H, drawn from one atlas image, and nothing between them.
    std::vector<CapturedQuad> glyphs;
    for (const CapturedDraw& d : parse_capture(read_file(capture)))
        if (d.indexed && d.on("1024x1024")) glyphs.insert(glyphs.end(), d.quads.begin(), d.quads.end());
    ASSERT_EQ(glyphs.size(), 2u) << "code point " << cp;
    EXPECT_EQ(glyphs[0].u0, glyphs[1].u0);
    EXPECT_EQ(glyphs[0].v0, glyphs[1].v0);
    EXPECT_HAS(r.err, "interface: font 'Font0': '" + profile() +
                          "/data/fonts/cut.ttf' or '" + kData + "/fonts/cut.ttf' is not a sound TrueType face (its table '");
    EXPECT_HAS(r.err, "lies past the end of the file (" + std::to_string(good.size() / 2) +
                          " bytes)): its texts are not drawn");
    const std::string report = "text: face 'fonts/cycle.ttf', glyph " + std::to_string(glyph) +
                               " is not drawn: composite glyph " + std::to_string(glyph) + " contains itself\n";
    EXPECT_HAS(r.err, report);
    EXPECT_EQ(r.err.find(report), r.err.rfind(report)) << "reported more than once: " << r.err;
    EXPECT_LACKS(r.err, "font 'Font1'");
    EXPECT_LACKS(r.err, "fonts/good.ttf");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A face file cut to nothing or rewritten in place at its size while the engine runs (here by the
// script itself, as any other process could): the face was read whole at start-up, so the texts
// measure and draw as before, frames go on and the engine shuts down cleanly (a mapped file
// faulted with SIGBUS at the next measure once cut, and showed the reader bytes it never checked
// once rewritten).
TEST_F(FaceFilesRun, AFaceFileCutOrRewrittenUnderTheEngineChangesNoText) {
    const std::string good = read_file(kData + "/fonts/DejaVuSans.ttf");
    ASSERT_GT(good.size(), 100000u) << "the shipped face (fonts-dejavu-core) is missing";
    for (const char* mode : {"cut", "rewritten"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(std::system(("rm -rf '" + profile() + "' && mkdir -p '" + profile() + "/data/fonts' '" + profile() +
                               "/data/ui'").c_str()),
                  0);
        const std::string face = profile() + "/data/fonts/face.ttf";
        write_file(face, good);
        write_file(profile() + "/data/ui/fonts.txt", "Font0 25 fonts/face.ttf\n");
        write_file(dir_ + "/cut.lua", "local face, mode = '" + face + "', '" + mode + "'\n" + R"lua(
local env = engine.ui_environment
local ctx = env.context
ctx:set_icon_texture('ui/icons')
local size = #assert(io.open(face, 'rb')):read('*a')
local text = UiText(env)
text:set_x(0, 100); text:set_y(0, 100); text:set_width(0, 400); text:set_height(0, 40)
text:set_text('Hello')
local before = ctx:measure(nil, 'Quizzical jackdaws', UiFontId.Font0, 1)
function on_frame(frame, dt)
  if frame == 2 then
    local f = assert(io.open(face, 'wb'))
    if mode == 'rewritten' then f:write(string.rep('\255', size)) end
    f:close()
  end
  if frame >= 3 then
    local after = ctx:measure(nil, 'Quizzical jackdaws', UiFontId.Font0, 1)
    print(('frame %d measures %s'):format(frame, after == before and 'as before' or after .. ' for ' .. before))
    text:set_text('Wavy zebras ' .. frame)
  end
  text:update(dt)
  text:render(env, engine.ui_draw_buffer)
  if frame == 5 then print('survived') end
end
)lua");
        const EngineRun r = run({"--frames", "6", "--profile", profile(), dir_ + "/cut.lua"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const char* frame : {"frame 3", "frame 5"}) EXPECT_HAS(r.out, std::string(frame) + " measures as before\n");
        EXPECT_HAS(r.out, "survived");
        EXPECT_EQ(r.err, "");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

}  // namespace
