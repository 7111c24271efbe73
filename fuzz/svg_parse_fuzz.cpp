// Fuzz entry: SVG text to shapes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vector/svg/svg_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(size + 1);
    if (size) std::memcpy(text.data(), data, size);
    text[size] = 0;
    SvgImage::destroy(SvgParser::create(text.data()));
    return 0;
}
