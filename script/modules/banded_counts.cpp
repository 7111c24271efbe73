// Banded slot counters and their script classes, enumerations and band functions.
#include "script/modules/banded_counts.h"

#include <cstring>
#include <iterator>

#include "platform/files/async_file_service.h"
#include "records/layouts/counted_arrays.h"
#include "records/layouts/record_fields.h"
#include "records/record_database.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_record_array.h"
#include "platform/services/service_registry.h"

// Starts at zero, so band_weight gives 0 until a load succeeds. The rows follow one another, four
// bands to a row.
uint8_t g_band_weights[kWeightRows * kBandCount] = {};

SlotArray18& SlotArray18::operator=(const SlotArray18& other) {
    // memcpy may not be given overlapping ranges, so assigning an array to itself is skipped.
    // counts_set_fn reaches this case when a script passes the same counts as both arguments.
    if (&other != this) std::memcpy(slots, other.slots, sizeof slots);
    return *this;
}

void SlotArray18::declare_member(SchemaContext& ctx, const NameArg& name) {
    const RecordLayout* u8 = ctx.db->find_layout(builtin_layout_name(BuiltinLayout::Uint8));
    CountedArray::declare(ctx, name, u8 ? u8->index : builtin_index(BuiltinLayout::Uint8), kSlotCount);
}

void SlotArray18::write_member(SchemaContext& ctx, const SlotArray18& array, const NameArg& name) {
    CountedArray::write_count(ctx, name, kSlotCount);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, array.slots,
                             counted_array_element_name(name).c_str(), kSlotCount);
}

void SlotArray18::read_member(SchemaContext& ctx, SlotArray18& array, const NameArg& name) {
    if (!ctx.layout) return;
    const uint16_t stored = CountedArray::read_count(ctx, name);
    // The clamp keeps a stored count above 18 from writing past the array: 20 reads 18 slots,
    // while 5 reads slots 0 to 4.
    const int32_t n = stored < kSlotCount ? stored : kSlotCount;
    if (n == 0) return;
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, array.slots,
                              counted_array_element_name(name).c_str(), n);
}

// Gives the exclusive end of a band, so the bands are slots 0-2, 3-9, 10-13 and 14-17. Any other
// number, negative ones included, ends at 18, as band 3 does.
int32_t slot_band_end(int32_t band) {
    switch (band) {
        case 0: return 3;
        case 1: return 10;
        case 2: return 14;
        default: return kSlotCount;
    }
}

// Takes the first band whose end lies above the slot: 9 is not below 3 but is below 10, so it
// gives band 1. A negative slot gives band 0, and 18 or more gives 4, one past the last band.
int32_t slot_band_of(int32_t slot) {
    for (int32_t b = 0; b < kBandCount; ++b)
        if (slot < slot_band_end(b)) return b;
    return kBandCount;
}

uint32_t band_total(const BandedCounts& counts, int32_t band) {
    // Each start must equal the end of the band before it in slot_band_end; change the two
    // together.
    static constexpr int32_t kStarts[kBandCount] = {0, 3, 10, 14};
    // An unknown band starts at 18, where its range also ends, so the loop does not run and the
    // total is 0.
    const int32_t start = band >= 0 && band < kBandCount ? kStarts[band] : kSlotCount;
    uint32_t sum = 0;
    for (int32_t s = start; s < slot_band_end(band) && s < kSlotCount; ++s) sum += counts.slots.slots[s];
    return sum;
}

// Neither index is checked here. The caller keeps row in 0-5 and band in 0-3, as bands_weight_fn
// does; row 2, band 1 reads entry 1 + 4 * 2 = 9.
int32_t band_weight(int32_t row, int32_t band) { return g_band_weights[band + kBandCount * row]; }

bool load_band_weights(AsyncFileInterface* files) {
    if (!files) return false;
    AsyncFileRequest request{};
    // strncpy adds no terminator when it fills its limit. Stopping one byte short leaves the last
    // zero of the cleared request in place.
    std::strncpy(request.path, kBandWeightFile, sizeof request.path - 1);
    AsyncFileStream* stream = files->open(request, false, true, -1);
    if (!stream) return false;
    // Read into a temporary and commit all 24 weights or none.
    uint32_t skipped[2];
    uint8_t weights[sizeof g_band_weights];
    // Moves the position on by what was really read, and counts a short read as a failure.
    auto read = [&](void* out, uint32_t n) {
        const uint32_t got = stream->read(out, n);
        stream->position += got;
        return got == n;
    };
    // The first failure stops all later reads. The weights begin 8 bytes in, so a file needs at
    // least 32 bytes to load; bytes after those are not read.
    bool ok = read(&skipped[0], 4) && read(&skipped[1], 4);
    for (size_t i = 0; ok && i < sizeof weights; ++i) ok = read(&weights[i], 1);
    stream->close();
    if (ok) std::memcpy(g_band_weights, weights, sizeof weights);
    return ok;
}

