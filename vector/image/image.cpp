/*
 * Builds pictures as RGBA pixels plus a JPEG stream under a byte budget, from files, stored blobs
 * or raw pixels. The loading paths run through ImageData::decode, which decodes, optionally
 * stretches, and then keeps the input JPEG or calls encode_jpeg; Image::set_pixels fills the
 * pixels itself and goes on to resize and encode_jpeg. Images are created as zeroed memory, so all
 * zeros has to remain a valid empty image. Heap images end with image_free, while those made by
 * the script class end with destruct_image.
 */
#include "vector/image/image.h"
#include "vector/image/image_loader.h"

#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cstring>
#include <new>

#include "script/binding/file_system.h"
#include "script/binding/heap.h"
#include "vector/image/picture_file.h"

LuaBoundClass g_image_class;

namespace {

// width x height x 4 as a byte count, or -1 when a size is negative or the product leaves int32.
int64_t pixel_bytes(int32_t width, int32_t height) {
    // The limit exists because buffer lengths are int32: 23170 x 23170 gives 2147395600 and
    // passes, 23171 x 23171 gives 2147580964 and returns -1. A zero side gives 0, not -1, so
    // callers that need pixels test for that themselves.
    if (width < 0 || height < 0) return -1;
    int64_t n = static_cast<int64_t>(width) * height * 4;
    return n > 0x7FFFFFFF ? -1 : n;
}

int32_t read_le32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift, since a high byte of 0x80 or more shifted
    // by 24 would not fit a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The stream [offset, offset + length) lies inside a blob of blob_length bytes.
bool stream_inside(int32_t offset, int32_t length, int32_t blob_length) {
    // The length is compared with what remains after the offset because offset + length could
    // overflow. In a blob of 100 bytes, offset 24 allows a length of 76 but not 77.
    return offset >= 0 && length >= 0 && offset <= blob_length && length <= blob_length - offset;
}

// No constructor runs; the zeroed block is the empty image, with null buffers that image_free can
// clear even after a failed decode.
Image* new_image() {
    void* p = engine_heap().allocate(sizeof(Image), alignof(Image) < 16 ? 16 : alignof(Image));
    if (!p) return nullptr;
    std::memset(p, 0, sizeof(Image));
    return static_cast<Image*>(p);
}

}  // namespace

// Receives the encoder's output piece by piece. used == capacity is the mark for "did not fit", so
// a stream must stay at least one byte below capacity: with capacity 10 and 6 bytes used, 3 more
// are stored, but 4 more set the mark. Once set, it holds for the rest of that encode, as no later
// piece passes the test.
void jpeg_write_sink(void* context, void* bytes, int count) {
    auto* sink = static_cast<JpegSink*>(context);
    if (count < 0) return;
    if (sink->used + static_cast<int64_t>(count) < sink->capacity) {
        std::memcpy(sink->data + sink->used, bytes, static_cast<size_t>(count));
        sink->used += count;
    } else {
        sink->used = sink->capacity;
    }
}

// Frees the buffers but leaves width, height and jpeg_size as they were, so the data pointers, not
// the sizes, tell whether anything is held.
void ImageData::clear() {
    pixels.free();
    jpeg.free();
}

void ImageData::release() {
    clear();
    jpeg_size = 0;
}

bool ImageData::decode(const uint8_t* data, int32_t length, int32_t max_width, int32_t max_height, int32_t budget,
                       std::string* problem) {
    // The old buffers go first, so a failed decode does not bring the previous picture back.
    clear();
    width = height = 0;
    if (!data || length <= 0) return false;
    DecodedPicture picture = decode_picture(data, static_cast<size_t>(length));
    if (picture.problem != PictureProblem::none) {
        // Only these two problems are passed on; for others the caller's text stays untouched and
        // DataImageRequest supplies a general one.
        if (problem && (picture.problem == PictureProblem::too_large || picture.problem == PictureProblem::cut))
            *problem = picture_problem_text(picture);
        return false;
    }
    const int32_t w = picture.width, h = picture.height;
    const int64_t bytes = pixel_bytes(w, h);
    if (bytes < 0) return false;
    // Every picture buffer is an engine-heap block and frees the same way.
    uint8_t* rgba = picture.take_heap_pixels();
    if (!rgba) return false;
    // The block now belongs to pixels; take_heap_pixels has already detached it from `picture`.
    pixels.adopt(rgba, static_cast<int32_t>(bytes));
    width = w;
    height = h;
    // Stretches to exactly the given size without keeping proportions: with 1024 and 1024, a 400 x
    // 300 picture becomes 1024 x 1024. Zero for either keeps the decoded size.
    if (max_width != 0 && max_height != 0) resize(max_width, max_height);
    // Keeping the original bytes avoids a second lossy encode. The stream then has the size of the
    // file's picture, which can differ from that of the stretched pixels.
    if (length <= budget && starts_with_jpeg_soi(data, static_cast<size_t>(length))) {
        if (!jpeg.assign(data, length)) return false;
        jpeg_size = length;
        return true;
    }
    return encode_jpeg(budget);
}

