// Fuzz entry: an image rebuilt from a stored blob (its tag, the offsets and lengths of its two
// JPEG streams, then the streams). An image that loads is walked down to its pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "vector/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    Uuid id{};
    Image* image = Image::load_from_value(id, data, static_cast<int32_t>(size));
    if (image) {
        for (const ImageData* d : {&image->main, &image->thumbnail}) {
            fuzz::expect(d->width > 0 && d->height > 0 && d->pixels.data, "a loaded picture has pixels");
            fuzz::consume(d->pixels.data[static_cast<size_t>(d->width) * static_cast<size_t>(d->height) * 4 - 1]);
        }
    }
    image_free(image);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    // Both streams come from the image's own encoder, over a small gradient.
    std::vector<FuzzSeed> seeds;
    const int32_t width = 24, height = 16;
    OwnedBytes rgba{};
    if (!rgba.resize(width * height * 4)) return seeds;
    for (int32_t i = 0; i < width * height; ++i) {
        rgba.data[4 * i] = static_cast<uint8_t>(i * 7);
        rgba.data[4 * i + 1] = static_cast<uint8_t>(i / width * 16);
        rgba.data[4 * i + 2] = static_cast<uint8_t>(255 - i);
        rgba.data[4 * i + 3] = 255;
    }
    Image image{};
    const bool encoded = image.set_pixels(Uuid{}, rgba, width, height, 0, 0, 8192, 8, 8, 2048, false);
    rgba.free();
    if (encoded) {
        std::vector<uint8_t> blob(24, 0);
        std::memcpy(blob.data(), kImageTag, sizeof(kImageTag));
        const auto put = [&](size_t at, int32_t v) {
            for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        };
        const int32_t main_length = image.main.jpeg_size, thumb_length = image.thumbnail.jpeg_size;
        put(8, 24);
        put(12, main_length);
        put(16, 24 + main_length);
        put(20, thumb_length);
        blob.insert(blob.end(), image.main.jpeg.data, image.main.jpeg.data + main_length);
        blob.insert(blob.end(), image.thumbnail.jpeg.data, image.thumbnail.jpeg.data + thumb_length);
        seeds.push_back({"gradient.img", blob});
        // The same streams with the thumbnail overlapping the main stream's tail.
        put(16, 24 + main_length - 8);
        seeds.push_back({"overlapping.img", blob});
    }
    image.main.release();
    image.thumbnail.release();
    return seeds;
}
