// Byte grid, band lookup and the delegating kernel, with their script class, enumeration and
// module functions.
#include "script/hosting/byte_grid.h"

#include <cmath>
#include <cstring>
#include <new>

#include "game/data/defs/byte_grid_column.h"
#include "game/data/defs/script_args.h"
#include "game/state/jobs/job_record.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"
#include "script/binding/hash.h"
#include "script/binding/registries.h"

// Answers lookups in a small byte grid filled from a data file, finds the band of a value in a row
// of a float table, and runs a per-entity kernel that leaves its work to two replaceable function
// pointers. Scripts enter through the grid functions, which turn a float key into a row with
// row_of and then index bytes directly, so its -1 must be tested first. Loading replaces the whole
// grid or leaves it untouched. The kernel shares nothing with the grid: it is registered as a job
// type and passes its inputs and output state to the hooks.
LuaBoundClass g_byte_grid20x6_class;
LuaBoundClass g_kernel_mode_enum;

int32_t ByteGrid20x6::row_of(float key) {
    // The range is tested while the key is still a float, because casting an out-of-range float to
    // an integer is undefined. Writing the test as a negation also sends NaN to -1. A floored key
    // of 27 gives row 7.
    const float k = std::floor(key + kGridKeyRounding);
    if (!(k >= static_cast<float>(kFirstKey) && k < static_cast<float>(kFirstKey + kRows))) return -1;
    return static_cast<int32_t>(k) - kFirstKey;
}

bool ByteGrid20x6::load(FileSystemService* files) {
    if (!files) return false;
    FileRecord* file = files->open(kByteGridPath, false, true, -1);
    if (!file) {
        report_file_problem(*files, kByteGridPath, "byte grid", "cannot be read: the grid keeps its values");
        return false;
    }
    // Bytes are gathered here first, so a file that ends early cannot leave the grid half old and
    // half new.
    uint8_t staged[kRows][kColumns];
    bool complete = true;
    for (int32_t r = 0; r < kRows && complete; ++r)
        for (int32_t c = 0; c < kColumns && complete; ++c) {
            const uint32_t got = files->read(file, &staged[r][c], 1);
            // The position is advanced here by the count actually read. A count other than 1
            // clears complete, which ends both loops.
            file->position += got;
            complete = got == 1;
        }
    // Runs before the outcome is examined, so the file is closed after a short read as well as
    // after a full one.
    if (file->owner) file->owner->close(file);
    if (complete)
        std::memcpy(bytes, staged, sizeof bytes);
    else
        report_file_problem(*files, kByteGridPath, "byte grid",
                            "is damaged: it holds fewer than 120 bytes; the grid keeps its values");
    return complete;
}

// A row holds four low and high pairs, with the low end included and the high end not. With pairs
// 0 to 10 and 10 to 20, x = 10 fails the first and gives 1. The first match wins if bands overlap;
// 4 means no band, a bad row or a NaN.
int32_t band_index_in_row(float x, const void* table, int32_t row) {
    if (row < 0 || row >= kBandRows) return 4;
    float bands[8];
    // Copied out because the table is an untyped byte pointer; memcpy needs no float alignment at
    // the computed offset.
    std::memcpy(bands,
                static_cast<const unsigned char*>(table) + kBandTableOffset +
                    static_cast<size_t>(row) * kBandRowFloats * sizeof(float),
                sizeof bands);
    for (int32_t b = 0; b < 4; ++b)
        if (bands[2 * b] <= x && x < bands[2 * b + 1]) return b;
    return 4;
}

// Byte sizes by input position: entry i is checked against in[i], so the order must follow the
// kernel's inputs.
const int32_t kDelegatingKernelSizes[kDelegatingKernelInputs] = {144, 9, 20, 244, 16, 56, 16,
                                                                 18,  600, 448, 16, 1540, 1, 192};

namespace {
void no_prepare(const void* const[8], DelegatingKernelState*) {}
void no_run(const void* const[10], DelegatingKernelState*) {}
}  // namespace
// The hooks start as functions that do nothing, so the kernel calls them without a null test; a
// replacement must therefore never be null.
DelegatePrepareFn g_delegate_prepare = no_prepare;
DelegateRunFn g_delegate_run = no_run;

// Sizes are checked before any input is read as a type. Inputs 6, 9 and 13 are only size-checked,
// and input 0 serves only the membership test.
void delegating_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    const EntityIndex e = context ? context->entity() : kNoEntity;
    for (int32_t i = 0; i < kDelegatingKernelInputs; ++i) kernel_check_size(in[i], kDelegatingKernelSizes[i]);
    kernel_check_size(out[0], sizeof(DelegatingKernelState));
    auto* state = out[0].as<DelegatingKernelState>();
    // Cleared before the membership test, so an entity outside the set leaves zeros and not the
    // previous contents.
    if (state) std::memset(state, 0, sizeof *state);
    // The entity set is a component table header whose map alone tells membership.
    const auto* set = in[0].as<const ComponentTable>();
    // The range test has to come before the map is indexed by e.
    if (!set || e >= kMaxEntities || set->slot_of_entity[e] == kNoEntity) return;
    // The hooks know their inputs by position in these arrays, not by kernel input number: slot 1
    // is input 3 here but input 2 in the run array, which also carries inputs 2 and 4.
    const void* const prepare[8] = {in[1].data, in[3].data, in[5].data,  in[7].data,
                                    in[8].data, in[10].data, in[11].data, in[12].data};
    g_delegate_prepare(prepare, state);
    const void* const run[10] = {in[1].data, in[2].data, in[3].data,  in[4].data,  in[5].data,
                                 in[7].data, in[8].data, in[10].data, in[11].data, in[12].data};
    g_delegate_run(run, state);
}

