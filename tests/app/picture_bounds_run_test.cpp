// Picture files past what their readers take, in the running engine: the interface's textures,
// image requests and the appearance layers' pictures read a file's header first. A picture past
// 8192 a side or 4096 x 4096 pixels is refused by the size it states, and a file that ends before
// its pixels is refused as cut, before anything is decoded; each is reported once, with its path,
// by every reader that asks for it. A picture of the largest size taken is delivered.
#include <stb_image_write.h>

#include <array>

#include "tests/app/scene_files.h"

namespace {

// ---- files ----

uint32_t crc32_of(const std::string& bytes) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put_be32(std::string* out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<char>((v >> s) & 0xFF));
}

void png_chunk(std::string* png, const char* type, const std::string& data) {
    put_be32(png, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    *png += body;
    put_be32(png, crc32_of(body));
}

// A whole, valid PNG of a side x side grey picture of zeros: every row is its filter byte 0 and
// side zeros, deflated in one block of the fixed codes as one literal 0 and then copies of 258
// bytes from one back (13 bits each), so 16384 x 16384 pixels take 1.7 MB.
std::string zero_png(uint32_t side) {
    std::string deflated = {'\x78', '\x01'};
    uint64_t bits = 0;
    int count = 0;
    const auto put = [&](uint32_t value, int n) {  // n bits, least significant first
        bits |= static_cast<uint64_t>(value) << count;
        count += n;
        while (count >= 8) {
            deflated.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    const auto put_code = [&](uint32_t code, int n) {  // a Huffman code, most significant bit first
        for (int i = n - 1; i >= 0; --i) put((code >> i) & 1, 1);
    };
    put(1, 1);  // the last block
    put(1, 2);  // fixed codes
    const uint64_t total = static_cast<uint64_t>(side) * (side + 1);
    put_code(0x30, 8);  // literal 0
    uint64_t left = total - 1;
    for (; left >= 258; left -= 258) {
        put_code(0xC5, 8);  // length 258 (code 285)
        put_code(0, 5);     // distance 1 (code 0)
    }
    for (; left > 0; --left) put_code(0x30, 8);
    put_code(0, 7);  // end of block
    if (count > 0) put(0, 8 - count);
    put_be32(&deflated, static_cast<uint32_t>((total % 65521) << 16 | 1));  // Adler-32 of zeros
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_be32(&header, side);
    put_be32(&header, side);
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    png_chunk(&png, "IHDR", header);
    png_chunk(&png, "IDAT", deflated);
    png_chunk(&png, "IEND", "");
    return png;
}

// A TGA file's 18-byte header: image type 2 (true colour) or 10 (run-length coded), 24 or 32 bits
// a pixel, top-left origin.
std::string tga_header(int type, int width, int height, int bits) {
    std::string h(18, '\0');
    h[2] = static_cast<char>(type);
    h[12] = static_cast<char>(width & 0xFF), h[13] = static_cast<char>(width >> 8);
    h[14] = static_cast<char>(height & 0xFF), h[15] = static_cast<char>(height >> 8);
    h[16] = static_cast<char>(bits);
    h[17] = 0x28;  // 8 alpha bits, rows top to bottom
    return h;
}

// A run-length coded TGA of one colour: packets of 128 pixels, each a count byte and a pixel.
std::string tga_of_one_colour(int width, int height) {
    std::string f = tga_header(10, width, height, 32);
    const int64_t pixels = static_cast<int64_t>(width) * height;
    for (int64_t left = pixels; left > 0; left -= 128) {
        const int n = left < 128 ? static_cast<int>(left) : 128;
        f += static_cast<char>(0x80 | (n - 1));
        f += std::string("\x40\x80\xC0\xFF", 4);
    }
    return f;
}

// A BMP file's 54 bytes of headers for a 64 x 64 picture of 24 bits a pixel, and no pixels.
std::string bmp_header_only() {
    std::string b(54, '\0');
    const auto le32 = [&b](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B', b[1] = 'M';
    le32(2, 54 + 64 * 64 * 3);
    le32(10, 54);
    le32(14, 40);
    le32(18, 64);
    le32(22, 64);
    b[26] = 1, b[28] = 24;
    return b;
}

// A baseline JPEG of a w x h picture of noise (so that its coded data is large).
std::string noise_jpeg(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    uint32_t seed = 12345;
    for (uint8_t& p : px) {
        seed = seed * 1103515245u + 12345u;
        p = static_cast<uint8_t>(seed >> 24);
    }
    std::string out;
    stbi_write_jpg_to_func(
        [](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<const char*>(d), static_cast<size_t>(n)); },
        &out, w, h, 3, px.data(), 90);
    return out;
}

// The JPEG with its frame header stating w x h instead.
std::string restated_jpeg(std::string jpeg, int w, int h) {
    const size_t sof = jpeg.find("\xFF\xC0");
    jpeg[sof + 5] = static_cast<char>(h >> 8), jpeg[sof + 6] = static_cast<char>(h & 0xFF);
    jpeg[sof + 7] = static_cast<char>(w >> 8), jpeg[sof + 8] = static_cast<char>(w & 0xFF);
    return jpeg;
}

std::string png_2x2(std::array<uint8_t, 4> colour) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 4; ++i) px.insert(px.end(), colour.begin(), colour.end());
    std::string out;
    stbi_write_png_to_func(
        [](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<const char*>(d), static_cast<size_t>(n)); },
        &out, 2, 2, 4, px.data(), 8);
    return out;
}

