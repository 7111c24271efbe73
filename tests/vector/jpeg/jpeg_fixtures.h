/*
 * Produces JPEG streams from synthetic pixels with libjpeg and decodes JPEG streams back to RGBA
 * with it, giving a decoder's tests both input and expected output. Pixels go from test_picture
 * through encode, and the resulting bytes go to reference_rgba or to an outside program by way of
 * run_tool. find_marker locates a place to cut or patch in such a stream, while Writer builds one
 * byte by byte. The functions share no state and pass whole buffers by value. Errors libjpeg
 * treats as fatal end the process, because the standard error manager is used, so reference_rgba
 * suits only streams libjpeg accepts.
 */
#pragma once
// Test JPEGs made with the system's libjpeg (encoder) and its accurate integer decode as the
// reference, plus a small byte writer for hand-made malformed streams.
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace jpeg_test {

using Bytes = std::vector<uint8_t>;

struct EncodeOptions {
    int components = 3;  // 1 grey, 3 colour
    int h = 1, v = 1;    // luma sampling
    int quality = 90;
    bool progressive = false;
    int restart_rows = 0;  // restart interval in MCU rows
    int restart_mcus = 0;  // restart interval in MCUs
    bool arithmetic = false;
    bool optimize = false;
};

// A deterministic picture with edges, gradients and noise.
inline Bytes test_picture(int w, int h, int components, uint32_t seed = 1) {
    Bytes px(static_cast<size_t>(w) * h * components);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c) {
                // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same picture on each
                // platform. The noise is taken from bit 16 upwards because the low bits of such a
                // generator repeat after short periods.
                s = s * 1103515245u + 12345u;
                int v = (x * (3 + c) + y * (5 - c)) & 255;
                // Tiles of 7 by 5 pixels are inverted like a chessboard, which makes the hard
                // edges. At x=7, y=0, c=0 the gradient is 21 and the tile sum is 1, so v becomes
                // 234 before noise of -8 to 8 is added.
                if (((x / 7) + (y / 5)) & 1) v = 255 - v;
                v += static_cast<int>((s >> 16) % 17) - 8;
                px[(static_cast<size_t>(y) * w + x) * components + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    return px;
}

inline Bytes encode(const Bytes& pixels, int w, int h, const EncodeOptions& o) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = o.components;
    c.in_color_space = o.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the colour space set above and overwrite sampling, quality and coding
    // fields, so the options are applied after this call.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.components == 3) {
        c.comp_info[0].h_samp_factor = o.h;
        c.comp_info[0].v_samp_factor = o.v;
        c.comp_info[1].h_samp_factor = c.comp_info[1].v_samp_factor = 1;
        c.comp_info[2].h_samp_factor = c.comp_info[2].v_samp_factor = 1;
    }
    if (o.progressive) jpeg_simple_progression(&c);
    // A row count above zero takes precedence: libjpeg derives the MCU interval from it when
    // compression starts, replacing restart_interval.
    c.restart_in_rows = o.restart_rows;
    c.restart_interval = static_cast<unsigned>(o.restart_mcus);
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    c.optimize_coding = o.optimize ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    const int stride = w * o.components;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(c.next_scanline) * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // jpeg_mem_dest leaves its malloc'd buffer to the caller, and destroying the compressor does
    // not free it. The bytes are copied out before free.
    Bytes result(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return result;
}

// Reference decode to RGBA (grey expanded), accurate integer transform, no smoothing of chroma.
inline Bytes reference_rgba(const Bytes& file, int* w, int* h) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    // Reading the header fills in default decode settings, so these choices have to come after it
    // and before decompression starts.
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    d.do_block_smoothing = FALSE;
    jpeg_start_decompress(&d);
    *w = static_cast<int>(d.output_width);
    *h = static_cast<int>(d.output_height);
    const int n = d.output_components;
    Bytes row(static_cast<size_t>(*w) * n);
    Bytes rgba(static_cast<size_t>(*w) * *h * 4);
    while (d.output_scanline < d.output_height) {
        size_t y = d.output_scanline;
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (int x = 0; x < *w; ++x) {
            uint8_t* p = rgba.data() + (y * *w + x) * 4;
            // With one output component, index 0 is repeated into red, green and blue.
            for (int c = 0; c < 3; ++c) p[c] = row[static_cast<size_t>(x) * n + (n == 1 ? 0 : c)];
            p[3] = 255;
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return rgba;
}

// Runs a command-line tool over a file and returns its output (empty when the tool failed).
inline Bytes run_tool(const char* command_format, const Bytes& input) {
    char in_path[] = "/tmp/jpeg_test_inXXXXXX";
    int fd = mkstemp(in_path);
    if (fd < 0) return {};
    FILE* f = fdopen(fd, "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    char command[512];
    std::snprintf(command, sizeof command, command_format, in_path);
    Bytes out;
    if (FILE* p = popen(command, "r")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.insert(out.end(), buffer, buffer + n);
        if (pclose(p) != 0) out.clear();
    }
    std::remove(in_path);
    return out;
}

// Offset of the first marker `code` (the 0xFF byte), or -1.
inline int find_marker(const Bytes& b, uint8_t code) {
    // Writing the bound as i + 1 keeps an empty buffer from underflowing size() - 1. The match is
    // on the byte pair alone, so a pair inside a segment's payload counts as well.
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code) return static_cast<int>(i);
    return -1;
}

// Byte writer for hand-made streams.
struct Writer {
    Bytes b;
    Writer& u8(int v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // JPEG stores 16-bit values high byte first: u16(0x1234) appends 0x12, then 0x34.
    Writer& u16(int v) { return u8(v >> 8).u8(v & 255); }
    Writer& marker(int code) { return u8(0xFF).u8(code); }
    Writer& bytes(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    Writer& fill(int n, int v) {
        b.insert(b.end(), static_cast<size_t>(n), static_cast<uint8_t>(v));
        return *this;
    }
};

}  // namespace jpeg_test
