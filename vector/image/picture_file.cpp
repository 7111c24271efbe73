/*
 * Turns the bytes of a picture file into RGBA pixels within a size bound, and says in words why a
 * file was refused. decode_picture sends JPEG data to the engine's decoder and everything else to
 * stb_image, which reads through FileBytes so that a truncated file is noticed. The DecodedPicture
 * it returns owns the pixels and remembers which allocator they came from, because the two
 * decoders use different ones. read_picture_file fetches the bytes of a file, and
 * picture_problem_text words a result for a report.
 */
#include "vector/image/picture_file.h"

#include <stb_image.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "host/os/files.h"
#include "script/binding/heap.h"
#include "vector/jpeg/jpeg_decoder.h"

// Accepts one or more 0xFF bytes followed by 0xD8, so FF D8 and FF FF D8 both count, while a run
// of FF that reaches the end of the data does not.
bool starts_with_jpeg_soi(const uint8_t* data, size_t length) {
    if (!data || length < 2 || data[0] != 0xFF) return false;
    size_t i = 1;
    while (i < length && data[i] == 0xFF) ++i;
    return i < length && data[i] == 0xD8;
}

namespace {

// The bytes of a file as the image library reads them through its callbacks: it asks for more
// whenever it needs more, so a decoder asking for bytes after the last one shows a file that ends
// before what its header promised (read from memory, the library would take zeros instead).
struct FileBytes {
    const uint8_t* data;
    size_t size;
    // Never exceeds size; the unsigned subtractions size - at below rely on that.
    size_t at = 0;
    bool overran = false;

    static int read(void* user, char* out, int n) {
        auto* f = static_cast<FileBytes*>(user);
        if (n <= 0) return 0;
        const size_t left = f->size - f->at;
        // Only a request made with nothing left counts as overrun. With 10 bytes left, a request
        // for 128 returns 10 and sets no flag; the next request sets it.
        if (left == 0) {
            f->overran = true;
            return 0;
        }
        const size_t count = left < static_cast<size_t>(n) ? left : static_cast<size_t>(n);
        std::memcpy(out, f->data + f->at, count);
        f->at += count;
        return static_cast<int>(count);
    }
    static void skip(void* user, int n) {
        auto* f = static_cast<FileBytes*>(user);
        if (n < 0) {
            // A negative skip steps back. The value is widened before it is negated because the
            // lowest int has no positive counterpart, and a step beyond the start stops at 0.
            const size_t back = static_cast<size_t>(-static_cast<int64_t>(n));
            f->at = back > f->at ? 0 : f->at - back;
            return;
        }
        // Skipping exactly to the end is allowed: at 90 of 100 bytes, a skip of 10 is fine and a
        // skip of 11 is an overrun.
        if (static_cast<size_t>(n) > f->size - f->at) {
            f->overran = true;
            f->at = f->size;
            return;
        }
        f->at += static_cast<size_t>(n);
    }
    static int eof(void* user) {
        const auto* f = static_cast<const FileBytes*>(user);
        return f->at >= f->size ? 1 : 0;
    }
};

// Both limits are inclusive. With max_side 100 and max_pixels 5000, 100 x 50 passes and 100 x 51
// does not, though each side is allowed.
bool past(const PictureBound& bound, int64_t w, int64_t h) {
    return w > bound.max_side || h > bound.max_side || w * h > bound.max_pixels;
}

}  // namespace

// The assignment releases this object's pixels first, so they must start out null.
DecodedPicture::DecodedPicture(DecodedPicture&& other) noexcept { *this = std::move(other); }

DecodedPicture& DecodedPicture::operator=(DecodedPicture&& other) noexcept {
    if (this == &other) return *this;
    // Must run before from_heap_ is overwritten, or the old pixels would go to the wrong
    // allocator.
    release();
    // Leaving the source null keeps the two objects from freeing the same block.
    pixels = std::exchange(other.pixels, nullptr);
    width = other.width;
    height = other.height;
    problem = other.problem;
    stated_width = other.stated_width;
    stated_height = other.stated_height;
    reason = other.reason;
    from_heap_ = other.from_heap_;
    return *this;
}

// Can be called repeatedly, since the pointer is null after the first time.
void DecodedPicture::release() {
    if (!pixels) return;
    if (from_heap_) engine_heap().free(pixels);
    else stbi_image_free(pixels);
    pixels = nullptr;
}

// Passes ownership to the caller as an engine-heap block. Heap pixels are handed over directly;
// stb_image's are copied and the original freed. If the copy cannot be allocated the result is
// null and the pixels are gone all the same.
uint8_t* DecodedPicture::take_heap_pixels() {
    if (!pixels) return nullptr;
    if (from_heap_) return std::exchange(pixels, nullptr);
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    auto* copy = static_cast<uint8_t*>(engine_heap().allocate(bytes, 16));
    if (copy) std::memcpy(copy, pixels, bytes);
    release();
    return copy;
}

