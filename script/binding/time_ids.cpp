// The clock, identifiers and their script classes.
#include "script/binding/time_ids.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/thread/thread.h"
#include "script/binding/heap.h"

// Turns the host's performance counter into elapsed time and into time-based identifiers, and
// offers both to Lua. Elapsed times count from one shared clock base, while identifier timestamps
// use the raw counter. A generator must be initialised first: that fills its eight-byte prefix
// with a clock sequence and an adapter address, and each identifier then joins the prefix to a
// fresh timestamp. Until then it hands out the all-zero identifier.
LuaBoundClass g_uuid_class;
LuaBoundClass g_uuid_generator_class;
LuaBoundClass g_perf_clock_class;

const Uuid kFixedUuid{};

namespace {

PerfClockBase& clock_base_slot() {
    // A function-local static is set up on first use, so initialisers in other source files may
    // ask for the clock in any order.
    static PerfClockBase base{host::perf_counter(), host::perf_frequency()};
    return base;
}

// The base is captured at start-up, before any identifier or time is asked for.
const bool s_clock_captured = (clock_base_slot(), true);

// Bytes offered to the first adapter query; a longer list gets a second block of the size the
// query reports.
constexpr uint32_t kFirstAdapterBlock = 704;

}  // namespace

const PerfClockBase& perf_clock_base() { return clock_base_slot(); }

// A frequency of zero or less becomes 1, because the conversions below divide by it. The write
// takes no lock.
void perf_clock_set_base(int64_t base, int64_t frequency) {
    clock_base_slot() = {base, frequency > 0 ? frequency : 1};
}

// Whole seconds and remainder are split before scaling, so the large factor multiplies only a
// value below the frequency. At 10,000,000 ticks per second, 25,000,000 ticks give 2 whole and
// 5,000,000 left, which scales to 8388608 / 16777216 = 0.5, so 2.5. A counter before the base
// gives a negative result, since quotient and remainder share its sign.
double perf_clock_seconds_at(int64_t counter) {
    const PerfClockBase& b = perf_clock_base();
    const int64_t d = counter - b.base;
    const int64_t whole = d / b.frequency;
    const int64_t fraction = ((d % b.frequency) * (int64_t{1} << 24)) / b.frequency;
    return static_cast<double>(whole) + static_cast<double>(fraction) * (1.0 / 16777216.0);
}

double perf_clock_seconds() { return perf_clock_seconds_at(host::perf_counter()); }

// Same split as for seconds, in integers throughout: 25,000,000 ticks at 10,000,000 per second
// give 2,000,000 + 500,000. Parts of a microsecond are cut off.
int64_t perf_clock_microseconds_at(int64_t counter) {
    const PerfClockBase& b = perf_clock_base();
    const int64_t d = counter - b.base;
    return (d / b.frequency) * 1000000 + ((d % b.frequency) * 1000000) / b.frequency;
}

// ---------------------------------------------------------------------------------------------

uint64_t Uuid::low_half() const {
    uint64_t v;
    std::memcpy(&v, bytes, 8);
    return v;
}
uint64_t Uuid::high_half() const {
    uint64_t v;
    std::memcpy(&v, bytes + 8, 8);
    return v;
}

NameHandle* Uuid::format() const {
    char text[37];
    const uint8_t* b = bytes;
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15], b[0], b[1], b[2], b[3], b[4], b[5], b[6],
                  b[7]);
    return StringPool::instance().intern(text);
}

// Each half is printed as a number, so on a little-endian machine byte 15 comes first and byte 0
// last, unlike the order used by format().
NameHandle* Uuid::halves_text() const {
    PathString text;
    text.init();
    text.format("%016" PRIx64 "%016" PRIx64, high_half(), low_half());
    return StringPool::instance().intern(text.data, static_cast<uint32_t>(text.length));
}

// Goes through nanoseconds, then divides by 100: 25,000,000 ticks at 10,000,000 per second are
// 2,500,000,000 ns, or 25,000,000 units, before the offset is added. The clock base plays no part.
uint64_t uuid_timestamp_at(int64_t counter, int64_t frequency) {
    const uint64_t c = static_cast<uint64_t>(counter);
    const uint64_t f = static_cast<uint64_t>(frequency > 0 ? frequency : 1);
    return (c / f * 1000000000ull + (c % f) * 1000000000ull / f) / 100 + kUuidEpochOffset;
}

