#pragma once
// Three small pieces of game logic beside the hosting code: a 20 x 6 grid of byte values loaded
// from a data file and read by a numeric key, the band a value falls in within a row of a tuning
// table, and a per-entity kernel that checks its fourteen inputs and hands the work on.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

class FileSystemService;

// Rows hold the values of integer keys 20 to 39; row r is key r + 20.
struct ByteGrid20x6 {
    static constexpr int32_t kRows = 20;
    static constexpr int32_t kColumns = 6;
    static constexpr int32_t kFirstKey = 20;
    uint8_t bytes[kRows][kColumns];

    // Row of a key (the key plus kGridKeyRounding, rounded down, less 20), or -1 outside 0-19.
    static int32_t row_of(float key);
    // Reads the 120 bytes of the data file; a missing file or a short read leaves the grid as it
    // was and answers false.
    bool load(FileSystemService* files);
};
static_assert(sizeof(ByteGrid20x6) == 120 && alignof(ByteGrid20x6) == 1);

// Added to a key before it is rounded down, so keys a little under a whole number find it.
constexpr float kGridKeyRounding = 0.5f;
constexpr const char* kByteGridPath = "data/tables/byte_grid.bin";

// Tuning table rows (10 floats from byte 108): four half-open bands [lo, hi) and two values not
// read here. The index of the first band of row `row` that holds x, 4 when none does (NaN too).
// The tables are 192-byte movement profiles, which hold two rows: any other row is in no band.
constexpr int32_t kBandTableOffset = 108;
constexpr int32_t kBandRowFloats = 10;
constexpr int32_t kBandRows = 2;
int32_t band_index_in_row(float x, const void* table, int32_t row);

// The kernel's output, cleared before every run.
struct DelegatingKernelState {
    uint8_t bytes[192];
};
static_assert(sizeof(DelegatingKernelState) == 192);

constexpr int32_t kDelegatingKernelInputs = 14;
extern const int32_t kDelegatingKernelSizes[kDelegatingKernelInputs];
// The two engine operations the kernel hands over to, given the inputs they take in order:
// prepare gets inputs 1, 3, 5, 7, 8, 10, 11, 12; run gets 1, 2, 3, 4, 5, 7, 8, 10, 11, 12.
using DelegatePrepareFn = void (*)(const void* const inputs[8], DelegatingKernelState* out);
using DelegateRunFn = void (*)(const void* const inputs[10], DelegatingKernelState* out);
extern DelegatePrepareFn g_delegate_prepare;
extern DelegateRunFn g_delegate_run;
void delegating_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                       ComponentRef* outputs);

constexpr int32_t kKernelModeCount = 20;
extern LuaBoundClass g_byte_grid20x6_class;
extern LuaBoundClass g_kernel_mode_enum;