DecodedPicture decode_picture(const uint8_t* data, size_t size, const PictureBound& bound) {
    DecodedPicture out;
    // Both decoders take the length as an int, hence the upper limit.
    if (!data || size == 0 || size > 0x7FFFFFFF) {
        out.reason = size == 0 ? "the file is empty" : "the file is too large";
        return out;
    }
    const int length = static_cast<int>(size);
    if (starts_with_jpeg_soi(data, size)) {
        // The engine's own decoder: the image library's reads past its buffers on damaged JPEG data.
        JpegMemoryStream stream(data, length);
        int32_t w = 0, h = 0, n = 0;
        JpegRefusal refusal = JpegRefusal::none;
        uint8_t* rgba = jpeg_decode_rgba(&stream, &w, &h, &n, JpegBounds{bound.max_side, bound.max_pixels, length}, &refusal);
        // Stored even when the decode failed, because picture_problem_text quotes the stated size.
        out.stated_width = w, out.stated_height = h;
        if (!rgba) {
            out.problem = refusal == JpegRefusal::too_large ? PictureProblem::too_large
                          : refusal == JpegRefusal::cut     ? PictureProblem::cut
                                                            : PictureProblem::not_a_picture;
            out.reason = "a damaged or unsupported JPEG stream";
            return out;
        }
        out.pixels = rgba;
        out.from_heap_ = true;
        out.width = w, out.height = h;
        out.problem = PictureProblem::none;
        return out;
    }
    int w = 0, h = 0, n = 0;
    // Reads only the header, so an oversized picture is refused before memory for its pixels is
    // allocated.
    if (!stbi_info_from_memory(data, length, &w, &h, &n)) {
        out.reason = stbi_failure_reason() ? stbi_failure_reason() : "an unknown kind of file";
        return out;
    }
    out.stated_width = w, out.stated_height = h;
    if (past(bound, w, h)) {
        out.problem = PictureProblem::too_large;
        return out;
    }
    FileBytes bytes{data, size};
    const stbi_io_callbacks callbacks{FileBytes::read, FileBytes::skip, FileBytes::eof};
    int dw = 0, dh = 0;
    // The 4 asks for RGBA whatever the file holds; n receives the file's own channel count and is
    // not used further.
    stbi_uc* decoded = stbi_load_from_callbacks(&callbacks, &bytes, &dw, &dh, &n, 4);
    // Pixels alone do not prove a whole file: the decoder may return a picture after running out
    // of bytes. An overrun, or a size other than the header's, discards it.
    if (decoded && (bytes.overran || dw != w || dh != h)) {
        stbi_image_free(decoded);
        out.problem = PictureProblem::cut;
        return out;
    }
    if (!decoded) {
        out.problem = bytes.overran ? PictureProblem::cut : PictureProblem::not_a_picture;
        out.reason = stbi_failure_reason() ? stbi_failure_reason() : "the decoder refused it";
        // Comes last so that a lack of memory overrides the verdict above, as it says nothing
        // about the file itself.
        if (out.reason && std::strcmp(out.reason, "outofmem") == 0) out.problem = PictureProblem::no_memory;
        return out;
    }
    out.pixels = decoded;
    out.width = dw, out.height = dh;
    out.problem = PictureProblem::none;
    return out;
}

// False with an empty problem means a null path or a missing file; other failures carry a text.
// `problem` is written without a check, so it must not be null.
bool read_picture_file(const char* path, int64_t max_bytes, std::string* bytes, std::string* problem) {
    problem->clear();
    if (path && host::file_read_whole(path, max_bytes, bytes)) return true;
    // Fetched straight after the failed read, before another file operation can replace it.
    const host::OpenFailure failure = host::last_open_failure();
    if (!path || host::open_failure_is_missing(failure)) return false;
    char why[160];
    if (failure.error != 0) host::describe_open_failure(failure, why, sizeof why);
    else std::snprintf(why, sizeof why, "cannot be read whole");
    *problem = why;
    return false;
}

// Each text continues a sentence that begins with the file's name, as in "'name' ends before the
// pixels".
std::string picture_problem_text(const DecodedPicture& picture, const PictureBound& bound) {
    char text[256];
    switch (picture.problem) {
        case PictureProblem::none: return "is a picture";
        case PictureProblem::too_large:
            std::snprintf(text, sizeof text,
                          "states a %d x %d picture, more than this reader takes (a side of at most %d and at most %lld "
                          "pixels)",
                          picture.stated_width, picture.stated_height, bound.max_side,
                          static_cast<long long>(bound.max_pixels));
            return text;
        case PictureProblem::cut:
            std::snprintf(text, sizeof text, "ends before the pixels of the %d x %d picture it states: the file is cut",
                          picture.stated_width, picture.stated_height);
            return text;
        case PictureProblem::no_memory: return "cannot be decoded now (no memory for its pixels)";
        case PictureProblem::not_a_picture: break;
    }
    // A missing or empty reason falls back to a general one, so the brackets are not left empty.
    std::snprintf(text, sizeof text, "is not a picture (%s)", picture.reason && *picture.reason ? picture.reason : "damaged or of another kind");
    return text;
}
