#pragma once
// A side's coverage map of the field: a 32-byte header followed directly by the cell bytes (the
// base level, then the min layers and the max layers of a min/max pyramid). The record has no
// pointers, so it lives on the stack or inside another record: `FieldGrid::init` lays it out in
// place over `FieldGrid::record_size` bytes of 16-byte aligned storage.
//
// Decay and paint work on eight 16-bit lanes, the blur on four-float groups; the `_scalar`
// versions do the same arithmetic one cell at a time and are the reference the lane versions must
// match byte for byte.
#include <cstddef>
#include <cstdint>

#include "platform/services/file_system_service.h"

struct DirectionRequest;
struct AngleEntryList;
struct SectorTable;
struct EntityContext;
struct ComponentRef;

namespace field_grid {

inline constexpr float kFieldCellsPerUnit = 0.5f;
inline constexpr float kFieldValueMax = 1.0f;
inline constexpr float kFieldValueHalf = 0.5f;
inline constexpr float kFieldByteScale = 255.0f;
inline constexpr float kFieldByteToValue = 1.0f / 255.0f;
inline constexpr uint8_t kNewCell = 127;

// 8.8 fixed-point blend weights of the decay and the paint, one per 16-bit lane.
struct Lanes16 {
    uint16_t v[8];
};
struct DecayWeights {
    Lanes16 weight;  // t
    Lanes16 target;  // g
    Lanes16 one;     // K
};
extern const DecayWeights kDefaultDecay;

// blend(t, g, c) in 16-bit arithmetic, the low 8 bits kept.
constexpr uint8_t blend(uint16_t t, uint16_t g, uint16_t c, uint16_t k) {
    const uint16_t a = static_cast<uint16_t>(static_cast<uint16_t>(t * g) >> 8);
    const uint16_t b = static_cast<uint16_t>(static_cast<uint16_t>(static_cast<uint16_t>(k - t) * c) >> 8);
    return static_cast<uint8_t>(static_cast<uint16_t>(a + b));
}

}  // namespace field_grid

struct DiscCellRect {
    int32_t x0, z0, x1, z1;
    int32_t zero;
    float minus_one;
};

struct alignas(16) FieldGrid {
    int64_t last_update;
    int32_t width;
    int32_t height;
    uint32_t levels;
    uint8_t reserved[12];

    // Sizes (width and height positive).
    static int32_t byte_size(int32_t w, int32_t h, int32_t n);
    static int32_t pyramid_bytes_of(int32_t w, int32_t h, int32_t n);
    static size_t record_size(int32_t w, int32_t h, int32_t n) { return 32u + static_cast<size_t>(byte_size(w, h, n)); }
    // Lays out a new grid (last_update 0, every cell 127) over record_size bytes at `memory`.
    static FieldGrid* init(void* memory, int32_t w, int32_t h, int32_t n);

    uint8_t* cells() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* cells() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    int32_t byte_size() const { return byte_size(width, height, static_cast<int32_t>(levels)); }
    int32_t pyramid_bytes() const { return pyramid_bytes_of(width, height, static_cast<int32_t>(levels)); }
    uint32_t level_offset(int32_t k) const;
    uint8_t* min_layer_cell(int32_t k, int32_t x, int32_t z);
    uint8_t* max_layer_cell(int32_t k, int32_t x, int32_t z);
    uint8_t base(int32_t x, int32_t z) const { return cells()[x + z * width]; }

    // Cell operations.
    void fill(int32_t value);
    void clear() { fill(0); }
    void set_cell(int32_t x, int32_t z, float v);
    float sample(float x, float z) const;
    void rotate_half_turn();
    void fill_ramp(bool with_pyramid);
    void build_minmax_pyramid();

    // Filters of the base level (width a multiple of 16).
    void decay(const field_grid::DecayWeights& w = field_grid::kDefaultDecay);
    void decay_scalar(const field_grid::DecayWeights& w = field_grid::kDefaultDecay);
    void blur(FieldGrid& scratch);
    void blur_scalar(FieldGrid& scratch);
    void paint_disc(float cx, float cz, float strength, float radius);
    void paint_disc_scalar(float cx, float cz, float strength, float radius);
    DiscCellRect disc_cell_rect(float cx, float cz, float radius) const;
    void stamp_position(const float* position, float strength);

    // The job kernel that keeps a side's grid of a grid pair current (defined with the match AI's
    // field kernels): refreshes the grid of the side opposite `active_side` from that side's
    // entity list once its refresh interval has passed.
    static void update(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                       ComponentRef* outputs);