// One multiply-and-add step, wrapping at 64 bits, scatters the low 32 bits of the count; bits 2 to
// 15 of the result are kept. A count of 0 leaves the addend, which ends in 0x814F, and so gives
// 0x2053.
uint16_t uuid_clock_sequence_from(int64_t microseconds) {
    const uint64_t x = static_cast<uint32_t>(static_cast<uint64_t>(microseconds));
    const int64_t mixed = static_cast<int64_t>(x * 6364136223846793005ull + 1442695040888963407ull);
    return static_cast<uint16_t>((mixed >> 2) & 0x3FFF);
}

void UuidGenerator::clear() {
    std::memset(prefix, 0, sizeof prefix);
    last_time = 0;
    initialised = 0;
}

void UuidGenerator::init_with_node(const uint8_t* address, uint32_t length, int64_t counter) {
    clear();
    uint8_t node[8] = {};
    std::memcpy(node, address, length < 8 ? length : 8);
    // A six-byte address lands reversed in bytes 2 to 7. Bytes 0 and 1 are overwritten just below,
    // so the reversal has to come first.
    for (int i = 0; i < 8; ++i) prefix[i] = node[7 - i];
    const uint16_t s = uuid_clock_sequence_from(perf_clock_microseconds_at(counter));
    // Sequence 0x2053 is stored as 0xA0, 0x53; the top bit set here also keeps the low half of
    // each generated identifier non-zero.
    prefix[0] = static_cast<uint8_t>(((s >> 8) & 0x3F) | 0x80);
    prefix[1] = static_cast<uint8_t>(s & 0xFF);
    initialised = 1;
}

bool UuidGenerator::init(AdapterQuery query) { return init_at(query, host::perf_counter()); }

// Clearing first means that a failed allocation or query, or a list with no match, leaves the
// generator uninitialised.
bool UuidGenerator::init_at(AdapterQuery query, int64_t counter) {
    clear();
    uint32_t size = kFirstAdapterBlock;
    void* block = engine_heap().allocate(size);
    if (!block) return false;
    uint32_t result = query(static_cast<host::AdapterInfo*>(block), &size);
    // The query has written the size it needs into `size`, so the block is replaced and the query
    // repeated once.
    if (result == host::kAdapterBufferOverflow) {
        engine_heap().free(block);
        block = size >= sizeof(host::AdapterInfo) ? engine_heap().allocate(size) : nullptr;
        if (!block) return false;
        result = query(static_cast<host::AdapterInfo*>(block), &size);
    }
    if (result == host::kAdapterSuccess) {
        for (const host::AdapterInfo* a = static_cast<const host::AdapterInfo*>(block); a; a = a->next) {
            if (a->type == host::kAdapterTypeEthernet && a->address_length != 0) {
                init_with_node(a->address, a->address_length, counter);
                break;
            }
        }
    }
    // The node bytes were copied into the prefix, so the list can go.
    engine_heap().free(block);
    return initialised != 0;
}

Uuid UuidGenerator::next_time_based_at(int64_t counter, int64_t frequency) {
    if (!initialised) return kFixedUuid;
    const uint64_t t = uuid_timestamp_at(counter, frequency);
    Uuid id;
    const uint32_t low = static_cast<uint32_t>(t);
    const uint16_t mid = static_cast<uint16_t>(t >> 32);
    // The version bit keeps the high half non-zero, so generated identifiers pass valid().
    const uint16_t high = static_cast<uint16_t>(((t >> 48) & 0x0FFF) | 0x1000);
    id.bytes[8] = static_cast<uint8_t>(low >> 24);
    id.bytes[9] = static_cast<uint8_t>(low >> 16);
    id.bytes[10] = static_cast<uint8_t>(low >> 8);
    id.bytes[11] = static_cast<uint8_t>(low);
    id.bytes[12] = static_cast<uint8_t>(mid >> 8);
    id.bytes[13] = static_cast<uint8_t>(mid);
    id.bytes[14] = static_cast<uint8_t>(high >> 8);
    id.bytes[15] = static_cast<uint8_t>(high);
    // Two calls at the same counter value differ by one in the sequence, which wraps from 0x3FFF
    // to 0 and leaves the variant bits alone. This must precede the copy of the prefix into the
    // identifier.
    if (t <= last_time) {
        // The timestamp did not advance: a new clock sequence keeps the identifiers apart.
        uint16_t s = static_cast<uint16_t>(((prefix[0] & 0x3F) << 8) | prefix[1]);
        s = static_cast<uint16_t>((s + 1) & 0x3FFF);
        prefix[0] = static_cast<uint8_t>((prefix[0] & 0xC0) | (s >> 8));
        prefix[1] = static_cast<uint8_t>(s & 0xFF);
    }
    std::memcpy(id.bytes, prefix, 8);
    last_time = t;
    return id;
}

