/*
 * Checks how DDS images become textures, both through the device and by calling the layout
 * arithmetic directly. Images are read from the test data directory or built in memory by make_dds
 * from a DdsSpec, so a test can vary one header field and leave the rest valid. They pass through
 * load() to the device, and the tests then compare the result code with the texture entry behind
 * the returned handle. Refused files are also looked up by handle in several tests, because a
 * handle can exist without a GPU resource.
 */
#include <cstring>
#include <fstream>
#include <iterator>

#include "render/dds_loader.h"
#include "render_test_support.h"

namespace gpu = host::gpu;
using gpu::GpuControl;

namespace {

// A file that cannot be opened yields an empty vector rather than an error, so callers notice it
// through a size check or the load result.
std::vector<uint8_t> read_file(const char* name) {
    std::ifstream in(std::string(RENDER_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The defaults describe one 4 x 4 level of 32-bit pixels, which needs 4 * 4 * 4 = 64 payload
// bytes. The payload itself defaults to 0, so a test that expects success has to set it.
// Designated initializers must follow the member order here.
struct DdsSpec {
    uint32_t width = 4, height = 4, depth = 0, mips = 1;
    // Setting flags replaces the whole value: the volume cases below drop the height bit and put
    // the depth bit in its place.
    uint32_t flags = 0x1007 | kDdsHeaderHeight;
    uint32_t caps2 = 0;
    uint32_t four_cc = 0;  // 0: 32-bit BGRA masks
    bool dx10 = false;
    DdsHeaderDx10 ext{};
    size_t payload = 0;
};

// A file image built field by field.
std::vector<uint8_t> make_dds(const DdsSpec& s) {
    DdsHeader h{};
    h.size = 124;
    h.flags = s.flags;
    h.width = s.width;
    h.height = s.height;
    h.depth = s.depth;
    h.mip_count = s.mips;
    h.pixel_format.size = 32;
    // dx10 wins over four_cc: the pixel format then only announces the extended header, and the
    // real format comes from ext.
    if (s.dx10 || s.four_cc) {
        h.pixel_format.flags = kDdsFourCc;
        h.pixel_format.four_cc = s.dx10 ? dds_four_cc('D', 'X', '1', '0') : s.four_cc;
    } else {
        h.pixel_format.flags = kDdsRgb | 0x1;
        h.pixel_format.rgb_bit_count = 32;
        h.pixel_format.r_mask = 0xFF0000;
        h.pixel_format.g_mask = 0xFF00;
        h.pixel_format.b_mask = 0xFF;
        h.pixel_format.a_mask = 0xFF000000;
    }
    h.caps2 = s.caps2;
    // Magic and header together take 4 + 124 = 128 bytes, which is why the extended header is
    // copied to offset 128 below.
    std::vector<uint8_t> out(4 + sizeof(h));
    uint32_t magic = kDdsMagic;
    std::memcpy(out.data(), &magic, 4);
    std::memcpy(out.data() + 4, &h, sizeof(h));
    if (s.dx10) {
        out.resize(out.size() + sizeof(s.ext));
        std::memcpy(out.data() + 128, &s.ext, sizeof(s.ext));
    }
    // The pattern repeats only every 256 bytes, because 7 and 256 share no factor. A pixel read
    // from a wrong offset therefore usually shows up as a different value.
    for (size_t i = 0; i < s.payload; ++i) out.push_back(static_cast<uint8_t>(i * 7));
    return out;
}

}  // namespace

class DdsTest : public RenderDeviceTest {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests use device_ without
    // checking it.
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_NE(make(default_settings()), nullptr);
    }
    TextureHandle load(const std::vector<uint8_t>& bytes, host::HResult* hr) {
        return device_->create_texture_from_dds(test_name("dds"), bytes.data(), bytes.size(), kNoTexture, hr);
    }
};

TEST_F(DdsTest, UncompressedFileFromTheImageTool) {
    std::vector<uint8_t> file = read_file("red_8x8.dds");
    // Proves that the file was found and has no extended header: 128 header bytes plus 256 bytes
    // of pixels.
    ASSERT_EQ(file.size(), 128u + 8 * 8 * 4);
    host::HResult hr;
    TextureHandle h = load(file, &hr);
    ASSERT_EQ(hr, host::kOk);
    const TextureEntry* e = device_->texture(h);
    ASSERT_NE(e->resource, nullptr);
    ASSERT_NE(e->shader_view, nullptr);
    EXPECT_EQ(e->format, 3u);
    EXPECT_EQ(e->width, 8u);
    EXPECT_EQ(e->height, 8u);
    EXPECT_EQ(e->mips, 1u);
    EXPECT_EQ(e->flags, 0x20006u);
    EXPECT_EQ(e->resource->format(), gpu::kFormatB8G8R8A8Unorm);
    const auto& bytes = e->resource->subresource(0).bytes;
    // Must stop the test on a mismatch, since the comparison and the indexing below read from this
    // vector.
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), file.data() + 128, 256));
    EXPECT_EQ(bytes[2], 0xFF);  // red in B, G, R, A order
    EXPECT_EQ(bytes[0], 0x00);
}

