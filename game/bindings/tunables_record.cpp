// The tunables record: its defaults, its construction (which registers the tag names) and its
// script class, whose members read and write the fields directly.
#include "game/bindings/tunables_record.h"
#include "game/bindings/tunables_group.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/data/tags/tag_number.h"
#include "game/data/tags/tag_registry.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"


namespace {

// The defaults of the float fields by field number (0 and the non-float fields unused).
constexpr float kNoFloat = 0.0f;
// The index is the field number, so the unused entries must stay as placeholders: dropping one
// would shift the defaults of the fields after it. A list that is too short still compiles, and
// its missing tail reads as 0.
constexpr std::array<float, 71> kDefaults = {
    kNoFloat, 0.25f, 1.0f / 30.0f, 0.1f, 60.0f, 60.0f, 60.0f, 0.3333f, 5.0f, 1.2f, 2.0f / 15.0f,  // 0-10
    0.8f, 5.0f, 1.4f, 10.0f, 0.1f, 0.1f, kNoFloat, kNoFloat, 0.04f, 0.1f,                       // 11-20
    0.75f, 10.0f, 12.0f, 0.0f, 0.0f, 2.5f, 0.2f, 0.35f, 0.25f, 2.0f,                            // 21-30
    12.0f, 0.5f, -0.5f, kNoFloat, kNoFloat, -1.0f, 1.0f, 1.6f, 0.6f, 2.0f,                      // 31-40
    kNoFloat, 0.5f, 70.0f, 115.0f, 2.5f, 1.2f, 0.5f, 4.0f, 3.6f, 1.0f,                          // 41-50
    0.2f, 0.8f, 2.5f, 0.4f, 0.8f, 0.8f, 2.5f, 2.0f, 10.0f, 0.5f,                                // 51-60
    1.5f, 1.0f, 25.0f, 10.0f, 1.0f, 0.25f, 0.2f, 0.3f, 0.6f, 0.8f,                              // 61-70
};

// Only the name of each list entry is kept, as text. The array order is the order in which the
// constructor registers the tags.
constexpr const char* kTagNames[] = {
#define TAG_NAME_TEXT(name, value) #name,
    TAG_NUMBER_LIST(TAG_NAME_TEXT)
#undef TAG_NAME_TEXT
};

// The five excluded numbers live in small_value, word_18, flags and list. The 65 that remain fill
// the four float arrays exactly: 16 + 15 + 5 + 29.
bool is_float_field(int32_t n) { return n >= 1 && n <= 70 && n != 17 && n != 18 && n != 34 && n != 35 && n != 41; }
// Fields without a script member.
bool is_unbound(int32_t n) { return n == 18 || n == 49 || n == 54; }

}  // namespace

// Each array is indexed from its first field number, so field 19 is values_b[0], 40 is values_c[4]
// and 70 is values_d[28]. The check on the first line has already turned away the numbers between
// the arrays, so no subtraction can go below 0.
float* TunablesRecord::value(int32_t n) {
    if (!is_float_field(n)) return nullptr;
    if (n <= 16) return &values_a[n - 1];
    if (n <= 33) return &values_b[n - 19];
    if (n <= 40) return &values_c[n - 36];
    return &values_d[n - 42];
}

// The hash wraps in 32 bits, and the shift leaves 0 to 65535, so the signed result is never
// negative.
int32_t TunablesRecord::type_code_of_name() {
    uint32_t h = kFnv32Basis;
    for (const char* p = kTypeName; *p; ++p) h = (h ^ fold_ascii_upper(static_cast<unsigned char>(*p))) * kFnv32Prime;
    return static_cast<int32_t>(h >> 16);
}

// The record's own fields carry no initialisers, so a newly added field needs its start value set
// here.
TunablesRecord::TunablesRecord() {
    // value() returns null for the non-float numbers, which are thus skipped and get their values
    // below.
    for (int32_t n = 1; n <= 70; ++n)
        if (float* v = value(n)) *v = kDefaults[static_cast<size_t>(n)];
    flags[0] = flags[1] = 1;
    for (float& v : list) v = 0.1f;
    small_value = 0;
    word_18 = 0;
    slot_count = 0;
    slot_capacity = kSlots;
    slot_storage = nullptr;
    mask_a = mask_b = mask_c = Mask128{{0, 0}};
    type_code = type_code_of_name();
    // The count climbs with each slot and ends at 16, equal to slot_capacity.
    for (TunableSlot& s : slots) {
        s.first = 75;
        s.second = 75;
        std::memset(s.cleared, 0, sizeof s.cleared);
        s.value = 75.0f;
        s.word = 0;
        ++slot_count;
    }
    // The call is made for its registering effect and the returned bit is dropped. The masks below
    // use literal bit numbers, so reordering the tag list would change which tags they stand for.
    for (const char* name : kTagNames) TagRegistry::bit_for_name(name);
    mask_a = mask_a | Mask128::bit(1);
    for (uint32_t b = 8; b <= 11; ++b) mask_b = mask_b | Mask128::bit(b);
    mask_c = mask_c | Mask128::bit(31);
}