namespace {

const JobTypeDescriptor kDelegatingJobType = make_job_type(delegating_kernel, hash_name32("delegating_kernel"));
// Must follow kDelegatingJobType: statics in one file are initialised from top to bottom, and this
// one uses the descriptor.
const JobTypeRegistration s_delegating_job(kDelegatingJobType);

ByteGrid20x6* grid_self(lua_State* L) { return lua_self<ByteGrid20x6>(L, g_byte_grid20x6_class); }

// load(grid, services): true when the whole grid was read.
int grid_load(lua_State* L) {
    ByteGrid20x6* grid = grid_self(L);
    auto* services = static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, 2, nullptr));
    lua_pushboolean(
        L, grid->load(require_service<FileSystemService>(services, kDataFileSystemName, "ByteGrid20x6:load")));
    return 1;
}
// value(grid, key, column): the byte, nil for a key outside 20-39.
int grid_value(lua_State* L) {
    ByteGrid20x6* grid = grid_self(L);
    const int32_t row = ByteGrid20x6::row_of(static_cast<float>(luaL_checknumber(L, 2)));
    // The column is checked before the row is judged, so a bad column is an error even where the
    // key alone would give nil.
    const int32_t column = check_enum_arg(L, 3, g_byte_grid_column_enum, kByteGridColumns, "column out of range (0 to 5)");
    if (row < 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, grid->bytes[row][column]);
    return 1;
}
// total(grid, key, unit): the sum of the row's six bytes, nil for a key outside 20-39.
int grid_total(lua_State* L) {
    ByteGrid20x6* grid = grid_self(L);
    const int32_t row = ByteGrid20x6::row_of(static_cast<float>(luaL_checknumber(L, 2)));
    // The third argument must be present, nil included, but its value has no effect on the sum.
    luaL_checkany(L, 3);
    if (row < 0) {
        lua_pushnil(L);
        return 1;
    }
    // Summed in 32 bits because six bytes can reach 6 * 255 = 1530, beyond what one byte holds.
    int32_t sum = 0;
    for (uint8_t b : grid->bytes[row]) sum += b;
    lua_pushinteger(L, sum);
    return 1;
}

int mode_weight(lua_State* L) {
    check_enum_arg(L, 1, g_kernel_mode_enum, kKernelModeCount, "mode out of range (0 to 19)");
    luaL_checkany(L, 2);
    lua_pushnumber(L, 0.0);
    return 1;
}
int mode_allows(lua_State* L) {
    check_enum_arg(L, 1, g_kernel_mode_enum, kKernelModeCount, "mode out of range (0 to 19)");
    check_enum_arg(L, 2, g_byte_grid_column_enum, kByteGridColumns, "column out of range (0 to 5)");
    lua_pushboolean(L, 0);
    return 1;
}

// Builds the grid in storage supplied by the caller, hence placement new; nothing is allocated
// here.
void construct_grid(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) ByteGrid20x6(); }

const LuaEnumValue kModeValues[] = {
    {"Mode0", 0},   {"Mode1", 1},   {"Mode2", 2},   {"Mode3", 3},   {"Mode4", 4},   {"Mode5", 5},   {"Mode6", 6},
    {"Mode7", 7},   {"Mode8", 8},   {"Mode9", 9},   {"Mode10", 10}, {"Mode11", 11}, {"Mode12", 12}, {"Mode13", 13},
    {"Mode14", 14}, {"Mode15", 15}, {"Mode16", 16}, {"Mode17", 17}, {"Mode18", 18}, {"Mode19", 19}};
// Stops the build if a mode is added to the list without raising kKernelModeCount, the bound that
// the argument checks use.
static_assert(sizeof kModeValues / sizeof kModeValues[0] == kKernelModeCount);

constexpr LuaMethod kGridMethods[] = {{"load", grid_load}, {"value", grid_value}, {"total", grid_total}};
constexpr LuaMethod kKernelFunctions[] = {{"mode_weight", mode_weight}, {"mode_allows", mode_allows}};
// grid_value checks its column against this enumeration, so the grid class names it as a
// prerequisite.
LuaBoundClass* const kGridPrerequisites[] = {&g_byte_grid_column_enum};

const LuaClassSpec kModeSpec{.name = "KernelMode", .bound = &g_kernel_mode_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kModeValues, .enum_default = &kModeValues[0]};
const LuaClassSpec kGridSpec{.name = "ByteGrid20x6", .bound = &g_byte_grid20x6_class, .alignment = 1,
                             .size_of = lua_size_of<ByteGrid20x6>, .construct = construct_grid,
                             .methods = kGridMethods, .prerequisites = kGridPrerequisites, .size_method = true};
const LuaClassSpec kKernelModule{.name = "DelegatingKernel", .bound = nullptr, .module = "DelegatingKernel",
                                 .module_functions = kKernelFunctions};
LUA_REGISTER_CLASS(kModeSpec);
LUA_REGISTER_CLASS(kGridSpec);
LUA_REGISTER_CLASS(kKernelModule);

}  // namespace