TEST_F(DdsTest, MipChainAndBlockCompressionFromTheImageTool) {
    host::HResult hr;
    // The temporary vector lives until the end of this full expression, which covers the whole
    // load call. The 16 x 8 chain is 16x8, 8x4, 4x2, 2x1, 1x1, hence five levels.
    const TextureEntry* e = device_->texture(load(read_file("gradient_16x8_mips.dds"), &hr));
    ASSERT_EQ(hr, host::kOk);
    EXPECT_EQ(e->mips, 5u);
    EXPECT_EQ(e->flags, 0x20006u | kTextureMipChain);
    EXPECT_EQ(e->resource->subresource(4).width, 1u);
    EXPECT_EQ(e->resource->subresource(3).bytes.size(), 8u);  // 2 x 1 texels

    const TextureEntry* c = device_->texture(load(read_file("blue_16x16_dxt1.dds"), &hr));
    ASSERT_EQ(hr, host::kOk);
    EXPECT_EQ(c->format, 38u);
    // 16 x 16 texels are 4 x 4 blocks of 8 bytes: 32 bytes in a block row and 128 in total.
    EXPECT_EQ(c->resource->subresource(0).bytes.size(), 128u);
    EXPECT_EQ(c->resource->subresource(0).row_pitch, 32u);
}

TEST_F(DdsTest, TruncatedFileIsRefusedAsEndOfFile) {
    std::vector<uint8_t> file = read_file("gradient_16x8_mips.dds");
    file.pop_back();  // the last mip runs past the data
    host::HResult hr;
    TextureHandle h = load(file, &hr);
    EXPECT_EQ(hr, gpu::kErrorHandleEof);
    // The refused file still gets a handle, and its entry already carries the format taken from
    // the header; only the GPU resource is absent.
    ASSERT_NE(h.value, 0u);
    EXPECT_EQ(device_->texture(h)->resource, nullptr);
    EXPECT_EQ(device_->texture(h)->format, 3u);
}

TEST_F(DdsTest, BadHeadersAreInvalidData) {
    std::vector<uint8_t> good = make_dds({.payload = 64});
    // Works on a copy, so each case has a single wrong field. Offsets count from the start of the
    // file: 76 is the 4-byte magic plus 72 bytes into the header.
    auto patch = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> f = good;
        std::memcpy(f.data() + offset, &value, 4);
        return f;
    };
    const std::vector<uint8_t> cases[] = {
        patch(0, 0x20534443),                       // magic
        patch(4, 123),                              // header size
        patch(76, 31),                              // pixel-format size
        std::vector<uint8_t>(good.begin(), good.begin() + 127),  // shorter than the headers
        make_dds({.dx10 = true}),                    // extended header cut off
    };
    for (const auto& f : cases) {
        host::HResult hr = host::kOk;
        std::vector<uint8_t> file = f;
        // make_dds wrote 128 + 20 bytes; cutting at 140 leaves 12 bytes of the extended header.
        // The case is recognised by its address, so f has to stay a reference and this case has to
        // stay at index 4.
        if (&f == &cases[4]) file.resize(140);
        TextureHandle h = load(file, &hr);
        EXPECT_EQ(hr, gpu::kErrorInvalidData);
        EXPECT_EQ(device_->texture(h)->resource, nullptr);
    }
    // The unpatched image must load, otherwise the refusals above could have a cause other than
    // the patched field.
    host::HResult hr;
    load(good, &hr);
    EXPECT_EQ(hr, host::kOk);
}

