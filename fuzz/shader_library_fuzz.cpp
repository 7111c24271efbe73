// Shader libraries and vertex-format libraries through the headless device. Input: a kind byte
// (even: shader library, odd: vertex formats), a 32-bit little-endian header size H, H header
// bytes, then the data part. Each part sits in an engine block of exactly its size, aligned as
// the loaders' reads align it. An accepted library registers its shaders or input layouts, is
// looked up and is released again; a refused one leaves no device object behind.
#include <cstring>

#include "fuzz/fuzz_render_device.h"
#include "fuzz/fuzz_support.h"
#include "host/testing/gpu_control.h"
#include "render/render_device.h"
#include "render/shader_library.h"
#include "render/shader_library_loader.h"
#include "script/binding/heap.h"

namespace {

// Splits the input into two heap copies, gives them to a validator and then to the matching
// loader, and requires that whatever loads had also passed the validator. The reverse is not
// required: a library may validate and still be refused. The count of live device objects is taken
// before loading and compared after the release, and the copies are freed only then. The seeds go
// through framed, which writes the same framing that the entry takes apart.
RenderDevice* device() { return fuzz::render_device(64); }

// Returns a block the caller must free, or null for an empty part; the entry passes that null on
// with size 0 and later to free as well. With no slack after the last byte asked for, a read past
// the part is also a read past the request.
uint8_t* exact_part(const uint8_t* bytes, size_t n) {
    if (n == 0) return nullptr;
    auto* block = static_cast<uint8_t*>(engine_heap().allocate(n, 16));
    fuzz::expect(block != nullptr, "no memory for a library part");
    std::memcpy(block, bytes, n);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // Five bytes hold the kind and the header size; with fewer, size - 5 would wrap around. The
    // upper limit keeps the later casts to 32 bits exact.
    if (size < 5 || size > (1u << 24)) return 0;
    const bool formats = data[0] & 1;
    uint32_t header_size;
    std::memcpy(&header_size, data + 1, 4);
    const size_t rest = size - 5;
    // An oversized header claim is cut to what is there instead of being rejected: 20 input bytes
    // claiming a header of 1000 give a header of 15 and an empty data part.
    if (header_size > rest) header_size = static_cast<uint32_t>(rest);
    uint8_t* header = exact_part(data + 5, header_size);
    uint8_t* part = exact_part(data + 5 + header_size, rest - header_size);
    const ShaderLibraryParts parts{header, header_size, part, static_cast<uint32_t>(rest - header_size)};
    RenderDevice* dev = device();
    fuzz::expect(dev != nullptr, "no headless device");
    const int64_t live = host::gpu::GpuControl::live_objects();
    int32_t slot = -1;
    if (formats) {
        const bool valid = validate_vertex_format_library(parts);
        if (load_vertex_format_library(dev, &slot, parts)) {
            fuzz::expect(valid, "a vertex-format library that does not check was loaded");
            // The seeds contain a format of this name, so the lookup can hit; for other inputs a
            // miss is just as acceptable, and the result is only consumed.
            fuzz::consume(find_vertex_format(dev, library_name_hash("position")));
            unload_vertex_format_library(dev, slot);
        }
    } else {
        const bool valid = ShaderLibrary::validate(parts);
        if (ShaderLibrary* lib = ShaderLibrary::create_shaders(dev, &slot, parts)) {
            fuzz::expect(valid, "a shader library that does not check was created");
            fuzz::consume(reinterpret_cast<uintptr_t>(lib));
            ShaderLibrary::release(dev, slot);
        } else {
            // The loader got the address of slot, so a refusal has to leave the initial -1 in
            // place.
            fuzz::expect(slot == -1, "a refused library kept a slot");
        }
    }
    fuzz::expect(host::gpu::GpuControl::live_objects() == live, "device objects left behind");
    engine_heap().free(part);
    engine_heap().free(header);
    return 0;
}

namespace {

// For a header of 96 bytes and 40 bytes of data the result is 141 bytes long, with the header at
// offset 5 and the data at 101.
std::vector<uint8_t> framed(uint8_t kind, const LibraryFile& file) {
    const uint32_t h = static_cast<uint32_t>(file.header.size());
    std::vector<uint8_t> out(5);
    out[0] = kind;
    std::memcpy(out.data() + 1, &h, 4);
    out.insert(out.end(), file.header.begin(), file.header.end());
    out.insert(out.end(), file.data.begin(), file.data.end());
    return out;
}

}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    ShaderLibraryWriter w;
    w.add_shader(kLibraryPixel, {'p', 's', '0'});
    w.add_shader(kLibraryPixel, {'p', 's', '1'});
    w.add_shader(kLibraryVertex, {'v', 's', '0'});
    for (int32_t pixel : {0, 1}) {
        GraphicsProgram p = ShaderLibraryWriter::make_program(pixel, 0);
        p.constant_buffer_masks[0] = 0xF;
        p.constant_buffer_union = 0xF;
        p.signature = 0xABCD;
        w.add_program(p);
    }
    w.add_constant_buffer(0, std::vector<uint8_t>(64, 0x11));
    ShaderLibraryWriter::Technique t;
    t.name = "opaque";
    t.passes = {{{0x1, 1}, {0, 0}}};
    t.layouts = {{"frame", 0, 0, {{"tint", 0}, {"scale", 16}}}};
    t.groups = {{"surface", 1, {{"albedo", 0}}}};
    w.add_technique(t);
    const LibraryFile library = w.build();

    VertexFormatLibraryWriter f;
    VertexFormatLibraryWriter::Format position;
    position.name = "position";
    // 0xABCD is also the signature given to both programs above; 0x1234 and 0x5555 match neither
    // of them.
    position.variants.push_back({0xABCD, {{"POSITION", 0, 6, 0, 0, 0, 0}}, {}});
    position.variants.push_back({0x1234, {{"POSITION", 0, 6, 0, 0, 0, 0}, {"TEXCOORD", 0, 16, 0, 12, 0, 0}}, {1, 2, 3}});
    f.add_format(position);
    VertexFormatLibraryWriter::Format skinned;
    skinned.name = "skinned";
    skinned.vertex_slots = 2;
    skinned.variants.push_back({0x5555, {{"BLENDINDICES", 0, 30, 1, 0, 0, 0}}, {9}});
    f.add_format(skinned);
    const LibraryFile formats = f.build();

    std::vector<FuzzSeed> seeds;
    seeds.push_back({"shader_library.bin", framed(0, library)});
    seeds.push_back({"vertex_formats.bin", framed(1, formats)});
    LibraryFile cut = library;
    // framed records the halved size, so the split between header and data stays right and only
    // the header's own content ends early.
    cut.header.resize(cut.header.size() / 2);
    seeds.push_back({"shader_library_cut.bin", framed(0, cut)});
    LibraryFile no_data = formats;
    // An empty data part reaches the loader as a null pointer with size 0.
    no_data.data.clear();
    seeds.push_back({"vertex_formats_no_data.bin", framed(1, no_data)});
    LibraryFile counts = library;
    // The byte changes but nothing is added behind it, so the header announces more than it holds.
    // The size test keeps the write inside a short header.
    if (counts.header.size() > 0x30) counts.header[0x2c] = 0xFF;  // graphics technique count
    seeds.push_back({"shader_library_counts.bin", framed(0, counts)});
    return seeds;
}
