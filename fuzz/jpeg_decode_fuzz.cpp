// Fuzz entry: whole-image JPEG decode from memory.
#include <cstddef>
#include <cstdint>

#include "script/binding/heap.h"
#include "vector/jpeg/jpeg_decoder.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    JpegMemoryStream stream(data, static_cast<int32_t>(size));
    int32_t width = 0, height = 0, components = 0;
    uint8_t* pixels = jpeg_decode_rgba(&stream, &width, &height, &components);
    if (pixels) {
        // Touch the first and last pixel so that a short buffer shows.
        volatile uint8_t sink = pixels[0];
        sink = pixels[static_cast<size_t>(width) * height * 4 - 1];
        (void)sink;
        engine_heap().free(pixels);
    }
    return 0;
}

// The seeds are the committed JPEG files; the engine has no writer of its own for them.
std::vector<FuzzSeed> fuzz_seeds() { return {}; }