TEST_F(DdsTest, CubeMapsNeedAllSixFaces) {
    host::HResult hr;
    DdsSpec cube{.caps2 = kDdsCaps2Cubemap | kDdsCaps2AllFaces, .payload = 6 * 64};
    const TextureEntry* e = device_->texture(load(make_dds(cube), &hr));
    ASSERT_EQ(hr, host::kOk);
    EXPECT_EQ(e->flags & kTextureCube, kTextureCube);
    // Depth counts cubes here, not faces: one cube gives depth 1 but six array slices.
    EXPECT_EQ(e->depth, 1u);
    EXPECT_EQ(e->resource->array_size(), 6u);
    // Face 5 holds the last 64 bytes.
    EXPECT_EQ(e->resource->subresource(5).bytes[0], static_cast<uint8_t>(5 * 64 * 7));

    // The payload still holds six faces, so the refusal comes from the header alone. The next case
    // restores the face bits and shortens the data instead, which gives a different error.
    cube.caps2 = kDdsCaps2Cubemap | (kDdsCaps2AllFaces & ~0x8000u);  // one face missing
    load(make_dds(cube), &hr);
    EXPECT_EQ(hr, gpu::kErrorNotSupported);
    cube.caps2 = kDdsCaps2Cubemap | kDdsCaps2AllFaces;
    cube.payload = 5 * 64;  // the sixth face is not in the file
    load(make_dds(cube), &hr);
    EXPECT_EQ(hr, gpu::kErrorHandleEof);
}