void ImageData::resize(int32_t new_width, int32_t new_height) {
    if (new_width == width && new_height == height) return;
    int64_t bytes = pixel_bytes(new_width, new_height);
    OwnedBytes resized{};
    // The zeros are row strides, meaning tightly packed rows, and 4 is the channel count.
    if (bytes > 0 && resized.resize(static_cast<int32_t>(bytes)) && pixels.data && width > 0 && height > 0)
        stbir_resize_uint8(pixels.data, width, height, 0, resized.data, new_width, new_height, 0, 4);
    pixels.free();
    pixels = resized;
    width = new_width;
    height = new_height;
    // The stream shows the picture before the resize, so it cannot stay; decode and set_pixels
    // store a new one afterwards.
    jpeg.free();
}

bool ImageData::encode_jpeg(int32_t budget) {
    if (budget < 0) budget = 0;
    jpeg_size = 0;
    // The whole budget is reserved once and each quality attempt writes over the last, so the
    // buffer is longer than the stream and jpeg_size gives the real length.
    if (!jpeg.resize(budget)) return false;
    // An empty picture has nothing to encode and counts as success with jpeg_size 0.
    if (!pixels.data || width <= 0 || height <= 0) return true;
    // Every 8 x 8 luminance block of a baseline stream costs at least two bits (a DC code and an
    // end-of-block or AC code), and the stream's headers take bytes too, so no quality fits a
    // picture of 256 or more pixels per budget byte. Refusing it here saves a hundred full
    // encodes: a stored stream of a few hundred bytes in another format can unpack to millions of
    // pixels.
    if (static_cast<int64_t>(width) * height / 256 >= budget) return false;
    // used starts at the "did not fit" mark so that the loop runs its first attempt. It steps down
    // one quality at a time and stops at the first stream that fits, which is the highest fitting
    // quality.
    JpegSink sink{jpeg.data, budget, budget};
    for (int32_t q = kImageFirstQuality; q >= 1 && sink.used == budget; --q) {
        sink.used = 0;
        // Four channels go in, but JPEG has no alpha, so transparency survives only in the pixels.
        stbi_write_jpg_to_func(jpeg_write_sink, &sink, width, height, 4, pixels.data, q);
    }
    if (sink.used == budget) return false;  // not even quality 1 fits: no stream is kept
    jpeg_size = sink.used;
    return true;
}

void ImageData::copy_from(const ImageData& other) {
    // Copying onto itself would free the source in the clear() below.
    if (&other == this) return;
    clear();
    if (other.jpeg.data && other.jpeg_size > 0) jpeg.assign(other.jpeg.data, other.jpeg_size);
    int64_t bytes = pixel_bytes(other.width, other.height);
    // The stated size is checked against the real buffer length, so the copy cannot read past the
    // source's pixels.
    if (other.pixels.data && bytes > 0 && bytes <= other.pixels.length)
        pixels.assign(other.pixels.data, static_cast<int32_t>(bytes));
    width = other.width;
    height = other.height;
    jpeg_size = other.jpeg_size;
}

// Copies and then clears the source's buffers; the source keeps its width, height and jpeg_size.
void ImageData::take_from(ImageData& other) {
    if (&other == this) return;
    copy_from(other);
    other.clear();
}

void image_free(Image* image) {
    if (!image) return;
    image->thumbnail.clear();
    image->main.clear();
    engine_heap().free(image);
}