// ---- the readers ----

// For every picture: the interface's texture of the name (the context's icon texture, read when
// its readiness is asked), an image request and an appearance layer whose base picture it is.
std::string reading_script(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names) list += "'" + n + "', ";
    return "local names = {" + list + "}\n" + R"(
local ctx = engine.ui_environment.context
for _, name in ipairs(names) do
  ctx:set_icon_texture('appearance/' .. name)
  local ready = ctx:is_ready()
  local r = ImageRequest(engine.image_loader, 'appearance/' .. name .. '.png')
  local polls = 0
  repeat polls = polls + 1 until r:update(0) or polls > 3
  print(name .. ': texture ' .. tostring(ready) .. ', image ' .. tostring(r:image() ~= nil))
  r:dispose()
end
local layers = {}
for _, name in ipairs(names) do
  layers[#layers + 1] = {kind = 0, functions = {
    enabled = function() return true end,
    position = function() return {0, 0, 1, 1} end,
    tint_start = function() return {1, 1, 1, 1} end,
    tint_gradient = function() return {0, 0, 0, 0} end,
    blend_opacity = function() return 1 end,
    blend_mode = function() return 0 end,
    mask_tex = function() return 'mask' end,
    base = function() return name end,
    uv_scale = function() return 1024 end,
  }}
end
local defs = AppearanceDefinitions({
  variants = {{{name = 'body', groups = {{name = 'body', items = {{kind = 0, name = 'diffuse', composite = 'composite'}}}}}}},
  overlay = layers,
})
local a = CharacterAppearance(engine.services, engine.appearance_owner, defs, engine.appearance_environment,
                              nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0)
local t = AppearanceText()
t:set_tag('kit')
a:set_texts(t, AppearanceText())
a:rebuild(engine.render_device)
function on_stop() a:release() end
)";
}

class PictureBoundsRun : public SceneRun {};

TEST_F(PictureBoundsRun, PicturesPastTheBoundOrCutAreRefusedByEveryReaderBeforeTheyAreDecoded) {
    const std::string too_large = " picture, more than this reader takes (a side of at most 8192 and at most 16777216 pixels)";
    const std::string cut = " picture it states: the file is cut";
    const std::string jpeg = noise_jpeg(512, 512);
    const struct {
        const char* name;
        std::string bytes;
        std::string problem;  // empty: delivered
    } rows[] = {
        {"png_16384", zero_png(16384), "states a 16384 x 16384" + too_large},
        {"tga_16384", tga_header(2, 16384, 16384, 32), "states a 16384 x 16384" + too_large},
        {"jpeg_16384", restated_jpeg(noise_jpeg(16, 16), 16384, 16384), "states a 16384 x 16384" + too_large},
        {"largest", tga_of_one_colour(8192, 2048), ""},
        {"one_row_more", tga_of_one_colour(8192, 2049), "states a 8192 x 2049" + too_large},
        {"one_column_more", tga_of_one_colour(8193, 1), "states a 8193 x 1" + too_large},
        {"tga_header_only", tga_header(2, 64, 64, 24), "ends before the pixels of the 64 x 64" + cut},
        {"bmp_header_only", bmp_header_only(), "ends before the pixels of the 64 x 64" + cut},
        {"jpeg_stating_more", restated_jpeg(noise_jpeg(16, 16), 2048, 2048), "ends before the pixels of the 2048 x 2048" + cut},
        {"jpeg_cut", jpeg.substr(0, jpeg.size() * 2 / 3), "ends before the pixels of the 512 x 512" + cut},
    };
    std::vector<std::string> names;
    for (const auto& row : rows) {
        write_data(std::string("appearance/") + row.name + ".png", row.bytes);
        names.push_back(row.name);
    }
    write_data("appearance/mask.png", png_2x2({255, 0, 0, 255}));
    ASSERT_LT(rows[0].bytes.size(), 2u << 20);
    const EngineRun r = run_script(reading_script(names), "2");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const struct {
        const char* label;
        const char* after;  // what the reader's report says after the problem
    } readers[] = {{"interface: texture 'appearance/", ""},
                   {"images: '", "; no picture is delivered"},
                   {"appearance layers: '", "; its layers are left out"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = data_file(std::string("appearance/") + row.name + ".png");
        const bool delivered = row.problem.empty();
        EXPECT_HAS(r.out, std::string(row.name) + ": texture " + (delivered ? "true" : "false") + ", image " +
                              (delivered ? "true" : "false") + "\n");
        for (const auto& reader : readers) {
            SCOPED_TRACE(reader.label);
            // The report's line: the reader's words, the file's path (and the shipped data's
            // after it), the problem.
            size_t found = 0, at = std::string::npos;
            for (size_t from = 0; (from = r.err.find(path + "'", from)) != std::string::npos; ++from) {
                const size_t start = r.err.rfind('\n', from) + 1;
                if (r.err.compare(start, std::strlen("engine: ") + std::strlen(reader.label), std::string("engine: ") + reader.label) != 0)
                    continue;
                ++found;
                at = start;
            }
            EXPECT_EQ(found, delivered ? 0u : 1u) << r.err;
            if (at == std::string::npos) continue;
            const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
            EXPECT_HAS(line, "' " + row.problem + reader.after);
        }
    }
    EXPECT_HAS(r.out, "1 pictures delivered, 9 refused");
    EXPECT_SHUTDOWN(r, kDevicesReleased);
}

}  // namespace