TEST_F(DdsTest, ExtendedHeaderArraysCubesAndVolumes) {
    struct Case {
        DdsSpec dds;
        host::HResult result;
        uint32_t flags;  // expected extra flags on success
        uint32_t view;
    };
    // The format comes last so that it can have a default; the braces put it back in front, where
    // the header stores it.
    auto ext = [](uint32_t dim, uint32_t misc, uint32_t array, uint32_t format = gpu::kFormatR8G8B8A8Unorm) {
        return DdsHeaderDx10{format, dim, misc, array, 0};
    };
    // For cubes the array size counts whole cubes, so 2 cubes need 2 * 6 * 64 payload bytes. The
    // refusals fall into two groups: headers that contradict themselves, such as an array size of
    // 0 or a volume without its depth flag, are invalid data, while well-formed requests beyond
    // the supported formats, shapes or limits are not supported.
    const Case cases[] = {
        {{.dx10 = true, .ext = ext(3, 0, 3), .payload = 3 * 64}, host::kOk, kTextureArray, gpu::kSrvTexture2dArray},
        {{.dx10 = true, .ext = ext(3, 4, 2), .payload = 12 * 64}, host::kOk, kTextureCube | kTextureArray, gpu::kSrvTextureCubeArray},
        {{.dx10 = true, .ext = ext(3, 4, 1), .payload = 6 * 64}, host::kOk, kTextureCube, gpu::kSrvTextureCube},
        {{.height = 1, .dx10 = true, .ext = ext(2, 0, 4), .payload = 4 * 16}, host::kOk, kTextureArray, gpu::kSrvTexture1dArray},
        {{.depth = 2, .flags = 0x1007 | kDdsHeaderDepth, .dx10 = true, .ext = ext(4, 0, 1), .payload = 128}, host::kOk,
         kTextureVolume, gpu::kSrvTexture3d},
        {{.dx10 = true, .ext = ext(3, 0, 0), .payload = 64}, gpu::kErrorInvalidData, 0, 0},
        {{.height = 2, .dx10 = true, .ext = ext(2, 0, 1), .payload = 64}, gpu::kErrorInvalidData, 0, 0},
        {{.depth = 2, .dx10 = true, .ext = ext(4, 0, 1), .payload = 128}, gpu::kErrorInvalidData, 0, 0},
        {{.depth = 2, .flags = 0x1007 | kDdsHeaderDepth, .dx10 = true, .ext = ext(4, 0, 2), .payload = 256},
         gpu::kErrorNotSupported, 0, 0},
        {{.dx10 = true, .ext = ext(5, 0, 1), .payload = 64}, gpu::kErrorNotSupported, 0, 0},
        {{.dx10 = true, .ext = ext(3, 0, 1, 0), .payload = 64}, gpu::kErrorNotSupported, 0, 0},
        {{.dx10 = true, .ext = ext(3, 0, 1, 140), .payload = 64}, gpu::kErrorNotSupported, 0, 0},
        {{.mips = 16, .payload = 4096}, gpu::kErrorNotSupported, 0, 0},
        {{.width = 16385, .height = 1, .payload = 64}, gpu::kErrorNotSupported, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        host::HResult hr;
        const TextureEntry* e = device_->texture(load(make_dds(c.dds), &hr));
        EXPECT_EQ(hr, c.result) << "case " << i;
        if (c.result != host::kOk) continue;
        ASSERT_NE(e->shader_view, nullptr) << "case " << i;
        // The mask keeps just the shape bits, because the entry carries other flags as well.
        EXPECT_EQ(e->flags & (kTextureArray | kTextureCube | kTextureVolume), c.flags) << "case " << i;
        gpu::ShaderResourceViewDesc v;
        e->shader_view->get_desc(&v);
        EXPECT_EQ(v.view_dimension, c.view) << "case " << i;
    }
}

TEST_F(DdsTest, HugeDeclaredSizesAreCheckedIn64Bits) {
    // 16384 x 16384 x 128 bits is 4 GiB per level: more than a 32-bit size can hold.
    DdsSpec s{.width = 16384, .height = 16384, .dx10 = true,
              .ext = DdsHeaderDx10{gpu::kFormatR32G32B32A32Float, 3, 0, 1, 0}, .payload = 256};
    // The size is exactly 2^32, whose low 32 bits are 0, so a truncated size would seem to fit
    // into the 256 bytes present.
    host::HResult hr;
    load(make_dds(s), &hr);
    EXPECT_EQ(hr, gpu::kErrorHandleEof);
    // Now a single slice fits in 32 bits, 2^28 bytes, but 2048 of them make 2^39, so the running
    // total must be wide too.
    s.ext.array_size = 2048;
    s.width = s.height = 4096;
    load(make_dds(s), &hr);
    EXPECT_EQ(hr, gpu::kErrorHandleEof);
}

TEST_F(DdsTest, FillInitDataSkipsMipsAboveTheLimit) {
    std::vector<uint8_t> texels(64 * 64 * 4 * 2);
    gpu::SubresourceData init[14];
    uint32_t w, h, d, skip;
    ASSERT_EQ(dds_fill_init_data(64, 64, 1, 7, 1, gpu::kFormatR8G8B8A8Unorm, 16, texels.size(), texels.data(), &w, &h, &d,
                                 &skip, init),
              host::kOk);
    // With a limit of 16 the levels 64 and 32 are dropped, and init[0] describes the 16 x 16
    // level.
    EXPECT_EQ(skip, 2u);
    EXPECT_EQ(w, 16u);
    // Skipped levels still move the source pointer: 16384 + 4096 bytes lie before the first kept
    // one.
    EXPECT_EQ(init[0].sys_mem, texels.data() + 64 * 64 * 4 + 32 * 32 * 4);
    EXPECT_EQ(init[0].sys_mem_pitch, 64u);
    EXPECT_EQ(init[4].sys_mem_pitch, 4u);
    // Block rows: BC1 at 6 x 6 is 2 x 2 blocks of 8 bytes.
    ASSERT_EQ(dds_fill_init_data(6, 6, 1, 1, 1, gpu::kFormatBc1Unorm, 0, texels.size(), texels.data(), &w, &h, &d, &skip, init),
              host::kOk);
    EXPECT_EQ(init[0].sys_mem_pitch, 16u);
    EXPECT_EQ(init[0].sys_mem_slice_pitch, 32u);
    // The limit of 0 keeps every level. This format stores pixels in pairs of 4 bytes, so a width
    // of 5 rounds up to 3 pairs, or 12 bytes.
    ASSERT_EQ(dds_fill_init_data(5, 1, 1, 1, 1, gpu::kFormatR8G8B8G8Unorm, 0, texels.size(), texels.data(), &w, &h, &d, &skip, init),
              host::kOk);
    EXPECT_EQ(init[0].sys_mem_pitch, 12u);
}

TEST(DdsFormats, BitsPerPixelOfEveryFormatAFileMayName) {
    // The platform's bit counts by format number, 0 for what a file may not name.
    const struct {
        // Many entries sit at both ends of a run with equal size: 22 is still 64 bits and 23 is
        // already 32, so a range that is off by one is caught.
        uint32_t format, bits;
    } cases[] = {{0, 0},   {1, 128}, {4, 128}, {5, 96},  {8, 96},  {9, 64},  {22, 64}, {23, 32}, {47, 32},
                 {48, 16}, {59, 16}, {60, 8},  {65, 8},  {66, 1},  {67, 32}, {68, 32}, {69, 32}, {70, 4},
                 {72, 4},  {73, 8},  {78, 8},  {79, 4},  {81, 4},  {82, 8},  {84, 8},  {85, 16}, {86, 16},
                 {87, 32}, {93, 32}, {94, 8},  {99, 8},  {100, 0}, {115, 0}, {200, 0}};
    for (const auto& c : cases) EXPECT_EQ(dxgi_bits_per_pixel(c.format), c.bits) << c.format;
}

TEST(DdsFormats, LevelPitchesOfBlockPackedAndBitFormats) {
    std::vector<uint8_t> texels(4096);
    // One element is enough because each case has one mip and one slice.
    gpu::SubresourceData init[1];
    uint32_t w, h, d, skip;
    const struct {
        uint32_t format, width, height, row, slice;
    } cases[] = {
        {71, 5, 5, 16, 32},    // BC1: 2 x 2 blocks of 8 bytes
        {84, 1, 1, 16, 16},    // BC5: one block of 16 bytes
        {98, 9, 4, 48, 48},    // BC7: 3 blocks across, one row
        {69, 3, 2, 8, 16},     // 4:2:2: two pixel pairs of 4 bytes
        {66, 9, 2, 2, 4},      // one bit per pixel, rounded up to whole bytes
        {2, 3, 2, 48, 96},     // four 32-bit floats
    };
    for (const auto& c : cases) {
        ASSERT_EQ(dds_fill_init_data(c.width, c.height, 1, 1, 1, c.format, 0, texels.size(), texels.data(), &w, &h, &d,
                                     &skip, init),
                  host::kOk)
            << c.format;
        EXPECT_EQ(init[0].sys_mem_pitch, c.row) << c.format;
        EXPECT_EQ(init[0].sys_mem_slice_pitch, c.slice) << c.format;
    }
}

TEST_F(DdsTest, FailedCreationRetriesWithoutTheMipsTheLevelCannotHold) {
    // A 9_1 device holds cubes up to 512: a 1024 cube with 11 mips is created again from 512.
    RenderDevice::destroy(device_);
    // Has to precede make, since the level is settled when the device is created.
    GpuControl::force_feature_level(gpu::kFeatureLevel9_1);
    ASSERT_NE(make(default_settings()), nullptr);
    size_t payload = 0;
    // Halving ends the loop after s = 1, giving 11 levels. Partial blocks count as whole ones, so
    // levels 4, 2 and 1 take one block each; a face comes to 87383 blocks or 699064 bytes.
    for (uint32_t s = 1024; s >= 1; s /= 2) payload += static_cast<size_t>(std::max(1u, (s + 3) / 4)) * std::max(1u, (s + 3) / 4) * 8;
    DdsSpec cube{.width = 1024, .height = 1024, .mips = 11, .caps2 = kDdsCaps2Cubemap | kDdsCaps2AllFaces,
                 .four_cc = dds_four_cc('D', 'X', 'T', '1'), .payload = payload * 6};
    const std::vector<uint8_t> file = make_dds(cube);
    // Makes the full-size attempt fail; the load still ends in success, so a second creation went
    // through.
    GpuControl::fail(gpu::GpuDeviceOp::kCreateTexture2d, host::kErrorInvalidArg);
    host::HResult hr;
    const TextureEntry* e = device_->texture(load(file, &hr));
    ASSERT_EQ(hr, host::kOk);
    EXPECT_EQ(e->width, 512u);
    EXPECT_EQ(e->mips, 10u);
    EXPECT_EQ(e->flags & kTextureCube, kTextureCube);
    // Face 1's first kept level follows face 0's whole chain and face 1's 1024 level.
    const size_t level0 = 256 * 256 * 8;
    // The kept chain has 10 mips, so subresource 10 is mip 0 of face 1. Its first two bytes are 8
    // and 15 by the payload pattern, whereas the same level of face 0 starts with 0 and 7.
    const uint8_t* expected = file.data() + 128 + payload + level0;
    EXPECT_EQ(e->resource->subresource(10).bytes[0], expected[0]);
    EXPECT_EQ(e->resource->subresource(10).bytes[1], expected[1]);
}
