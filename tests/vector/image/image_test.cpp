/*
 * Drives pictures through loading, scaling, JPEG encoding within a byte budget, and the tagged
 * blob form that carries a main picture and a thumbnail. Helpers generate pixels and files, and
 * the expected streams come from running the same stb encoder separately, so results are compared
 * byte for byte. Several tests note the engine heap's live block count first and compare it at the
 * end, which works only if all images made in between have been freed by then. The last tests
 * reach the same code through the script binding and the fuzz entry point.
 */
#include "vector/image/image.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "script/binding/file_system.h"
#include "script/binding/heap.h"
#include "tests/support/script_fixture.h"
#include "tests/vector/jpeg/jpeg_fixtures.h"

using jpeg_test::Bytes;

namespace {

// The encoder hands over its output in pieces, so the callback appends to the vector passed as
// context. The tests use the result as the reference for the engine's own streams.
Bytes stb_jpeg(const uint8_t* rgba, int w, int h, int quality) {
    Bytes out;
    stbi_write_jpg_to_func(
        [](void* c, void* d, int n) {
            auto* v = static_cast<Bytes*>(c);
            v->insert(v->end(), static_cast<uint8_t*>(d), static_cast<uint8_t*>(d) + n);
        },
        &out, w, h, 4, rgba, quality);
    return out;
}

// The stream the quality loop must keep: the highest quality whose output is below the budget.
Bytes expected_stream(const uint8_t* rgba, int w, int h, int budget) {
    // Walks down from 100 and stops at the first stream strictly below the budget, so a stream of
    // exactly budget bytes is passed over. An empty result means that no quality fits.
    for (int q = 100; q >= 1; --q) {
        Bytes s = stb_jpeg(rgba, w, h, q);
        if (static_cast<int>(s.size()) < budget) return s;
    }
    return {};
}

// The seed makes the picture repeatable, so two calls with the same arguments give the same bytes.
Bytes rgba_picture(int w, int h, uint32_t seed = 3) { return jpeg_test::test_picture(w, h, 4, seed); }

// Gradients with a few soft shapes: compresses like a photograph rather than like noise.
Bytes smooth_picture(int w, int h, int components) {
    Bytes px(static_cast<size_t>(w) * h * components);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c) {
                // Distance from a point at half the width and a third of the height. For 640 x 480
                // the squared limit below is 19200, a disc of radius about 138 with inverted
                // colours.
                int dx = x - w / 2, dy = y - h / 3;
                int v = (x * 255 / w) * (c + 1) / 3 + (y * 255 / h) * (3 - c) / 3;
                if (dx * dx + dy * dy < w * h / 16) v = 255 - v;
                // The sum of the two gradients can reach 338, and the mask wraps that to 82. A
                // fourth component is alpha and stays opaque.
                px[(static_cast<size_t>(y) * w + x) * components + c] = static_cast<uint8_t>(c == 3 ? 255 : v & 255);
            }
    return px;
}

Bytes png_file(int w, int h) {
    Bytes px = smooth_picture(w, h, 4);
    Bytes out;
    stbi_write_png_to_func(
        [](void* c, void* d, int n) {
            auto* v = static_cast<Bytes*>(c);
            v->insert(v->end(), static_cast<uint8_t*>(d), static_cast<uint8_t*>(d) + n);
        },
        &out, w, h, 4, px.data(), w * 4);
    return out;
}

