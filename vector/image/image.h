#pragma once
// Images: an identified picture kept at full size and as a thumbnail, each as RGBA pixels and as
// a JPEG stream bounded by a byte budget. Decoding, resampling and encoding go through stb.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/owned_bytes.h"
#include "script/binding/time_ids.h"

class FileSystem;

constexpr int32_t kImageMainSize = 1024;
constexpr int32_t kImageMainJpegBudget = 0x31000;
constexpr int32_t kImageThumbnailSize = 256;
constexpr int32_t kImageThumbnailPixelBytes = 0x40000;
constexpr int32_t kImageThumbnailJpegBudget = 0x1000;
constexpr int64_t kImageLargestFile = 0xC7FFFFF;
constexpr int32_t kImageFirstQuality = 100;
// The tag that opens a stored image blob.
constexpr char kImageTag[] = "IMG";

struct ImageData {
    int32_t width;
    int32_t height;
    int32_t jpeg_size;
    OwnedBytes pixels;  // width x height x 4, rows top to bottom, R, G, B, A
    OwnedBytes jpeg;    // storage sized to the encoding budget; the first jpeg_size bytes are the stream

    // Decodes any file type stb reads (JPEG streams with the engine's decoder), within the bound
    // of the engine's picture readers (a picture past it, or a file that ends before its pixels,
    // is refused with `problem` saying so as decode_picture does); stretches to max_width x
    // max_height when both are non-zero; keeps the input as the JPEG when it is a JPEG within the
    // budget, else encodes.
    bool decode(const uint8_t* data, int32_t length, int32_t max_width, int32_t max_height, int32_t budget,
                std::string* problem = nullptr);
    void resize(int32_t new_width, int32_t new_height);
    // Highest quality from 100 down whose stream is below the budget; jpeg_size = budget and
    // false when even quality 1 misses it (nothing of that attempt is kept).
    bool encode_jpeg(int32_t budget);
    void clear();
    void release();
    void copy_from(const ImageData& other);
    void take_from(ImageData& other);
};
static_assert(offsetof(ImageData, pixels) == 16 && sizeof(ImageData) == 64);

struct JpegSink {
    uint8_t* data;
    int32_t capacity;
    int32_t used;
};
void jpeg_write_sink(void* sink, void* bytes, int count);

// The stored form: a tag and the offsets and lengths of the two JPEG streams, little-endian.
struct ImageBlobHeader {
    char tag[8];
    int32_t main_offset;
    int32_t main_length;
    int32_t thumbnail_offset;
    int32_t thumbnail_length;
};
static_assert(sizeof(ImageBlobHeader) == 24 && offsetof(ImageBlobHeader, main_offset) == 8 &&
              offsetof(ImageBlobHeader, main_length) == 12 && offsetof(ImageBlobHeader, thumbnail_offset) == 16 &&
              offsetof(ImageBlobHeader, thumbnail_length) == 20);

struct alignas(8) Image {
    Uuid id;
    ImageData main;
    ImageData thumbnail;

    // New image from a file (heap-owned, freed with image_free), or null; a file past the image
    // objects' bound (kImageLargestFile bytes) is not read, and a picture the decode refuses by its
    // header or as cut gives `problem` as decode does (left empty for other failures).
    static Image* load(FileSystem* file_system, const NameArg& path, std::string* problem = nullptr);
    // New image from a stored blob of blob_length bytes, or null when the tag, an offset or a
    // length is wrong or a stream does not decode.
    static Image* load_from_value(const Uuid& id, const uint8_t* blob, int32_t blob_length);
    // Rebuilds both pictures from RGBA pixels; false (image unchanged) for a short source or
    // sizes that are not positive or overflow.
    bool set_pixels(const Uuid& new_id, OwnedBytes& source, int32_t width, int32_t height, int32_t main_width,
                    int32_t main_height, int32_t main_budget, int32_t thumb_width, int32_t thumb_height,
                    int32_t thumb_budget, bool flip);
};

// Clears both pictures and frees an image from load or load_from_value.
void image_free(Image* image);

extern LuaBoundClass g_image_class;
