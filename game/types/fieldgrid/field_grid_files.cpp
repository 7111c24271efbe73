// Field grid drawing into pixel buffers and grid files through the file service.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <cstdio>

#include "game/types/fieldgrid/field_grid.h"
#include "platform/files/folder_files.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"

using namespace field_grid;

namespace {
// Turns the sum of three colour bytes into a grey of 0 to 1: 765 gives 1.
constexpr float kGreyFactor = 1.0f / (3.0f * 255.0f);
constexpr const char* kUser = "field grid";

FileSystemService* file_service(const ServiceRegistry* services) {
    return require_service<FileSystemService>(services, kFileServiceName, "FieldGrid");
}
std::string grid_path(const char* name) { return std::string(kGridFolder) + name; }
}  // namespace

bool field_grid::valid_file_name(const char* name) { return FolderFiles::accept_name(kUser, name); }

// Reads into a buffer first and touches the grid only once the full length has arrived, which is
// how a failed load leaves it unchanged. The expected length comes from the grid's own size, as
// the file's bytes are taken as cells with no header. The pyramid is not loaded.
bool field_grid::load(FieldGrid& grid, const ServiceRegistry* services, const char* name) {
    FileSystemService* fs = file_service(services);
    if (!fs || !valid_file_name(name)) return false;
    const std::string path = grid_path(name);
    FileRecord* file = fs->open(path.c_str(), false, true, -1);
    if (!file) {
        // Reports the failure here only if the service has not done so, which avoids a second
        // message for the same open.
        if (!fs->open_failure_reported())
            report_file_problem(*fs, path.c_str(), kUser, "cannot be read: the grid keeps its values");
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(grid.width * grid.height);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[n]);
    uint32_t got = 0;
    // A read may deliver less than asked, so the loop continues until the buffer is full or a read
    // returns 0. The file position is advanced here by the amount received.
    while (got < n) {
        const uint32_t part = fs->read(file, buffer.get() + got, n - got);
        if (part == 0) break;
        got += part;
        file->position += part;
    }
    // Closed before the length check so that the short-file return does not leave the file open.
    fs->close(file);
    if (got != n) {
        char problem[128];
        std::snprintf(problem, sizeof problem, "is damaged: it holds %u of the grid's %u bytes; the grid keeps its values",
                      got, n);
        report_file_problem(*fs, path.c_str(), kUser, problem);
        return false;
    }
    // The same inversion as in save, so a round trip restores the cells exactly: cell 200 is
    // stored as 55 and read back as 200.
    for (uint32_t i = 0; i < n; ++i) grid.cells()[i] = static_cast<uint8_t>(255 - buffer[i]);
    return true;
}

bool field_grid::save(const FieldGrid& grid, const ServiceRegistry* services, const char* name) {
    FileSystemService* fs = file_service(services);
    if (!fs || !valid_file_name(name)) return false;
    const std::string path = grid_path(name);
    // One open: the file layer reports a failed one, and the same open again would only fail (and
    // be reported) a second time.
    FileRecord* file = fs->open(path.c_str(), true, false, -1);
    if (!file) return false;
    const uint32_t n = static_cast<uint32_t>(grid.width * grid.height);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[n]);
    for (uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(255 - grid.cells()[i]);
    const uint32_t put = fs->write(file, buffer.get(), n);
    // commit is the left operand of the return below, so it is called even after a short write;
    // the count then still makes the result false.
    file->position += put;
    // The file is only replaced when every byte arrived: the commit says whether it was.
    return fs->commit(file) && put == n;
}