// Creates a real file and returns its path; removing it is up to the caller.
std::string write_temp(const Bytes& b) {
    char path[] = "/tmp/image_testXXXXXX";
    // mkstemp fills in the X characters in place, so the array must be writable and holds the
    // final name afterwards.
    int fd = mkstemp(path);
    // The stream takes over the descriptor, so the fclose below closes both.
    FILE* f = fdopen(fd, "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
}

// The length is passed separately because a JPEG buffer's valid part is given by jpeg_size. A
// length of 0 gives an empty vector.
Bytes bytes_of(const OwnedBytes& b, int32_t n) { return Bytes(b.data, b.data + n); }

// Loaded images go back through image_free and not through delete, which this deleter ensures on
// early test exits too.
struct ImageDeleter {
    void operator()(Image* i) const { image_free(i); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

ImagePtr load_file(const Bytes& file) {
    std::string path = write_temp(file);
    HostFileSystem fs;
    ImagePtr image(Image::load(&fs, NameArg(path.c_str())));
    // The file is removed before the image is used, so the image must own all it needs by now.
    std::remove(path.c_str());
    return image;
}

// A file system that serves one file of a given size: the first bytes from `head`, then zeros.
class SizedFileSystem final : public FileSystem {
public:
    SizedFileSystem(Bytes head, int64_t size) : head_(std::move(head)), size_(size) {}
    FileHandle* open(const char*, int32_t, int32_t, int32_t) override {
        ++opened;
        // The one handle is shared by all opens, so this stands for a single open file at a time.
        return &handle_;
    }
    int64_t read(FileHandle* h, void* buffer, int64_t n) override {
        int64_t count = std::min<int64_t>(n, size_ - h->position);
        // Becomes negative once the position is past the stored head, and then nothing is copied.
        int64_t from_head = std::min<int64_t>(count, static_cast<int64_t>(head_.size()) - h->position);
        if (from_head > 0) std::memcpy(buffer, head_.data() + h->position, static_cast<size_t>(from_head));
        // Counts the bytes served, including those beyond the head, so a test can see whether a
        // file was read at all.
        bytes_read += count;
        return count;
    }
    int64_t write(FileHandle*, const void*, int64_t) override { return 0; }
    int64_t size(FileHandle*) override { return size_; }
    void close(FileHandle*) override { ++closed; }
    int opened = 0, closed = 0;
    int64_t bytes_read = 0;

private:
    Bytes head_;
    int64_t size_;
    FileHandle handle_{this, 0};
};

}  // namespace

TEST(Image, LoadsSmallJpegKeepingItsBytes) {
    jpeg_test::EncodeOptions o;
    o.quality = 85;
    Bytes file = jpeg_test::encode(smooth_picture(640, 480, 3), 640, 480, o);
    // The case rests on the file being within the main budget of 200704 bytes; a larger one would
    // be encoded again.
    ASSERT_LE(file.size(), 200704u);
    ImagePtr image = load_file(file);
    ASSERT_TRUE(image);
    // The pixels are scaled to 1024 x 1024 although the kept stream below is still the original
    // 640 x 480 file.
    EXPECT_EQ(image->main.width, 1024);
    EXPECT_EQ(image->main.height, 1024);
    EXPECT_EQ(image->main.pixels.length, 1024 * 1024 * 4);
    ASSERT_EQ(image->main.jpeg_size, static_cast<int32_t>(file.size()));
    EXPECT_EQ(bytes_of(image->main.jpeg, image->main.jpeg_size), file);
    EXPECT_EQ(image->thumbnail.width, 256);
    EXPECT_EQ(image->thumbnail.height, 256);
    // The reference is made from the thumbnail's own pixels, so this checks the choice of quality
    // and not the scaling.
    Bytes thumb = expected_stream(image->thumbnail.pixels.data, 256, 256, 4096);
    // Without this, two empty streams would compare equal and the next check would prove nothing.
    ASSERT_FALSE(thumb.empty());
    EXPECT_EQ(bytes_of(image->thumbnail.jpeg, image->thumbnail.jpeg_size), thumb);
    // A picture loaded from a file has no id yet.
    for (uint8_t b : image->id.bytes) EXPECT_EQ(b, 0);
}

TEST(Image, PngAndLargeJpegAreReencodedWithinBudget) {
    jpeg_test::EncodeOptions o;
    o.quality = 100;
    Bytes large = jpeg_test::encode(smooth_picture(2400, 2000, 3), 2400, 2000, o);
    // Makes sure the second input really is over the budget and cannot be kept as it is.
    ASSERT_GT(large.size(), 200704u);
    for (const Bytes& file : {png_file(300, 200), large}) {
        ImagePtr image = load_file(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->main.width, 1024);
        EXPECT_EQ(image->main.height, 1024);
        // Strictly below, whereas an input file of exactly 200704 bytes would still meet the bound
        // used for the small JPEG above.
        EXPECT_LT(image->main.jpeg_size, 200704);
        EXPECT_EQ(bytes_of(image->main.jpeg, image->main.jpeg_size),
                  expected_stream(image->main.pixels.data, 1024, 1024, 200704));
        EXPECT_LT(image->thumbnail.jpeg_size, 4096);
    }
}

TEST(Image, FileSizeLimitAndFailuresCloseAndFree) {
    jpeg_test::EncodeOptions o;
    Bytes head = jpeg_test::encode(jpeg_test::test_picture(32, 32, 3), 32, 32, o);
    // Taken after the fixture is built and compared once all images have left their scopes.
    int64_t before = engine_heap().live_blocks();
    {
        // One byte below 200 MiB (209,715,200): the largest size still accepted.
        SizedFileSystem fs(head, 0xC7FFFFF);
        ImagePtr image(Image::load(&fs, NameArg("a")));
        EXPECT_TRUE(image);
        EXPECT_EQ(fs.bytes_read, 0xC7FFFFF);
        EXPECT_EQ(fs.closed, 1);
    }
    {
        // Exactly 200 MiB is refused from the reported size alone: no byte is read, yet the file
        // is still closed.
        SizedFileSystem fs(head, 0xC800000);
        EXPECT_EQ(Image::load(&fs, NameArg("a")), nullptr);
        EXPECT_EQ(fs.bytes_read, 0);
        EXPECT_EQ(fs.closed, 1);
    }
    {
        SizedFileSystem fs(Bytes{1, 2, 3, 4, 5}, 5);  // not a picture
        EXPECT_EQ(Image::load(&fs, NameArg("a")), nullptr);
        EXPECT_EQ(fs.closed, 1);
    }
    HostFileSystem host;
    // Here there is no handle to close, and the failed open must not leave a block behind.
    EXPECT_EQ(Image::load(&host, NameArg("/nonexistent/picture.png")), nullptr);
    EXPECT_EQ(engine_heap().live_blocks(), before);
}

TEST(Image, QualityLoopTreatsAnExactFitAsTooLarge) {
    Bytes px = rgba_picture(64, 48);
    Bytes q100 = stb_jpeg(px.data(), 64, 48, 100), q99 = stb_jpeg(px.data(), 64, 48, 99);
    // If both qualities gave the same size, the two budgets could not tell them apart.
    ASSERT_NE(q100.size(), q99.size());
    struct Case {
        int32_t budget;
        const Bytes* expected;
    } cases[] = {{static_cast<int32_t>(q100.size()) + 1, &q100}, {static_cast<int32_t>(q100.size()), &q99}};
    for (const Case& c : cases) {
        // Starts from all zeros, so the encoder finds no earlier stream in it.
        ImageData d{};
        d.width = 64;
        d.height = 48;
        ASSERT_TRUE(d.pixels.assign(px.data(), static_cast<int32_t>(px.size())));
        EXPECT_TRUE(d.encode_jpeg(c.budget));
        EXPECT_EQ(bytes_of(d.jpeg, d.jpeg_size), *c.expected) << c.budget;
        d.release();
    }
    // Not even quality 1 fits: no stream is kept and the miss is reported.
    ImageData d{};
    d.width = 64;
    d.height = 48;
    d.pixels.assign(px.data(), static_cast<int32_t>(px.size()));
    // The tables in a baseline JPEG header alone take more than 100 bytes, so no quality can get
    // below this.
    EXPECT_FALSE(d.encode_jpeg(100));
    EXPECT_EQ(d.jpeg_size, 0);
    d.release();
}

TEST(Image, APictureNoQualityCanFitIsRefusedAndTheSmallestStreamStillFits) {
    // A flat picture: its streams are close to the least a baseline stream of its size can take.
    const int32_t side = 512;
    Bytes px(static_cast<size_t>(side) * side * 4, 0);
    // Sets the alpha byte of each pixel, starting at index 3, and leaves the colour black.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    const Bytes q1 = stb_jpeg(px.data(), side, side, 1);
    struct Case {
        int32_t budget;
        // The 512 x 512 picture has 4,096 blocks of 8 x 8, so 512 * 512 / 256 = 1,024 bytes would
        // allow 2 bits a block before any header. A budget of 0 can never be met, since a stream
        // must be smaller than it.
        bool fits;
    } cases[] = {{static_cast<int32_t>(q1.size()) + 1, true}, {side * side / 256, false}, {0, false}};
    for (const Case& c : cases) {
        ImageData d{};
        d.width = d.height = side;
        ASSERT_TRUE(d.pixels.assign(px.data(), static_cast<int32_t>(px.size())));
        EXPECT_EQ(d.encode_jpeg(c.budget), c.fits) << c.budget;
        if (c.fits) {
            EXPECT_GT(d.jpeg_size, 0);
            EXPECT_LT(d.jpeg_size, c.budget);
        } else {
            // A miss leaves the size at 0, so callers cannot pick up a stream that is over the
            // budget.
            EXPECT_EQ(d.jpeg_size, 0) << c.budget;
        }
        d.release();
    }
}

TEST(Image, WriteSinkDropsEverythingOnceFull) {
    uint8_t buffer[10] = {};
    JpegSink sink{buffer, 10, 0};
    uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    jpeg_write_sink(&sink, bytes, 9);
    EXPECT_EQ(sink.used, 9);
    jpeg_write_sink(&sink, bytes, 1);  // 9 + 1 reaches the capacity: does not fit
    // The dropped byte still moves used to the capacity. That marks the sink as full, so a later,
    // shorter piece cannot land after a gap.
    EXPECT_EQ(sink.used, 10);
    EXPECT_EQ(buffer[9], 0);
    jpeg_write_sink(&sink, bytes, 0);
    EXPECT_EQ(sink.used, 10);
}

namespace {

// A blob written field by field at its fixed offsets.
Bytes make_blob(const char* tag, const Bytes& main, const Bytes& thumb, int32_t main_offset_delta = 0,
                int32_t thumb_length_delta = 0) {
    // The header is 24 bytes: the tag at 0, then offset and length of the main stream at 8 and 12
    // and of the thumbnail at 16 and 20.
    Bytes blob(24, 0);
    // Copies the closing zero too. A tag may have at most 7 characters, or the offset at 8 would
    // overwrite its end.
    std::memcpy(blob.data(), tag, std::strlen(tag) + 1);
    auto put = [&](size_t at, int32_t v) {
        // Writes the low byte first on any host. The cast lets negative values through: 24 - 100 =
        // -76 becomes B4 FF FF FF.
        for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    put(8, 24 + main_offset_delta);
    put(12, static_cast<int32_t>(main.size()));
    put(16, static_cast<int32_t>(24 + main.size()));
    // The delta changes the stated length while the bytes stay the same, so a delta of 1 points
    // one byte past the end.
    put(20, static_cast<int32_t>(thumb.size()) + thumb_length_delta);
    blob.insert(blob.end(), main.begin(), main.end());
    blob.insert(blob.end(), thumb.begin(), thumb.end());
    return blob;
}

}  // namespace

TEST(Image, BlobsKeepBothStreamsAndAreCheckedInside) {
    jpeg_test::EncodeOptions o;
    Bytes main = jpeg_test::encode(jpeg_test::test_picture(40, 30, 3), 40, 30, o);
    Bytes thumb = jpeg_test::encode(jpeg_test::test_picture(8, 6, 3), 8, 6, o);
    Uuid id{};
    // Sixteen different non-zero bytes, so a shifted or partly copied id would show.
    for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<uint8_t>(i + 1);
    Bytes blob = make_blob(kImageTag, main, thumb);
    ImagePtr image(Image::load_from_value(id, blob.data(), static_cast<int32_t>(blob.size())));
    ASSERT_TRUE(image);
    EXPECT_EQ(0, std::memcmp(image->id.bytes, id.bytes, 16));
    // Blobs keep the size of their streams; they are not scaled to 1024 x 1024 as files are.
    EXPECT_EQ(image->main.width, 40);
    EXPECT_EQ(image->main.height, 30);
    EXPECT_EQ(bytes_of(image->main.jpeg, image->main.jpeg_size), main);
    EXPECT_EQ(image->thumbnail.width, 8);
    EXPECT_EQ(bytes_of(image->thumbnail.jpeg, image->thumbnail.jpeg_size), thumb);

    // The good image above is still alive and is part of this count.
    int64_t before = engine_heap().live_blocks();
    struct Case {
        const char* name;
        Bytes blob;
        // -1 stands for the blob's real size; another value is passed as given, to claim fewer
        // bytes than the vector has.
        int32_t length;
    } bad[] = {
        {"other tag", make_blob("IMH", main, thumb), -1},
        {"offset past end", make_blob(kImageTag, main, thumb, 1 << 20), -1},
        {"negative offset", make_blob(kImageTag, main, thumb, -100), -1},
        {"length past end", make_blob(kImageTag, main, thumb, 0, 1), -1},
        {"cut blob", blob, static_cast<int32_t>(blob.size()) - 1},
        {"header only", Bytes(blob.begin(), blob.begin() + 20), -1},
        {"undecodable", make_blob(kImageTag, Bytes(50, 7), thumb), -1},
    };
    for (const Case& c : bad) {
        int32_t n = c.length < 0 ? static_cast<int32_t>(c.blob.size()) : c.length;
        EXPECT_EQ(Image::load_from_value(id, c.blob.data(), n), nullptr) << c.name;
    }
    // The null pointer comes with a positive length, so a check of the length alone would not
    // catch it.
    EXPECT_EQ(Image::load_from_value(id, nullptr, 100), nullptr);
    EXPECT_EQ(engine_heap().live_blocks(), before);
}

TEST(Image, SetPixelsFlipsTheSourceAndKeepsSizesOfZero) {
    const int w = 20, h = 10;
    Bytes px = rgba_picture(w, h);
    OwnedBytes source{};
    ASSERT_TRUE(source.assign(px.data(), static_cast<int32_t>(px.size())));
    Image image{};
    Uuid id{};
    id.bytes[0] = 9;
    // The two zeros for the main size mean that the source size is kept. The thumbnail size is
    // given as 8 x 4, and the last argument asks for the flip.
    ASSERT_TRUE(image.set_pixels(id, source, w, h, 0, 0, 100000, 8, 4, 4096, true));
    EXPECT_EQ(image.id.bytes[0], 9);
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(0, std::memcmp(source.data + y * w * 4, px.data() + (h - 1 - y) * w * 4, w * 4)) << y;
    EXPECT_EQ(image.main.width, w);
    EXPECT_EQ(image.main.height, h);
    // The flip happens in the caller's buffer first, so the image holds the flipped rows and not
    // the original ones.
    EXPECT_EQ(bytes_of(image.main.pixels, w * h * 4), bytes_of(source, w * h * 4));
    EXPECT_EQ(image.thumbnail.width, 8);
    EXPECT_EQ(image.thumbnail.height, 4);
    EXPECT_GT(image.main.jpeg_size, 0);
    EXPECT_GT(image.thumbnail.jpeg_size, 0);

    struct Case {
        const char* name;
        int32_t length, w, h, mw, mh;
    } refused[] = {
        {"short source", w * h * 4 - 1, w, h, 0, 0}, {"zero width", w * h * 4, 0, h, 0, 0},
        {"negative height", w * h * 4, w, -1, 0, 0}, {"overflow", w * h * 4, 0x10000, 0x10000, 0, 0},
        {"main overflow", w * h * 4, w, h, 0x10000, 0x8000},
    };
    for (const Case& c : refused) {
        // Changes the stated length and not the buffer. The last case states the true length
        // again, so the source is whole when it is freed.
        source.length = c.length;
        // The overflow cases wrap in 32 bits: 0x10000 * 0x10000 * 4 and 0x10000 * 0x8000 * 4 both
        // come out as 0, which a plain length check would let pass.
        EXPECT_FALSE(image.set_pixels(id, source, c.w, c.h, c.mw, c.mh, 100000, 8, 4, 4096, false)) << c.name;
        EXPECT_EQ(image.main.width, w) << c.name;  // unchanged
    }
    source.free();
    // The image lives on the stack, so its two parts are cleared by hand instead of going through
    // image_free.
    image.main.clear();
    image.thumbnail.clear();
}

TEST(Image, CopyAndTakeOwnSeparateBuffers) {
    Bytes px = rgba_picture(16, 8);
    ImageData a{};
    a.width = 16;
    a.height = 8;
    a.pixels.assign(px.data(), static_cast<int32_t>(px.size()));
    ASSERT_TRUE(a.encode_jpeg(20000));
    ImageData b{}, c{};
    b.copy_from(a);
    EXPECT_NE(b.pixels.data, a.pixels.data);
    // 512 is 16 * 8 pixels of 4 bytes.
    EXPECT_EQ(bytes_of(b.pixels, 512), px);
    EXPECT_EQ(bytes_of(b.jpeg, b.jpeg_size), bytes_of(a.jpeg, a.jpeg_size));
    c.take_from(b);
    // Taking leaves null pointers behind, so b has nothing left to release and only a and c are
    // released below.
    EXPECT_EQ(b.pixels.data, nullptr);
    EXPECT_EQ(b.jpeg.data, nullptr);
    EXPECT_EQ(c.jpeg_size, a.jpeg_size);
    EXPECT_EQ(bytes_of(c.pixels, 512), px);
    a.release();
    c.release();
}

class ImageScript : public ScriptFixture {};

TEST_F(ImageScript, SetPixelsFromScriptAndShortSourceRaises) {
    // Sixteen pixels of 4 bytes hold the values i * 3, at most 189, so each fits a byte and tells
    // its old position.
    run("img = Image(); px = OwnedBytes(); px:resize(4 * 4 * 4)"
        " for i = 0, 63 do px:set(i, i * 3) end"
        " img:set_pixels(UuidGenerator():fixed(), px, 4, 4, 8, 8, 50000, 2, 2, 4096, true)");
    EXPECT_EQ(number("px:get(0)"), 48 * 3);  // the first row now holds the old last row (bytes 48-63)
    EXPECT_EQ(number("px:get(48)"), 0);
    // 5 x 4 pixels need 80 bytes and px has 64, so the call must raise an error instead of reading
    // on.
    std::string e = run_error("img:set_pixels(UuidGenerator():fixed(), px, 5, 4, 0, 0, 50000, 2, 2, 4096, false)");
    EXPECT_NE(e.find("shorter"), std::string::npos) << e;
    // A number in place of the id must be named as a type error before any pixels are used.
    e = run_error("img:set_pixels(7, px, 4, 4, 0, 0, 50000, 2, 2, 4096, false)");
    EXPECT_NE(e.find("Uuid"), std::string::npos) << e;
    collect();
}

// The libFuzzer entry point, declared by hand and called here as an ordinary function, so the fuzz
// target also runs in the normal test build.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(Image, FuzzEntryRunsCleanOverMutatedBlobs) {
    jpeg_test::EncodeOptions o;
    Bytes main = jpeg_test::encode(jpeg_test::test_picture(24, 16, 3), 24, 16, o);
    Bytes thumb = jpeg_test::encode(jpeg_test::test_picture(8, 8, 3), 8, 8, o);
    Bytes seed = make_blob(kImageTag, main, thumb);
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 rng(3);
    int64_t before = engine_heap().live_blocks();
    for (int i = 0; i < 400; ++i) {
        Bytes m = seed;
        // The first 200 rounds change one of the 24 header bytes; the others may hit any byte,
        // mostly in the two streams.
        size_t at = rng() % (i < 200 ? 24 : m.size());  // half of the edits hit the header
        m[at] = static_cast<uint8_t>(rng());
        // About one round in five is also cut to a random shorter length, which may be 0.
        if (rng() % 5 == 0) m.resize(rng() % m.size());
        LLVMFuzzerTestOneInput(m.data(), m.size());
    }
    // The inputs may be accepted or refused, but either way no heap block may stay behind.
    EXPECT_EQ(engine_heap().live_blocks(), before);
}
