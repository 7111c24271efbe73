// Fuzz entry: SVG text to shapes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vector/svg/svg_parser.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(size + 1);
    if (size) std::memcpy(text.data(), data, size);
    text[size] = 0;
    SvgImage::destroy(SvgParser::create(text.data()));
    return 0;
}

// The seeds are the committed SVG texts; the engine has no writer of its own for them.
std::vector<FuzzSeed> fuzz_seeds() { return {}; }