bool load_band_weights(const ServiceRegistry& services) {
    // A null result from find is caught by the null check in the other overload and gives false.
    return load_band_weights(static_cast<AsyncFileInterface*>(services.find(kFileServiceName)));
}

// ---- script classes ---------------------------------------------------------------------------

LuaBoundClass g_slot_byte_class;
LuaBoundClass g_slot_array18_class;
LuaBoundClass g_banded_counts_class;
LuaBoundClass g_slot_id_enum;
LuaBoundClass g_slot_band_enum;

namespace {

int push_slot(lua_State* L, uint8_t* slot) { return LuaBinding::push_object(L, &g_slot_byte_class.descriptor, slot); }

int32_t enum_arg(lua_State* L, LuaBoundClass& c, int arg) {
    return *static_cast<const int32_t*>(c.descriptor.to_native(L, &c.descriptor, arg, nullptr));
}
int32_t slot_id_arg(lua_State* L, int arg) {
    const int32_t s = enum_arg(L, g_slot_id_enum, arg);
    // luaL_argerror does not return, so a caller holds a slot in 0-17. BandedCounts indexes its
    // array without a check and depends on this.
    if (s < 0 || s >= kSlotCount) luaL_argerror(L, arg, "slot out of range");
    return s;
}
int32_t band_arg(lua_State* L, int arg) {
    const int32_t b = enum_arg(L, g_slot_band_enum, arg);
    if (b < 0 || b >= kBandCount) luaL_argerror(L, arg, "band out of range");
    return b;
}
BandedCounts* counts_arg(lua_State* L, int arg) {
    return static_cast<BandedCounts*>(LuaBinding::to_native(L, &g_banded_counts_class.descriptor, arg, nullptr));
}

void slot_byte_members(LuaClassBuilder& b) { b.add_uint8_field("value", 0); }

// The slot array: 18 fixed positions; get outside gives nil and set outside changes nothing (the
// slot is still read). Slots are pushed by reference, so writes through them reach the array.
struct SlotArrayTraits {
    using View = SlotArray18;
    using Element = uint8_t;
    static constexpr const char* kName = "SlotArray18";
    static constexpr const char* kTableKey = "values";
    static constexpr bool kGetOutsideGivesNil = true;
    static constexpr bool kSetOutsideIgnored = true;
    static LuaBoundClass& bound() { return g_slot_array18_class; }
    static int32_t count(const View&) { return kSlotCount; }
    static void push(lua_State* L, const View& a, int32_t i) { push_slot(L, const_cast<uint8_t*>(&a.slots[i])); }
    static Element take(lua_State* L, int arg) {
        // The byte is copied out, so assigning one slot to another copies its value and does not
        // link the two.
        return *static_cast<const uint8_t*>(LuaBinding::to_native(L, &g_slot_byte_class.descriptor, arg, nullptr));
    }
    static void set(View& a, int32_t i, Element v) { a.slots[i] = v; }
};
using SlotScriptArray = ScriptRecordArray<SlotArrayTraits>;

int counts_size_fn(lua_State* L) {
    counts_arg(L, 1);
    lua_pushinteger(L, kSlotCount);
    return 1;
}
int counts_set_fn(lua_State* L) {
    BandedCounts* c = counts_arg(L, 1);
    c->slots = counts_arg(L, 2)->slots;
    return 0;
}
int counts_add_fn(lua_State* L) {
    BandedCounts* c = counts_arg(L, 1);
    // The slot is checked in a statement of its own because C++ leaves the order of evaluating
    // call arguments open; this way a bad slot is reported before a bad number.
    const int32_t s = slot_id_arg(L, 2);
    // Adding 2 to a count of 3 gives 5 and is cut to 4. A sum below zero wraps first: 1 plus -2
    // becomes 255 and also ends at 4.
    c->add(s, lua_check_int32(L, 3));
    return 0;
}
int counts_slot_fn(lua_State* L) {
    BandedCounts* c = counts_arg(L, 1);
    return push_slot(L, c->slot(slot_id_arg(L, 2)));
}
int counts_set_slot_fn(lua_State* L) {
    BandedCounts* c = counts_arg(L, 1);
    const int32_t s = slot_id_arg(L, 2);
    // Unlike add, this applies no limit of 4; the low 8 bits are stored, so 300 becomes 44.
    c->set(s, lua_check_int32(L, 3));
    return 0;
}
int set_slots_member(lua_State* L, int arg, void* field) {
    *static_cast<SlotArray18*>(field) =
        *static_cast<const SlotArray18*>(LuaBinding::to_native(L, &g_slot_array18_class.descriptor, arg, nullptr));
    return 0;
}
// Reading the member gives a script its own copy of the 18 bytes. Changes to that copy reach the
// counts only when it is assigned back; the slot method is the way to a live reference.
int push_slots_member(lua_State* L, const void* field) {
    void* p = LuaBinding::new_instance(L, &g_slot_array18_class.descriptor, sizeof(SlotArray18), 0);
    std::memcpy(p, field, sizeof(SlotArray18));
    return 1;
}
void counts_members(LuaClassBuilder& b) { b.add_member("slots", 0, set_slots_member, push_slots_member); }

// load_weights(service registry): true when all 24 weights were read.
int bands_load_fn(lua_State* L) {
    const auto* services =
        static_cast<const ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, 1, nullptr));
    lua_pushboolean(L, load_band_weights(*services));
    return 1;
}
int bands_weight_fn(lua_State* L) {
    const lua_Integer row = luaL_checkinteger(L, 1);
    // Tested at full width, before the cast to int32_t, so a row of 2^32 is refused and does not
    // wrap to 0.
    if (row < 0 || row >= kWeightRows) luaL_argerror(L, 1, "row out of range");
    lua_pushinteger(L, band_weight(static_cast<int32_t>(row), band_arg(L, 2)));
    return 1;
}
int bands_total_fn(lua_State* L) {
    const BandedCounts* c = counts_arg(L, 1);
    lua_pushinteger(L, band_total(*c, band_arg(L, 2)));
    return 1;
}
int bands_band_of_fn(lua_State* L) {
    // The slot is already known to be 0-17, so the band is 0-3 and has a SlotBand entry.
    const int32_t band = slot_band_of(slot_id_arg(L, 1));
    return LuaBinding::push_enum_value(L, &g_slot_band_enum.descriptor, band);
}