bool field_grid::draw_to_pixels(const FieldGrid& grid, uint8_t* pixels, int32_t tw, int32_t th, int32_t level,
                                bool use_min, bool clear, bool toward, float scale) {
    if (!pixels || tw < grid.width || th < grid.height || level < 0 || level > static_cast<int32_t>(grid.levels))
        return false;
    // Clears the whole target, including pixels beyond the grid when the target is larger.
    if (clear) std::memset(pixels, 0, static_cast<size_t>(tw) * static_cast<size_t>(th) * 4);
    // The layer accessors exist only in non-const form; the grid is just read through this
    // reference.
    auto& g = const_cast<FieldGrid&>(grid);
    const float target = toward ? kFieldValueMax : 0.0f;
    for (int32_t z = 0; z < grid.height; ++z)
        for (int32_t x = 0; x < grid.width; ++x) {
            uint8_t b;
            if (level == 0) b = grid.base(x, z);
            else {
                // The minimum covers sizes that do not halve evenly: at width 5 and level 1 the
                // layer has 2 columns, and x = 4 would give column 2, so it uses column 1.
                const int32_t lx = std::min(x >> level, (grid.width >> level) - 1);
                const int32_t lz = std::min(z >> level, (grid.height >> level) - 1);
                b = use_min ? *g.min_layer_cell(level, lx, lz) : *g.max_layer_cell(level, lx, lz);
            }
            float u = static_cast<float>(b) * kFieldByteToValue * scale;
            // Row z = 0 goes to the last row of the buffer, so in a taller target the grid
            // occupies the final rows.
            uint8_t* p = pixels + (static_cast<size_t>(th - 1 - z) * static_cast<size_t>(tw) + static_cast<size_t>(x)) * 4;
            if (!clear) {
                const float grey = static_cast<float>(p[0] + p[1] + p[2]) * kGreyFactor;
                // Without clearing, the scaled cell value is a blend weight from the existing grey
                // to the target: grey 0.4, target 1 and weight 0.5 give 0.7. A weight of 0 keeps
                // the grey.
                u = (target - grey) * u + grey;
            }
            float c = u;
            // scale can push the value outside 0 to 1. The negated test also sends NaN to 0, so
            // the conversion to a byte stays defined.
            if (!(c >= 0.0f)) c = 0.0f;
            if (c > kFieldValueMax) c = kFieldValueMax;
            const uint8_t v = static_cast<uint8_t>(static_cast<int32_t>(c * kFieldByteScale) & 0xFF);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return true;
}

namespace {
// Heat-map bands and factors, chosen so every byte stays within 0 .. 255.
constexpr double kHeatT1 = 0.25, kHeatT2 = 0.3, kHeatT3 = 0.6;
constexpr float kHeatK1 = 1020.0f, kHeatK2 = 255.0f, kHeatK3 = 1020.0f, kHeatK4 = 0.3f, kHeatK5 = 1.0f / 0.3f;
constexpr float kHeatK6 = 255.0f, kHeatK7 = 127.0f, kHeatK8 = 364.0f, kHeatK9 = 182.0f;

// Limits before converting, because casting a float outside the byte range is undefined. NaN fails
// the first test and gives 0.
uint8_t heat_byte(float v) {
    if (!(v >= 0.0f)) return 0;
    return v >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(v);
}
}  // namespace

bool field_grid::colour_map_pixels(uint8_t* pixels, int32_t width, int32_t height) {
    if (!pixels || width <= 0 || height <= 0) return false;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = pixels + i * 4;
        // Heat is the inverse of the grey, so black gives 1 and white about 0. Byte 3 of the input
        // plays no part. As the result replaces the pixel, a second pass would take heat colours
        // for grey.
        const float s = kFieldValueMax - static_cast<float>(p[0] + p[1] + p[2]) * kGreyFactor;
        uint8_t out[4];
        // Across this band bytes 1 and 2 climb from 0 to 255 while byte 3 falls from 255 to 0, so
        // it meets the next band without a jump. At s = 0.1 they are about 102 and 153.
        if (s < kHeatT1) {
            out[0] = 255;
            out[1] = out[2] = heat_byte(s * kHeatK1);
            out[3] = heat_byte(kHeatK2 - s * kHeatK3);
        } else if (s < kHeatT2) {
            out[0] = out[1] = out[2] = 255;
            out[3] = 0;
        } else if (s < kHeatT3) {
            // Stretches 0.3 to 0.6 onto 0 to 1. At s = 0.45, t is about 0.5, so bytes 0 and 1 are
            // near 127 and byte 3 near 63.
            const float t = (s - kHeatK4) * kHeatK5;
            out[0] = out[1] = heat_byte((kFieldValueMax - t) * kHeatK6);
            out[2] = 255;
            out[3] = heat_byte(t * kHeatK7);
        } else {
            // Here t is not stretched and runs from 0.3 to 0.7, so byte 1 goes from about 109 to
            // 254 and byte 3 from about 181 to 254.
            const float t = s - kHeatK4;
            out[0] = 0;
            out[1] = heat_byte(t * kHeatK8);
            out[2] = 255;
            out[3] = heat_byte(t * kHeatK9 + kHeatK7);
        }
        std::memcpy(p, out, 4);
    }
    return true;
}
