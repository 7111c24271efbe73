// The subject record: default initialisation, its script class and the descriptors of the four
// enumerations its fields hold.
#include "game/types/subject.h"

#include <cstring>

#include "script/binding/member_kinds.h"

// Gives scripts access to the 448-byte subject record and sets up its empty state. Scripts reach
// plain fields through offset-based members, and the six phase and status codes through templated
// property accessors that convert by way of an enumeration class. Native defaults and script
// construction share Component448::init_default, so a new record is the same whichever side makes
// it. The enumeration tables fix the numbers stored in the record, and the subject spec lists
// those classes and the value classes as prerequisites.
LuaBoundClass g_subject_class;
LuaBoundClass g_subject_phase_enum;
LuaBoundClass g_subject_status_enum;
LuaBoundClass g_end_choice_enum;

// Works on raw memory of at least sizeof(Component448) bytes. Zero bytes mark every optional value
// absent and set phases, statuses and end choice to "none"; name_index 0 makes a new record's name
// "subject".
void Component448::init_default(uintptr_t, void* record) {
    auto* s = static_cast<Component448*>(record);
    std::memset(s, 0, sizeof *s);
    // Entity bytes need an explicit none value, because the zero left by memset is not kNoEntity.
    // The loop covers four and the lines below the other three; an entity field added to the
    // record must be set here too, after the memset.
    for (EntityIndex& e : s->lead_entities) e = kNoEntity;
    s->partner_entity = kNoEntity;
    s->fallback_entity = kNoEntity;
    s->last_entity = kNoEntity;
}