    // Queries of the match AI (angles in degrees).
    float ray_sum(const float* ray) const;
    int32_t sector_average(const float* origin, const float* heading, bool mirror, int32_t start, int32_t end) const;
    void score_positions(const float* origin, const float* heading, bool mirror, int32_t column,
                         const SectorTable& table, uint8_t kind, bool second_set, int32_t* out) const;
};
static_assert(sizeof(FieldGrid) == 32);
static_assert(offsetof(FieldGrid, width) == 8);
static_assert(offsetof(FieldGrid, height) == 12);
static_assert(offsetof(FieldGrid, levels) == 16);

// One refresh of a side's grid: decay, blur through a scratch grid on the stack, a stamp per
// position (x, z pairs), the pyramid, then last_update = now. `lanes` false runs the scalar
// reference filters.
void field_grid_refresh(FieldGrid& grid, const float* positions, int32_t count, float strength, int64_t now,
                        bool lanes = true);

// The allowed turn from the heading, in degrees, between the request's two bounding directions.
void sector_angle_range(const DirectionRequest& request, const float* heading, float* lo, float* hi);

// Direction choosers: set the request's chosen direction (the heading turned by the chosen angle)
// and its chosen flag. `info` holds at least four bytes.
using DirectionChooser = void (*)(const FieldGrid* grid, DirectionRequest* request, uint8_t flag,
                                  const float* heading, AngleEntryList* list, int32_t* random_state,
                                  const uint8_t* info, uint8_t extra);
void pick_direction_uniform(const FieldGrid* grid, DirectionRequest* request, uint8_t flag, const float* heading,
                            AngleEntryList* list, int32_t* random_state, const uint8_t* info, uint8_t extra);
void pick_direction_by_distance(const FieldGrid* grid, DirectionRequest* request, uint8_t flag,
                                const float* heading, AngleEntryList* list, int32_t* random_state,
                                const uint8_t* info, uint8_t extra);
void pick_direction_in_gap(const FieldGrid* grid, DirectionRequest* request, uint8_t flag, const float* heading,
                           AngleEntryList* list, int32_t* random_state, const uint8_t* info, uint8_t extra);

namespace field_grid {
inline constexpr float kRayMaxLength = 60.0f;
inline constexpr float kSectorInnerRadius = 1.0f;
inline constexpr float kSectorOuterRadius = 30.0f;
inline constexpr float kSectorStepFactor = 1.0f / 11.0f;
inline constexpr float kDirectionSpread = 10.0f;
inline constexpr float kDirectionSpreadOffset = 5.0f;
inline constexpr float kBigDistance = 1.0e9f;
inline constexpr float kAngleTolerance = 1.0f;
// Turns (x, z) by a degrees.
void turn(const float* v, float degrees, float* out);
}  // namespace field_grid

struct ServiceRegistry;

namespace field_grid {
// The file service's name in the service table, and the folder grid files live in under it.
inline constexpr const char* kFileServiceName = kDataFileSystemName;
inline constexpr const char* kGridFolder = "fieldgrids/";
// Largest cell count a script may ask for.
inline constexpr int64_t kMaxScriptCells = int64_t{4096} * 4096;

// A grid file name: a name the file layer accepts (FolderFiles::check_name), reported when it is
// refused.
bool valid_file_name(const char* name);
// Reads the base level from the named file (w x h bytes, each 255 - cell); false, with the grid
// unchanged, when there is no service, the name is refused, the file cannot be opened or is short
// (each reported).
bool load(FieldGrid& grid, const ServiceRegistry* services, const char* name);
// Writes the base level the same way; false when nothing or not all was written or the file
// layer could not commit the file (the previous file is then kept).
bool save(const FieldGrid& grid, const ServiceRegistry* services, const char* name);

// Draws the grid into 32-bit pixels (byte 0..3 per pixel, rows of `tw`), row 0 at the bottom: grey
// bytes 0..2, byte 3 = 255. Level k > 0 draws its min or max layer enlarged to the base size.
// False, with nothing written, when the pixels are smaller than the base or the level is outside
// 0 .. levels.
bool draw_to_pixels(const FieldGrid& grid, uint8_t* pixels, int32_t tw, int32_t th, int32_t level, bool use_min,
                    bool clear, bool toward, float scale);
}  // namespace field_grid

namespace field_grid {
// Colours grey pixels as a heat map in place (darker grey = hotter); false for a missing buffer.
bool colour_map_pixels(uint8_t* pixels, int32_t width, int32_t height);
}  // namespace field_grid