Image* Image::load(FileSystem* file_system, const NameArg& path, std::string* problem) {
    if (!file_system || !path.c_str()) return nullptr;
    FileHandle* file = file_system->open_for_reading(path.c_str(), kImageLargestFile);
    if (!file) return nullptr;
    int64_t size = file_system->size(file);
    // The bound is below 2^31, which makes the later cast of the size to int32 lossless.
    if (size < 0 || size > kImageLargestFile) {
        file_system->close(file);
        return nullptr;
    }
    uint8_t* bytes = nullptr;
    // For an empty file bytes stays null, and decode refuses that.
    if (size > 0) {
        bytes = static_cast<uint8_t*>(engine_heap().allocate(static_cast<size_t>(size)));
        if (!bytes) {
            file_system->close(file);
            return nullptr;
        }
        std::memset(bytes, 0, static_cast<size_t>(size));
        int64_t got = file_system->read(file, bytes, size);
        if (got > 0) file->position += got;
        // A short read is a failure; a partly filled buffer is never decoded.
        if (got != size) {
            engine_heap().free(bytes);
            file_system->close(file);
            return nullptr;
        }
    }
    Image* image = new_image();
    bool ok = image && image->main.decode(bytes, static_cast<int32_t>(size), kImageMainSize, kImageMainSize,
                                          kImageMainJpegBudget, problem);
    if (ok) {
        ImageData& t = image->thumbnail;
        // The thumbnail is resampled from the already stretched main pixels into a fixed 256 x 256
        // square, and 256 x 256 x 4 is the 0x40000 bytes reserved.
        t.width = t.height = kImageThumbnailSize;
        ok = t.pixels.resize(kImageThumbnailPixelBytes);
        if (ok) {
            stbir_resize_uint8(image->main.pixels.data, image->main.width, image->main.height, 0, t.pixels.data,
                               kImageThumbnailSize, kImageThumbnailSize, 0, 4);
            // The result is not tested: an image whose thumbnail stream misses the budget is still
            // delivered, with the thumbnail's jpeg_size at 0.
            t.encode_jpeg(kImageThumbnailJpegBudget);
        }
    }
    if (!ok && image) {
        image_free(image);
        image = nullptr;
    }
    // The file bytes can go on success too, since a kept JPEG was assigned to the image's own
    // buffer.
    if (bytes) engine_heap().free(bytes);
    file_system->close(file);
    return image;
}

Image* Image::load_from_value(const Uuid& id, const uint8_t* blob, int32_t blob_length) {
    if (!blob || blob_length < static_cast<int32_t>(sizeof(ImageBlobHeader))) return nullptr;
    // strcmp needs a terminator, so one must be found within the 8 tag bytes before the comparison
    // runs.
    if (std::memchr(blob, 0, 8) == nullptr || std::strcmp(reinterpret_cast<const char*>(blob), kImageTag) != 0)
        return nullptr;
    int32_t main_offset = read_le32(blob + 8), main_length = read_le32(blob + 12);
    int32_t thumb_offset = read_le32(blob + 16), thumb_length = read_le32(blob + 20);
    if (!stream_inside(main_offset, main_length, blob_length) || !stream_inside(thumb_offset, thumb_length, blob_length))
        return nullptr;
    Image* image = new_image();
    if (!image) return nullptr;
    image->id = id;
    // Zero sizes turn stretching off, and a budget equal to the stream's own length lets a JPEG
    // stream be kept byte for byte.
    bool ok = image->main.decode(blob + main_offset, main_length, 0, 0, main_length);
    ok = ok && image->thumbnail.decode(blob + thumb_offset, thumb_length, 0, 0, thumb_length);
    if (!ok) {
        image_free(image);
        return nullptr;
    }
    return image;
}