namespace {

using namespace member_kinds;

// The process-wide names that `name_index` selects.
const char* const kSubjectNames[] = {"subject", "striker", "non_striker", "bowler", "keeper", "fielder"};

Component448* self(lua_State* L) { return lua_self<Component448>(L, g_subject_class); }

// Offset and enumeration are template arguments, so each use in kSubjectProperties becomes an
// ordinary function with the signature Lua expects and needs no data of its own at run time.
template <size_t Offset, LuaBoundClass& Enum>
int get_code(lua_State* L) {
    // Offset counts bytes, so the record is viewed as bytes before adding it: phase, for example,
    // lies 280 bytes in. The enumeration class then turns the code found there into its script
    // value.
    const auto* p = reinterpret_cast<const uint8_t*>(self(L)) + Offset;
    return Enum.descriptor.push(L, &Enum.descriptor, p);
}
template <size_t Offset, LuaBoundClass& Enum>
int set_code(lua_State* L) {
    auto* p = reinterpret_cast<uint8_t*>(self(L)) + Offset;
    // Stack index 2 holds the assigned value, after the subject at index 1. The enumeration class
    // converts it and writes straight into the record through p.
    Enum.descriptor.to_native(L, &Enum.descriptor, 2, p);
    return 0;
}

int subject_name(lua_State* L) {
    const int32_t i = self(L)->name_index;
    // Valid indices are 0 to 5: 3 gives "bowler", while -1 or 6 gives nil and no read outside the
    // table. The bound is computed from the table, so adding a name extends the range by itself.
    if (i < 0 || i >= static_cast<int32_t>(sizeof kSubjectNames / sizeof kSubjectNames[0])) lua_pushnil(L);
    else lua_pushstring(L, kSubjectNames[i]);
    return 1;
}

// A new subject holding a copy of the record.
int subject_copy(lua_State* L) {
    // The contents are taken by value before new_instance runs, so nothing that happens during
    // that call can alter what gets copied.
    const Component448 source = *self(L);
    LuaClassDescriptor* d = &g_subject_class.descriptor;
    void* p = d->new_instance(L, d, static_cast<int32_t>(sizeof(Component448)), 0);
    // Overwrites all 448 bytes, so whatever defaults the new instance had are replaced, including
    // entity bytes and present bytes. A plain byte copy is enough because the record holds no
    // owned memory.
    std::memcpy(p, &source, sizeof source);
    return 1;
}

void construct_subject(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    Component448::init_default(0, object);
}

void subject_members(LuaClassBuilder& b) {
    using C = Component448;
    // Entity indices are one byte each, so + 0 to + 3 step through the lead_entities array. Each
    // element gets its own script name, and the array order is what links name and meaning.
    add_entity_field(b, offsetof(C, lead_entities) + 0, "subject_entity");
    add_entity_field(b, offsetof(C, lead_entities) + 1, "preferred_entity");
    add_entity_field(b, offsetof(C, lead_entities) + 2, "claim_entity");
    add_entity_field(b, offsetof(C, lead_entities) + 3, "target_entity");
    add_entity_field(b, offsetof(C, partner_entity), "partner_entity");
    add_entity_field(b, offsetof(C, fallback_entity), "fallback_entity");
    add_entity_field(b, offsetof(C, last_entity), "last_entity");
    add_value_field_f(b, offsetof(C, owner_key), "owner_key");
    add_value_field_f(b, offsetof(C, owner), "owner");
    add_value_field_f(b, offsetof(C, source_key), "source_key");
    // Optional members take just the offset of their value; the present byte is expected directly
    // behind it, as laid out in the Optional structs of the header.
    add_optional_ticktime_field(b, offsetof(C, hold_time), "hold_time");
    add_optional_vec4_field(b, offsetof(C, aim), "aim");
    add_vec2_field(b, offsetof(C, position), "position");
    add_optional_value_field_b(b, offsetof(C, start_point), "start_point");
    add_optional_ticktime_field(b, offsetof(C, start_time), "start_time");
    add_optional_value_field_b(b, offsetof(C, end_point), "end_point");
    add_optional_ticktime_field(b, offsetof(C, end_time), "end_time");
    b.field("height", &C::height);
    b.add_bool_field("flag", offsetof(C, flag));
    add_optional_ticktime_field(b, offsetof(C, release_time), "release_time");
    add_optional_ticktime_field(b, offsetof(C, contact_time), "contact_time");
    add_optional_vec4_field(b, offsetof(C, release_point), "release_point");
    add_optional_vec4_field(b, offsetof(C, contact_point), "contact_point");
    // The 4 matches the place of the present byte in OptionalEnum, 4 bytes after the value: the
    // value at 272, the byte at 276.
    add_optional_class_field<g_end_choice_enum, 4>(b, offsetof(C, end_choice), "end_choice");
    add_optional_ticktime_field(b, offsetof(C, phase_start), "phase_start");
    add_vec2_field(b, offsetof(C, heading), "heading");
    b.field("name_index", &C::name_index);
    add_optional_ticktime_field(b, offsetof(C, mark_time), "mark_time");
    add_optional_value_field_b(b, offsetof(C, mark_point), "mark_point");
    add_optional_ticktime_field(b, offsetof(C, settle_time), "settle_time");
    add_class_field<g_selector_kind_enum>(b, offsetof(C, selector), "selector");
    add_optional_vec4_field(b, offsetof(C, extra_a), "extra_a");
    add_optional_vec4_field(b, offsetof(C, extra_b), "extra_b");
}

const LuaMethod kSubjectMethods[] = {{"copy", subject_copy}};
// The phase and status codes are properties and so do not appear in subject_members. Each entry
// repeats its field and enumeration for getter and setter, and both must agree or reads and writes
// would touch different data. "name" has no setter, as its text is derived from name_index.
const LuaProperty kSubjectProperties[] = {
    {"first_phase", get_code<offsetof(Component448, first_phase), g_subject_phase_enum>,
     set_code<offsetof(Component448, first_phase), g_subject_phase_enum>},
    {"first_status", get_code<offsetof(Component448, first_status), g_subject_status_enum>,
     set_code<offsetof(Component448, first_status), g_subject_status_enum>},
    {"phase", get_code<offsetof(Component448, phase), g_subject_phase_enum>,
     set_code<offsetof(Component448, phase), g_subject_phase_enum>},
    {"status", get_code<offsetof(Component448, status), g_subject_status_enum>,
     set_code<offsetof(Component448, status), g_subject_status_enum>},
    {"second_phase", get_code<offsetof(Component448, second_phase), g_subject_phase_enum>,
     set_code<offsetof(Component448, second_phase), g_subject_phase_enum>},
    {"second_status", get_code<offsetof(Component448, second_status), g_subject_status_enum>,
     set_code<offsetof(Component448, second_status), g_subject_status_enum>},
    {"name", subject_name, nullptr},
};

// Native code tests some of these numbers: 6, "live", equals kSubjectPhaseEligible. A value may be
// renamed for scripts, but changing its number changes what kernels see.
const LuaEnumValue kPhaseValues[] = {{"none", 0},      {"waiting", 1}, {"ready", 2},    {"starting", 3},
                                     {"released", 4},  {"moving", 5},  {"live", 6},     {"stopped", 7},
                                     {"returning", 8}, {"settled", 9}, {"finished", 10}, {"over", 11}};
// Here 5, "excluded", has to stay equal to kSubjectStatusExcluded.
const LuaEnumValue kStatusValues[] = {{"none", 0}, {"active", 1}, {"held", 2},
                                      {"released", 3}, {"done", 4}, {"excluded", 5}};
// Mirrors EndChoiceValue in the header, 0 to 2.
const LuaEnumValue kEndChoiceValues[] = {{"none", 0}, {"first", 1}, {"second", 2}};

// Takes the first table entry as the default, so `values` must not be empty. The spec keeps a span
// and a pointer into the table and copies nothing, so the table needs static lifetime.
constexpr LuaClassSpec enum_spec(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = 4,
                        .enum_values = values, .enum_default = &values[0]};
}
const LuaClassSpec kPhaseSpec = enum_spec("SubjectPhase", &g_subject_phase_enum, kPhaseValues);
const LuaClassSpec kStatusSpec = enum_spec("SubjectStatus", &g_subject_status_enum, kStatusValues);
const LuaClassSpec kEndChoiceSpec = enum_spec("EndChoice", &g_end_choice_enum, kEndChoiceValues);

// Holds the four enumerations used by the fields and the bound value classes for vectors, times
// and keys. g_selector_kind_enum is the one enumeration here that this file does not define.
LuaBoundClass* const kSubjectPrerequisites[] = {&g_subject_phase_enum,  &g_subject_status_enum, &g_selector_kind_enum,
                                                &g_end_choice_enum,     &g_float2_value_class,  &g_float4_value_class,
                                                &g_int64_value_class,   &g_packed_key64_class};

// Scripts know the class as "Component448", whereas native code uses the handle g_subject_class.
const LuaClassSpec kSubjectSpec = lua_value_class<Component448>(
    {.name = "Component448",
     .bound = &g_subject_class,
     .alignment = 16,
     .construct = construct_subject,
     .init_default = Component448::init_default,
     .methods = kSubjectMethods,
     .properties = kSubjectProperties,
     .members = subject_members,
     .prerequisites = kSubjectPrerequisites,
     .size_method = true});

LUA_REGISTER_CLASS(kPhaseSpec);
LUA_REGISTER_CLASS(kStatusSpec);
LUA_REGISTER_CLASS(kEndChoiceSpec);
LUA_REGISTER_CLASS(kSubjectSpec);

}  // namespace
