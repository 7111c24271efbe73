// DDS texture files through the render device on the headless backend: the parse, the texture
// and its view. An accepted texture's every subresource is read whole.
#include <cstring>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_render_device.h"
#include "fuzz/fuzz_support.h"
#include "host/testing/gpu_control.h"
#include "render/dds_loader.h"
#include "render/render_device.h"

namespace {

// Sends each input down two paths: a direct header parse, whose texel range is checked against the
// input, and a texture creation on the device, which runs even when the parse refused the bytes. A
// file the device accepts must yield a texture, and its subresources are then summed byte by byte.
// Any texture handle is destroyed before the input ends. The seeds are the good fixtures plus
// damaged copies of them, and one file built field by field.
RenderDevice* device() { return fuzz::render_device(16); }

void walk(const host::gpu::GpuResource& resource) {
    for (uint32_t i = 0; i < resource.subresource_count(); ++i) {
        const auto& sub = resource.subresource(i);
        uint64_t sum = sub.width + sub.row_pitch;
        for (uint8_t b : sub.bytes) sum += b;
        fuzz::consume(sum);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    DdsFile file;
    const host::HResult parsed = dds_parse_file(data, size, &file);
    if (parsed == host::kOk) {
        // The end is inclusive: texel data may finish exactly at the last byte of the file.
        fuzz::expect(file.texels >= data && file.texels + file.texel_size <= data + size,
                     "the texel data lies outside the file");
    }
    RenderDevice* dev = device();
    fuzz::expect(dev != nullptr, "no headless device");
    FixedName128 name;
    FixedName128::assign(&name, "fuzz.dds");
    host::HResult result = host::kOk;
    const TextureHandle handle = dev->create_texture_from_dds(name, data, size, kNoTexture, &result);
    // A handle can come back along with a failing result, so the texture is examined only on
    // success but destroyed in both cases.
    if (handle) {
        const TextureEntry* entry = dev->texture(handle);
        if (result == host::kOk) {
            fuzz::expect(entry && entry->resource, "an accepted file has no texture");
            walk(*entry->resource);
        }
        dev->destroy_texture(handle);
    }
    return 0;
}

// The test fixtures, cut and corrupted.
std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    for (const char* fixture : {"red_8x8.dds", "gradient_16x8_mips.dds", "blue_16x16_dxt1.dds"}) {
        std::ifstream in(std::string(ENGINE_SOURCE_DIR "/tests/render/data/") + fixture, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        // A fixture that cannot be opened reads as empty and is skipped; the end() - 1 below also
        // needs at least one byte.
        if (bytes.empty()) continue;
        seeds.push_back({fixture, bytes});
        std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
        seeds.push_back({std::string("cut_") + fixture, cut});
        // 128 bytes are the 4-byte magic and the 124-byte header, so no texel data follows. The
        // fixture must be at least that long.
        std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 128);
        seeds.push_back({std::string("header_") + fixture, header});
        std::vector<uint8_t> big = bytes;
        big[12] = 0xFF;  // height
        // Byte 17 is the second byte of the little-endian width at offset 16: a width of 8 becomes
        // 0x4008, or 16392.
        big[17] = 0x40;  // width * 2^14
        seeds.push_back({std::string("huge_") + fixture, big});
        std::vector<uint8_t> mips = bytes;
        // A 16-texel side has only 5 levels (16, 8, 4, 2, 1), so 40 is more than the size allows.
        mips[28] = 40;  // mip count
        seeds.push_back({std::string("mips_") + fixture, mips});
    }
    // The extended header with an array of cube maps and a device format.
    DdsHeader h{};
    h.size = 124;
    h.flags = 0x1007;
    h.width = h.height = 4;
    h.mip_count = 1;
    h.pixel_format.size = 32;
    h.pixel_format.flags = kDdsFourCc;
    h.pixel_format.four_cc = dds_four_cc('D', 'X', '1', '0');
    DdsHeaderDx10 ext{28, 3, kDdsResourceMiscCube, 2, 0};
    // Two cubes of six faces, each 4x4 texels at 4 bytes, make 6 * 2 * 64 = 768 bytes, which stay
    // zero.
    std::vector<uint8_t> cube(4 + sizeof h + sizeof ext + 6 * 2 * 64);
    const uint32_t magic = kDdsMagic;
    std::memcpy(cube.data(), &magic, 4);
    std::memcpy(cube.data() + 4, &h, sizeof h);
    std::memcpy(cube.data() + 4 + sizeof h, &ext, sizeof ext);
    seeds.push_back({"cube_array_dx10.dds", cube});
    return seeds;
}
