// Fuzz entry: an image rebuilt from a stored blob.
#include <cstddef>
#include <cstdint>

#include "vector/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    Uuid id{};
    Image* image = Image::load_from_value(id, data, static_cast<int32_t>(size));
    image_free(image);
    return 0;
}