// Serves SlotArray18 and BandedCounts both, which works because each is exactly 18 bytes.
void zero18(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { std::memset(object, 0, kSlotCount); }
void zero18_default(uintptr_t, void* object) { std::memset(object, 0, kSlotCount); }

const LuaClassSpec kSlotByteSpec{.name = "SlotByte", .bound = &g_slot_byte_class, .storage = kLuaStorageObject,
                                 .alignment = 1, .members = slot_byte_members};
LuaBoundClass* const kArrayPrerequisites[] = {&g_slot_byte_class};
const LuaClassSpec kArraySpec{.name = "SlotArray18",
                              .bound = &g_slot_array18_class,
                              .storage = kLuaStorageObject,
                              .alignment = 1,
                              .size_of = lua_size_of<SlotArray18>,
                              .construct = zero18,
                              .destruct = empty_destruct,
                              .trivial = true,
                              .shared = true,
                              .methods = SlotScriptArray::kFixedMethods,
                              .properties = SlotScriptArray::kProperties,
                              .prerequisites = kArrayPrerequisites};
const LuaMethod kCountsMethods[] = {{"size", counts_size_fn},
                                    {"set", lua_writes<counts_set_fn>},
                                    {"add", lua_writes<counts_add_fn>},
                                    {"slot", counts_slot_fn},
                                    {"set_slot", lua_writes<counts_set_slot_fn>}};
LuaBoundClass* const kCountsPrerequisites[] = {&g_slot_array18_class, &g_slot_id_enum, &g_slot_band_enum};
const LuaClassSpec kCountsSpec{.name = "BandedCounts",
                               .bound = &g_banded_counts_class,
                               .storage = kLuaStorageObject,
                               .alignment = 1,
                               .size_of = lua_size_of<BandedCounts>,
                               .construct = zero18,
                               .destruct = empty_destruct,
                               .init_default = zero18_default,
                               .value_size = kSlotCount,
                               .trivial = true,
                               .methods = kCountsMethods,
                               .members = counts_members,
                               .prerequisites = kCountsPrerequisites};

// Name and value come from the same number, so slot_7 is 7 and the two cannot drift apart. The
// list has to cover 0 to kSlotCount - 1.
#define SLOT_ID_VALUES(X) \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17)
const LuaEnumValue kSlotIdValues[] = {
#define SLOT_ID_VALUE(n) {"slot_" #n, n},
    SLOT_ID_VALUES(SLOT_ID_VALUE)
#undef SLOT_ID_VALUE
};
// Further names of slot 13.
constexpr const char* kSlot13Aliases[] = {"slot_13_a", "slot_13_b", "slot_13_c"};

const LuaClassSpec kSlotIdSpec{.name = "SlotId", .bound = &g_slot_id_enum, .storage = kLuaStorageEnum,
                               .alignment = 4, .enum_values = kSlotIdValues, .enum_default = &kSlotIdValues[0]};

// The further names refer to the value-13 entry itself.
void register_slot_id_aliases(LuaRegistrationContext* context) {
    lua_State* L = context->L;
    lua_require_class(context, g_slot_id_enum);
    LuaBinding::push_class_table(L, &g_slot_id_enum.descriptor);
    for (const char* alias : kSlot13Aliases) {
        // The class table holds entries under their numbers too. lua_setfield pops the entry,
        // leaving the class table on top for the next name.
        lua_rawgeti(L, -1, 13);
        lua_setfield(L, -2, alias);
    }
    lua_pop(L, 1);
}

const LuaEnumValue kSlotBandValues[] = {{"band_0", 0}, {"band_1", 1}, {"band_2", 2}, {"band_3", 3}};
const LuaClassSpec kSlotBandSpec{.name = "SlotBand", .bound = &g_slot_band_enum, .storage = kLuaStorageEnum,
                                 .alignment = 4, .enum_values = kSlotBandValues,
                                 .enum_default = &kSlotBandValues[0]};

const LuaMethod kBandFunctions[] = {{"load_weights", bands_load_fn},
                                    {"weight", bands_weight_fn},
                                    {"band_total", bands_total_fn},
                                    {"band_of", bands_band_of_fn}};
LuaBoundClass* const kBandsPrerequisites[] = {&g_banded_counts_class, &g_slot_band_enum, &g_slot_id_enum,
                                              &g_service_registry_class};
const LuaClassSpec kBandsSpec{.name = "SlotBands", .bound = nullptr, .module = "SlotBands",
                              .module_functions = kBandFunctions, .prerequisites = kBandsPrerequisites};

// The slot code table and three constants of the namespace itself.
const LuaConstant kSlotCodeConstants[] = {
    {"code_1", 71},
    {"code_2", 178},
    {"code_3", 70},
    {"code_4", 180},
    {"code_5", 2},
    {"code_6", 185},
    {"code_7", 7},
    {"code_8", 179},
    {"code_9", 14},
    {"code_10", 181},
    {"code_11", 9},
    {"code_12", 182},
    {"code_13", 10},
    {"code_14", 183},
    {"code_15", 4},
    {"code_16", 184},
    {"code_17", 1},
    {"code_18", 187},
    {"code_19", 26},
    {"code_20", 8},
    {"code_21", 4},
    {"code_22", 6},
    {"code_23", 3},
    {"code_24", 10},
    {"code_25", 5}};
// Fails the build when an entry is added or dropped by accident. Codes repeat, so they cannot be
// mapped back to one name: 4 is code_15 and code_21, 10 is code_13 and code_24.
static_assert(std::size(kSlotCodeConstants) == 25);
// 4 and 14 repeat kSlotCountMax and the start of band 3 as plain numbers; change them together.
const LuaConstant kSlotNamespaceConstants[] = {{"SlotCountMax", 4}, {"SlotBandLastStart", 14}, {"SlotNone", 0}};

void register_slot_constants(LuaRegistrationContext* context) {
    lua_State* L = context->L;  // the namespace is on top
    // A SlotCodes table that is already there is filled further and keeps its other entries.
    lua_getfield(L, -1, "SlotCodes");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // lua_setfield pops one reference, so a second is pushed first to keep the table on the
        // stack for the loop. The namespace is at -3 by then.
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "SlotCodes");
    }
    for (const LuaConstant& c : kSlotCodeConstants) {
        lua_pushinteger(L, c.value);
        lua_setfield(L, -2, c.name);
    }
    // Drops SlotCodes so that -2 below means the namespace.
    lua_pop(L, 1);
    for (const LuaConstant& c : kSlotNamespaceConstants) {
        lua_pushinteger(L, c.value);
        lua_setfield(L, -2, c.name);
    }
}

LUA_REGISTER_CLASS(kSlotByteSpec);
LUA_REGISTER_CLASS(kArraySpec);
LUA_REGISTER_CLASS(kSlotIdSpec);
// The three registrations written out by hand each pass the address of a slot variable of their
// own.
int32_t g_slot_alias_slot = 0;
const LuaClassRegistration kSlotAliasRegistration(&register_slot_id_aliases, &g_slot_alias_slot);
LUA_REGISTER_CLASS(kSlotBandSpec);
LUA_REGISTER_CLASS(kCountsSpec);
int32_t g_bands_slot = 0;
const LuaClassRegistration kBandsRegistration(&lua_registration_thunk<kBandsSpec>, &g_bands_slot);
int32_t g_slot_constants_slot = 0;
const LuaClassRegistration kSlotConstantsRegistration(&register_slot_constants, &g_slot_constants_slot);

}  // namespace