bool Image::set_pixels(const Uuid& new_id, OwnedBytes& source, int32_t width, int32_t height, int32_t main_width,
                       int32_t main_height, int32_t main_budget, int32_t thumb_width, int32_t thumb_height,
                       int32_t thumb_budget, bool flip) {
    int64_t bytes = pixel_bytes(width, height);
    if (width <= 0 || height <= 0 || bytes < 0 || !source.data || source.length < bytes) return false;
    if (pixel_bytes(main_width, main_height) < 0 || pixel_bytes(thumb_width, thumb_height) < 0) return false;
    if (main_budget < 0 || thumb_budget < 0) return false;
    id = new_id;
    // Turns the rows over in the caller's own buffer, so `source` stays flipped afterwards. With
    // height 5, rows 0 and 4 and rows 1 and 3 change places, and row 2 stays.
    if (flip) {
        const size_t row = static_cast<size_t>(width) * 4;
        auto* temp = static_cast<uint8_t*>(engine_heap().allocate(row));
        if (!temp) return false;
        for (int32_t i = 0; i < height / 2; ++i) {
            uint8_t* a = source.data + row * static_cast<size_t>(i);
            uint8_t* b = source.data + row * static_cast<size_t>(height - 1 - i);
            std::memcpy(temp, a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, temp, row);
        }
        engine_heap().free(temp);
    }
    auto build = [&](ImageData& d, int32_t w, int32_t h, int32_t budget) {
        d.release();
        // resize reads these as the size of the existing pixels, so they must hold the source size
        // before it is called.
        d.width = width;
        d.height = height;
        d.pixels.assign(source.data, source.length);
        if (w != 0 && h != 0) d.resize(w, h);
        return d.encode_jpeg(budget);
    };
    // Two separate results rather than one && chain, so the thumbnail is rebuilt even when the
    // main picture misses its budget.
    bool main_ok = build(main, main_width, main_height, main_budget);
    bool thumb_ok = build(thumbnail, thumb_width, thumb_height, thumb_budget);
    return main_ok && thumb_ok;
}

// ---------------------------------------------------------------- script class

namespace {

// image:set_pixels(id, bytes, width, height, main_width, main_height, main_budget,
//                  thumb_width, thumb_height, thumb_budget, flip)
int image_set_pixels(lua_State* L) {
    // The image is stack index 1, the id 2, the bytes 3, the eight numbers 4 to 11 and flip 12.
    Image* image = lua_self<Image>(L, g_image_class);
    Uuid id;
    std::memcpy(&id, LuaBinding::to_native(L, &g_uuid_class.descriptor, 2, nullptr), sizeof id);
    auto* source = static_cast<OwnedBytes*>(LuaBinding::to_native(L, &g_owned_bytes_class.descriptor, 3, nullptr));
    int32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = lua_check_int32(L, 4 + i);
    bool flip = lua_toboolean(L, 12) != 0;
    // Tested here as well as in Image::set_pixels so that the script error names the bytes
    // argument.
    if (v[0] <= 0 || v[1] <= 0 || pixel_bytes(v[0], v[1]) < 0 || source->length < pixel_bytes(v[0], v[1]))
        return luaL_argerror(L, 3, "pixel array shorter than width x height x 4");
    // A picture whose stream does not fit its budget also ends here.
    if (!image->set_pixels(id, *source, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], flip))
        return luaL_error(L, "set_pixels: sizes or budgets out of range");
    return 0;
}

void construct_image(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(Image));
}
// Frees the buffers only, not the object's own block, unlike image_free.
void destruct_image(LuaClassDescriptor*, void* object) {
    auto* image = static_cast<Image*>(object);
    image->thumbnail.clear();
    image->main.clear();
}

const LuaMethod kImageMethods[] = {{"set_pixels", image_set_pixels}};
// set_pixels converts its arguments through the descriptors of these two classes.
LuaBoundClass* const kImagePrerequisites[] = {&g_uuid_class, &g_owned_bytes_class};

const LuaClassSpec kImageSpec{.name = "Image", .bound = &g_image_class, .storage = kLuaStorageObject,
                              .alignment = 8, .size_of = lua_size_of<Image>, .construct = construct_image,
                              .ctor_arg_count = 0, .destruct = destruct_image, .methods = kImageMethods,
                              .prerequisites = kImagePrerequisites};

LUA_REGISTER_CLASS(kImageSpec);

}  // namespace

// ---- image loaders ----

LuaBoundClass g_image_loader_class;

namespace {

// Loaders are engine objects handed to scripts; scripts do not create them.
const LuaClassSpec kImageLoaderSpec{.name = "ImageLoader", .bound = &g_image_loader_class, .storage = kLuaStorageObject,
                                    .alignment = 8};
LUA_REGISTER_CLASS(kImageLoaderSpec);

}  // namespace