namespace {


TunablesRecord* self(lua_State* L) { return lua_self<TunablesRecord>(L, g_tunables_class); }

// Member names by field number: value_NN.
const std::array<std::string, 71>& field_names() {
    // The strings are static because the class builder is handed their c_str() pointers, which
    // must not dangle once members() returns. Entry 0 stays empty.
    static const std::array<std::string, 71> names = [] {
        std::array<std::string, 71> a;
        char text[16];
        for (int32_t n = 1; n <= 70; ++n) {
            std::snprintf(text, sizeof text, "value_%02d", n);
            a[static_cast<size_t>(n)] = text;
        }
        return a;
    }();
    return names;
}

// The byte distance holds for every record, provided the field lies inside r itself.
int32_t offset_of(TunablesRecord& r, const void* field) {
    return static_cast<int32_t>(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&r));
}

void members(LuaClassBuilder& b) {
    TunablesRecord probe;  // offsets only; its construction registers nothing new
    const auto& names = field_names();
    for (int32_t n = 1; n <= 70; ++n) {
        // Field 41 is the five-float list, which has no single offset; scripts reach it through
        // the values_41 property instead.
        if (is_unbound(n) || n == 41) continue;
        const char* name = names[static_cast<size_t>(n)].c_str();
        // Numbers 17, 34 and 35 are taken out before the last branch, and 18 and 41 were skipped
        // above, so value(n) is never null there. Field 35 lands one byte after field 34, on
        // flags[1].
        if (n == 17)
            b.add_uint32_field(name, static_cast<int32_t>(offsetof(TunablesRecord, small_value)));
        else if (n == 34 || n == 35)
            b.add_bool_field(name, static_cast<int32_t>(offsetof(TunablesRecord, flags)) + (n - 34));
        else
            b.add_float_field(name, offset_of(probe, probe.value(n)));
    }
}

// Each read builds a new table. Changing an element of it leaves the record as it was until the
// script assigns the table back.
int get_list(lua_State* L) {
    TunablesRecord* r = self(L);
    lua_createtable(L, 5, 0);
    for (int i = 0; i < 5; ++i) {
        lua_pushnumber(L, r->list[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
// The elements are checked into a local array first, because luaL_argerror does not return: a bad
// third element then leaves the record untouched rather than half written. A table of two numbers
// changes list[0] and list[1] and keeps the other three.
int set_list(lua_State* L) {
    TunablesRecord* r = self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, 2));
    float values[5];
    const int taken = n < 5 ? n : 5;  // elements past the fifth are ignored
    for (int i = 1; i <= taken; ++i) {
        lua_rawgeti(L, 2, i);
        // lua_isnumber also accepts strings that convert to a number, so "0.5" passes.
        if (!lua_isnumber(L, -1)) luaL_argerror(L, 2, "list of numbers expected");
        values[i - 1] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    for (int i = 0; i < taken; ++i) r->list[i] = values[i];
    return 0;
}
template <int I>
int get_slot(lua_State* L) {
    return LuaBinding::push_object(L, &g_tunable_slot_class.descriptor, &self(L)->slots[I]);
}
template <int I>
int set_slot(lua_State* L) {
    TunablesRecord* r = self(L);
    const auto* s = static_cast<const TunableSlot*>(LuaBinding::to_native(L, &g_tunable_slot_class.descriptor, 2, nullptr));
    // memcpy must not be given overlapping memory, so assigning a slot to itself is skipped.
    if (s != &r->slots[I]) std::memcpy(static_cast<void*>(&r->slots[I]), s, sizeof(TunableSlot));
    return 0;
}

const LuaProperty kProperties[] = {
    {"values_41", get_list, set_list},
    {"slot_01", get_slot<0>, set_slot<0>},   {"slot_02", get_slot<1>, set_slot<1>},
    {"slot_03", get_slot<2>, set_slot<2>},   {"slot_04", get_slot<3>, set_slot<3>},
    {"slot_05", get_slot<4>, set_slot<4>},   {"slot_06", get_slot<5>, set_slot<5>},
    {"slot_07", get_slot<6>, set_slot<6>},   {"slot_08", get_slot<7>, set_slot<7>},
    {"slot_09", get_slot<8>, set_slot<8>},   {"slot_10", get_slot<9>, set_slot<9>},
    {"slot_11", get_slot<10>, set_slot<10>}, {"slot_12", get_slot<11>, set_slot<11>},
    {"slot_13", get_slot<12>, set_slot<12>}, {"slot_14", get_slot<13>, set_slot<13>},
    {"slot_15", get_slot<14>, set_slot<14>}, {"slot_16", get_slot<15>, set_slot<15>},
};
// One list property plus one per slot makes 17; changing kSlots without editing the table stops
// the build.
static_assert(std::size(kProperties) == 1 + TunablesRecord::kSlots);

int32_t record_size() { return static_cast<int32_t>(sizeof(TunablesRecord)); }
// The record is built in storage supplied by the binding, which must honour the spec's alignment
// of 16 because the type is alignas(16).
void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) TunablesRecord(); }
// Nothing is freed: only the slot count drops to 0.
void destruct(LuaClassDescriptor*, void* object) { static_cast<TunablesRecord*>(object)->slot_count = 0; }

// The slot properties convert values through this class's descriptor.
LuaBoundClass* const kPrerequisites[] = {&g_tunable_slot_class};
constexpr LuaClassSpec kSpec{.name = "TunablesRecord", .bound = &g_tunables_class, .alignment = 16,
                         .size_of = record_size, .construct = construct, .destruct = destruct,
                         .properties = kProperties, .members = members, .prerequisites = kPrerequisites,
                         .size_method = true};

}  // namespace

// The group header's extern declaration gives this constant external linkage, so the group can
// register it from its own translation unit.
const LuaClassSpec g_tunables_spec = kSpec;