Uuid UuidGenerator::next_time_based() { return next_time_based_at(host::perf_counter(), host::perf_frequency()); }

// ---------------------------------------------------------------------------------------------
// Script classes.

namespace {

// Consumes the caller's reference to the name; Lua makes its own copy of the characters, so the
// release must follow the push.
int push_name_text(lua_State* L, NameHandle* name) {
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    return 1;
}

int uuid_text(lua_State* L) { return push_name_text(L, lua_self<Uuid>(L, g_uuid_class)->halves_text()); }
int uuid_format(lua_State* L) { return push_name_text(L, lua_self<Uuid>(L, g_uuid_class)->format()); }
int uuid_valid(lua_State* L) {
    lua_pushboolean(L, lua_self<Uuid>(L, g_uuid_class)->valid());
    return 1;
}
int uuid_eq(lua_State* L) {
    const auto* a = static_cast<const Uuid*>(LuaBinding::test_native(L, &g_uuid_class.descriptor, 1));
    const auto* b = static_cast<const Uuid*>(LuaBinding::test_native(L, &g_uuid_class.descriptor, 2));
    // Compares contents, so two separate Lua objects holding the same bytes are equal; a null from
    // either lookup gives false.
    lua_pushboolean(L, a && b && std::memcmp(a->bytes, b->bytes, 16) == 0);
    return 1;
}

int push_uuid(lua_State* L, const Uuid& id) { return g_uuid_class.descriptor.push(L, &g_uuid_class.descriptor, &id); }

int generator_next(lua_State* L) {
    return push_uuid(L, lua_self<UuidGenerator>(L, g_uuid_generator_class)->next_time_based());
}
int generator_fixed(lua_State* L) {
    lua_self<UuidGenerator>(L, g_uuid_generator_class);
    return push_uuid(L, kFixedUuid);
}

// A generator made by a script looks up the node at once.
void construct_generator(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Built in the storage passed in. The result of init() is not reported: without a usable
    // adapter, the script's generator returns the fixed identifier from next().
    auto* g = new (object) UuidGenerator();
    g->init();
}

int clock_seconds(lua_State* L) {
    lua_pushnumber(L, perf_clock_seconds());
    return 1;
}

const LuaMethod kUuidMethods[] = {{"text", uuid_text}, {"__tostring", uuid_text}, {"format", uuid_format},
                                  {"is_valid", uuid_valid}, {"__eq", uuid_eq}};
const LuaMethod kGeneratorMethods[] = {{"next", generator_next}, {"fixed", generator_fixed}};
const LuaMethod kClockMethods[] = {{"seconds", clock_seconds}};

const LuaClassSpec kUuidSpec{.name = "Uuid", .bound = &g_uuid_class, .storage = kLuaStorageValue, .alignment = 8,
                             .size_of = lua_size_of<Uuid>, .to_native = value16_to_native, .push = value16_push,
                             .trivial = true, .methods = kUuidMethods};
const LuaClassSpec kGeneratorSpec{.name = "UuidGenerator", .bound = &g_uuid_generator_class,
                                  .storage = kLuaStorageObject, .alignment = 8,
                                  .size_of = lua_size_of<UuidGenerator>, .construct = construct_generator,
                                  .methods = kGeneratorMethods};
// No size or constructor is given, as the clock's state lives in the shared base.
const LuaClassSpec kClockSpec{.name = "PerfClock", .bound = &g_perf_clock_class, .storage = kLuaStorageObject,
                              .alignment = 1, .methods = kClockMethods};

LUA_REGISTER_CLASS(kUuidSpec);
LUA_REGISTER_CLASS(kGeneratorSpec);
LUA_REGISTER_CLASS(kClockSpec);

}  // namespace
