#pragma once
// Picture files decoded whole into 8-bit RGBA for the engine's picture readers (the interface's
// textures, the appearance layers' pictures, image objects). A file's header is read first: a
// picture past the reader's bound is refused by the size it states, before anything is decoded
// or allocated; a file that ends before its pixels is refused as cut, where the image library
// would take the missing pixels as zeros. JPEG streams go to the engine's own decoder, every
// other kind to the image library.
#include <cstddef>
#include <cstdint>
#include <string>

// The longest side and the most pixels a reader takes.
struct PictureBound {
    int32_t max_side;
    int64_t max_pixels;
};
// The bound of the engine's picture readers: a side of 8192 and 16,777,216 pixels (64 MiB of
// RGBA, a 4096 x 4096 picture). Nothing the engine draws from a picture file needs more: image
// objects keep at most 1024 x 1024, and an interface or appearance texture larger than 4096 x 4096
// is past what any screen shows of it; a larger picture costs seconds and gigabytes to decode.
inline constexpr PictureBound kPictureBound{8192, int64_t{4096} * 4096};

enum class PictureProblem { none, not_a_picture, too_large, cut, no_memory };

// A decoded picture, or the reason there is none.
struct DecodedPicture {
    uint8_t* pixels = nullptr;  // width x height x 4 bytes, rows top to bottom (release() frees)
    int32_t width = 0;
    int32_t height = 0;
    PictureProblem problem = PictureProblem::not_a_picture;
    // The size the file's header states (0 x 0 when it has no header the readers know).
    int32_t stated_width = 0;
    int32_t stated_height = 0;
    const char* reason = "";  // for not_a_picture: what the decoder said

    DecodedPicture() = default;
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;
    DecodedPicture(DecodedPicture&& other) noexcept;
    DecodedPicture& operator=(DecodedPicture&& other) noexcept;
    ~DecodedPicture() { release(); }
    void release();
    // The pixels as an engine-heap block the caller frees with engine_heap().free (null when
    // there are none or no copy could be had); the picture keeps none.
    uint8_t* take_heap_pixels();

private:
    friend DecodedPicture decode_picture(const uint8_t* data, size_t size, const PictureBound& bound);
    bool from_heap_ = false;  // the pixels are an engine-heap block, else the image library's
};

DecodedPicture decode_picture(const uint8_t* data, size_t size, const PictureBound& bound = kPictureBound);

// The JPEG signature, by which decode_picture hands a file to the engine's decoder: 0xFF, any
// further 0xFF fill bytes, then the SOI code 0xD8.
bool starts_with_jpeg_soi(const uint8_t* data, size_t length);

// The whole of a picture file named by its path (not through the data files): only a regular file
// of at most `max_bytes`, opened without waiting. False, with `problem` as the rest of a sentence
// about the path ("is a FIFO, not a regular file", "is 300000000 bytes, more than ..."), or left
// empty for a missing file.
bool read_picture_file(const char* path, int64_t max_bytes, std::string* bytes, std::string* problem);

// The problem as the rest of a sentence about the file: "states a 16384 x 16384 picture, more than
// this reader takes (a side of at most 8192 and at most 16777216 pixels)", "ends before its
// pixels: the file is cut", "is not a picture (<reason>)", "is too large to decode now (no memory
// for its pixels)".
std::string picture_problem_text(const DecodedPicture& picture, const PictureBound& bound = kPictureBound);
