// Face files in the running engine: the interface's font table names a face cut short and a face
// whose composite glyph names itself (which the TrueType reader would follow until the stack
// ran out); each is refused with its path and what is wrong, its texts are not drawn, and the
// good face beside them measures and the engine shuts down cleanly.
#include <cstdlib>

#include "tests/app/engine_program.h"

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

// The face with its first composite glyph's first component naming that glyph; its index, or
// -1 when the face has no composite glyph.
long make_self_composite(std::string& b) {
    const size_t head = table_of(b, "head"), maxp = table_of(b, "maxp"), loca = table_of(b, "loca"),
                 glyf = table_of(b, "glyf");
    if (!head || !maxp || !loca || !glyf) return -1;
    const bool long_locations = be16(b, head + 50) == 1;
    const auto location = [&](size_t g) {
        return long_locations ? size_t{be32(b, loca + 4 * g)} : 2 * size_t{be16(b, loca + 2 * g)};
    };
    for (size_t g = 0; g < be16(b, maxp + 4); ++g) {
        const size_t at = glyf + location(g);
        if (location(g + 1) > location(g) && (be16(b, at) & 0x8000)) {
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

TEST_F(FaceFilesRun, DamagedFacesAreRefusedWithTheirPathsAndTheRestDraws) {
    const std::string good = read_file(kData + "/fonts/DejaVuSans.ttf");
    ASSERT_GT(good.size(), 100000u) << "the shipped face (fonts-dejavu-core) is missing";
    std::string cycle = good;
    const long glyph = make_self_composite(cycle);
    ASSERT_GE(glyph, 0);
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
               "print('widths ' .. w[1] .. ' ' .. w[2] .. ' ' .. tostring(w[3] > 0))\n");
    const EngineRun r = run({"--frames", "2", "--profile", profile(), dir_ + "/faces.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "widths 0 0 true");
    EXPECT_HAS(r.err, "interface: font 'Font0': '" + profile() +
                          "/data/fonts/cut.ttf' or '" + kData + "/fonts/cut.ttf' is not a sound TrueType face (its table '");
    EXPECT_HAS(r.err, "lies past the end of the file (" + std::to_string(good.size() / 2) +
                          " bytes)): its texts are not drawn");
    EXPECT_HAS(r.err, "interface: font 'Font1': '" + profile() +
                          "/data/fonts/cycle.ttf' or '" + kData + "/fonts/cycle.ttf' is not a sound TrueType face (composite glyph " +
                          std::to_string(glyph) + " contains itself): its texts are not drawn");
    EXPECT_LACKS(r.err, "fonts/good.ttf");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
