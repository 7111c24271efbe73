// The choice component, paired offsets, flag byte, planar point, their enumerations, the constants
// library and the side library, with their script classes.
#include "script/hosting/pose_libraries.h"

#include <cstring>
#include <new>

#include "game/types/side_components.h"
#include "objects/core/fw_value.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table.h"
#include "script/hosting/component_table_script.h"
#include "vector/value_pair.h"

// Small plain records and the script classes that expose them to Lua. Native functions do the
// work: flagging which of two sides has a ready entity, matching choice text to an index, holding
// up to two named pairs with offsets, and turning a side around or deriving one from an integer.
// Thin Lua functions convert the arguments, call these and push the result. Constant specs tie
// functions, fields and enum values to the bound class objects defined first, and the
// registrations at the end take one spec each. Those bound class objects are shared: the Lua
// functions check and push values through them.
LuaBoundClass g_side_marker_class;
LuaBoundClass g_choice_state_class;
LuaBoundClass g_choice_kind_class;
LuaBoundClass g_choice_category_class;
LuaBoundClass g_paired_offsets_class;
LuaBoundClass g_flag_byte_class;
LuaBoundClass g_planar_point_class;
LuaBoundClass g_signed_side_class;
LuaBoundClass g_five_value_kind_class;
LuaBoundClass g_six_value_kind_class;

// Reduces the listed entities to one flag per side: row 0 stands for side 1 and row 1 for side 2.
// A row ends at 1 when at least one listed entity on that side is ready, so neither list order nor
// duplicates change the result.
void SideMarker::mark(const EntityList& entities) const {
    if (!rows) return;
    auto flags = [&](int32_t i) { return static_cast<FlagByte*>(ValuePair::element_at(rows, i)); };
    // Both rows are cleared before the tables are looked at, so a missing table or an empty list
    // leaves 0 in both rather than the result of an earlier call.
    flags(0)->flag = flags(1)->flag = 0;
    if (!sides || !readiness) return;
    for (int32_t i = 0; i < entities.size(); ++i) {
        const EntityIndex e = entities.entities[i];
        const auto* side = static_cast<const SideComponent*>(sides->element(e));
        const auto* ready = static_cast<const ReadinessComponent*>(readiness->element(e));
        // An entity without an element in either table is skipped and affects neither row.
        if (!side || !ready) continue;
        // The range test also guards the row index: side 2 writes row 1, while side 0 or 3 would
        // index outside the pair and is dropped. Flags are only raised here, so a later entity
        // that is not ready cannot undo an earlier one.
        if (side->side >= 1 && side->side <= 2 && ready->ready) flags(side->side - 1)->flag = 1;
    }
}

namespace {
const char* const kSixValueKindNames[] = {"v0", "v1", "v2", "v3", "v4", "v5"};
// The same sequence in which kSixValueKinds lists the values for scripts (0, 2, 1, 4, 3, 5),
// whereas the names above are in numeric order. Keep the two sequences in step.
constexpr int32_t kSixValueKindOrder[] = {0, 2, 1, 4, 3, 5};
}  // namespace
const FwEnumDescription kSixValueKindEnum{"SixValueKind", kSixValueKindNames, 6, kSixValueKindOrder};
FwType* six_value_kind_type() { return FwBoxedEnum<kSixValueKindEnum>::enum_type(); }
// A null text or null slot gives false before any parsing, so the slot is not touched in that
// case.
bool six_value_kind_from_text(const char* text, FwObject** slot) {
    return text && slot && fw_enum_parse_box<kSixValueKindEnum>(text, slot);
}

// Overwrites everything from byte 8 to the end with the bytes of a default-built state; the first
// eight bytes keep what they held. The copy is bytewise, so a member that owns something could not
// be added to this type without changing this method.
void ChoiceState::reset() {
    ChoiceState fresh;
    std::memcpy(reinterpret_cast<unsigned char*>(this) + 8, reinterpret_cast<const unsigned char*>(&fresh) + 8,
                sizeof(ChoiceState) - 8);
}

// Compares without regard to ASCII case and returns the first of the six names that matches, or 0
// when none does, so a caller cannot tell unknown text from a match at index 0. The text is
// bounded by its length and needs no terminator.
int32_t choice_index_of(const char* text, size_t length) {
    for (int32_t i = 0; i < 6; ++i) {
        const char* name = kChoiceNames[i];
        size_t k = 0;
        while (k < length && name[k] && fold_ascii_upper(static_cast<unsigned char>(text[k])) ==
                                            fold_ascii_upper(static_cast<unsigned char>(name[k])))
            ++k;
        // Both strings must end together: text that is only the beginning of a name, or a name
        // followed by more characters, does not match.
        if (k == length && name[k] == 0) return i;
    }
    return 0;
}

PairedOffsets::~PairedOffsets() {
    clear();
}
// Gives back the two name references each loaded pair holds, then empties the pair. With the count
// at 0 a second call releases nothing, which lets the destructor and loadPairs both call it
// freely. The vectors and numbers are left as they are.
void PairedOffsets::clear() {
    for (int32_t i = 0; i < pair_count && i < 2; ++i) {
        name_release(pairs[i].name_a);
        name_release(pairs[i].name_b);
        pairs[i] = Pair{};
    }
    pair_count = 0;
}

// Swaps -1 and 1. Every other input, 0 included, gives 3, so the result for a side of 0 is not 0.
int32_t side_opposite(int32_t s) { return s == -1 ? 1 : (s == 1 ? -1 : 3); }

// Only the low byte of n counts, read as signed, so 257 gives the same result as 1. Bit 2 of (byte
// * 45 + 79), kept to eight bits, picks the sign: 1 gives 124, bit set, result 1; -1 gives 34, bit
// clear, result -1. It is not the arithmetic sign: 0 gives 79 and so 1, while 2 gives 169 and so
// -1.
int32_t side_sign_of(int64_t n) {
    const int8_t c = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint64_t>(n) & 0xFF));
    const int8_t m = static_cast<int8_t>(static_cast<uint8_t>((c * 45 + 79) & 0xFF));
    return ((m >> 2) & 1) ? 1 : -1;
}

namespace {

// ---------------------------------------------------------------------------------------------
ChoiceState* choice_self(lua_State* L) { return lua_self<ChoiceState>(L, g_choice_state_class); }
// Pushes nil for index 0 and for anything outside 1 to 5, which also keeps the name lookup inside
// its table.
int choice_name_get(lua_State* L) {
    const ChoiceState* self = choice_self(L);
    if (self->choice <= 0 || self->choice > 5) lua_pushnil(L);
    else lua_pushstring(L, kChoiceNames[self->choice]);
    return 1;
}
// Nil or a missing value sets 0, and so does text that matches no name; reading the property
// afterwards gives nil in both cases. Unknown text raises no error.
int choice_name_set(lua_State* L) {
    ChoiceState* self = choice_self(L);
    if (lua_isnoneornil(L, 2)) {
        self->choice = 0;
        return 0;
    }
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    self->choice = choice_index_of(text, length);
    return 0;
}
int choice_get(lua_State* L) { return LuaBinding::push_enum_value(L, &g_choice_kind_class.descriptor, choice_self(L)->choice); }
int choice2_get(lua_State* L) { return LuaBinding::push_enum_value(L, &g_choice_kind_class.descriptor, choice_self(L)->choice2); }
int choice_reset(lua_State* L) {
    choice_self(L)->reset();
    return 0;
}
void choice_members(LuaClassBuilder& b) {
    b.add_bool_field_readonly("gate", offsetof(ChoiceState, gate))
        .field("modeA", &ChoiceState::mode_a)
        .field("modeB", &ChoiceState::mode_b)
        .add_bool_field_readonly("flagB", offsetof(ChoiceState, flag_b))
        .field_readonly("side", &ChoiceState::side);
}

// ---------------------------------------------------------------------------------------------
// loadPairs(table): one pair per element {a = name, b = name, offset = Float4ValueA}; elements
// past the two pairs the record holds are ignored.
int paired_load(lua_State* L) {
    // The pairs already held are dropped before the table is read, so an error part way through
    // leaves only the pairs loaded before it, not the former contents.
    PairedOffsets* self = lua_self<PairedOffsets>(L, g_paired_offsets_class);
    self->clear();
    lua_for_each_pair(L, 2, [&](int, int value) {
        // Elements beyond the second return here before the type check, so their contents are
        // never examined and cannot raise an error.
        if (self->pair_count >= 2) return;
        luaL_checktype(L, value, LUA_TTABLE);
        // Each field is read once, before the record changes: their script code may load pairs
        // into the record meanwhile, so its room is looked at after them.
        Name names[2];
        const char* fields[2] = {"a", "b"};
        for (int k = 0; k < 2; ++k) {
            lua_getfield(L, value, fields[k]);
            // Tests for a real string, because lua_tolstring would also accept a number and
            // convert it.
            if (lua_type(L, -1) != LUA_TSTRING) luaL_argerror(L, 2, "pair names must be strings");
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            // The Name is built while the string is still on the stack; once popped, the text
            // pointer could refer to a collected string.
            names[k] = Name(text, static_cast<uint32_t>(length));
            lua_pop(L, 1);
        }
        // The offset is optional: when the field is nil the pair keeps four zeros.
        float offset[4] = {0, 0, 0, 0};
        lua_getfield(L, value, "offset");
        if (!lua_isnil(L, -1)) std::memcpy(offset, LuaBinding::to_native(L, &g_float4_value_class.descriptor, -1, nullptr), 16);
        lua_pop(L, 1);
        if (self->pair_count >= 2) return;
        PairedOffsets::Pair& p = self->pairs[self->pair_count++];
        // The record takes its own reference to each name, which clear() later gives back. Without
        // it the release there would have no matching add.
        p.name_a = name_add_ref(names[0].get());
        p.name_b = name_add_ref(names[1].get());
        std::memcpy(p.offset, offset, 16);
    });
    return 0;
}
void paired_members(LuaClassBuilder& b) {
    // Each vector takes 16 bytes, so vector3 lies 48 bytes after the start of the array; the
    // number fields follow each other at 4-byte steps.
    static const char* const kVectors[7] = {"vector0", "vector1", "vector2", "vector3", "vector4", "vector5", "vector6"};
    for (int i = 0; i < 7; ++i)
        b.add_value_field<g_float4_value_class>(kVectors[i], static_cast<int32_t>(offsetof(PairedOffsets, vectors) + 16 * i));
    b.add_float_field("number0", offsetof(PairedOffsets, numbers)).add_float_field("number1", offsetof(PairedOffsets, numbers) + 4)
        .add_float_field("number2", offsetof(PairedOffsets, numbers) + 8);
}

// ---------------------------------------------------------------------------------------------
// A signed side: a SignedSide value or any integer (held at the int32 bounds: 2^32 + 1 is some
// other value, not side 1).
int32_t check_signed_side(lua_State* L, int arg) {
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_int32_saturated(L, arg);
    const void* v = LuaBinding::to_native(L, &g_signed_side_class.descriptor, arg, nullptr);
    // The enum value is stored in a single byte, so it is sign-extended on reading: 0xFF becomes
    // -1, not 255.
    return static_cast<int8_t>(*static_cast<const uint8_t*>(v));
}
int sides_opposite(lua_State* L) {
    return LuaBinding::push_enum_value(L, &g_signed_side_class.descriptor, side_opposite(check_signed_side(L, 1)));
}
// Takes a full Lua integer rather than a SignedSide, since side_sign_of() itself reduces it to the
// low byte.
int sides_sign_of(lua_State* L) {
    return LuaBinding::push_enum_value(L, &g_signed_side_class.descriptor, side_sign_of(luaL_checkinteger(L, 1)));
}
// mirror(flag, v): scales the caller's x and z lanes in place when the flag is set.
int sides_mirror(lua_State* L) {
    // Lua truth applies: only nil and false, or a missing argument, leave the flag unset, so the
    // number 0 counts as set.
    const bool flag = lua_toboolean(L, 1);
    // Argument 2 is checked even when the flag is unset, so a wrong type fails either way.
    auto* v = &lua_out_native<Float4ValueA>(L, g_float4_value_class, 2)->x;
    if (flag) {
        v[0] *= kMirrorFactor;
        v[2] *= kMirrorFactor;
    }
    // Returns the very value that was passed in, not a copy; a caller that needs the unmirrored
    // vector must copy it first.
    lua_pushvalue(L, 2);
    return 1;
}

// The fixed constants, listed once in registration order.
#define POSE_CONSTANTS(X)                                                                           \
    X(anchorItems, 11, false) X(anchorItemsLow, 10, false) X(anchorItemsMin, 9, false)              \
    X(sideCount, 3, false) X(pairCount, 2, false) X(firstIndex, 0, false) X(pointCount, 12, false) \
    X(groundedByDefault, 1, true) X(mirrorByDefault, 0, true) X(gateByDefault, 0, true)             \
    X(trackSlots, 13, false) X(trackSlotsBoth, 26, false) X(choiceRows, 4, false)                   \
    X(choiceColumns, 4, false) X(anyInsideUsesGround, 1, true)
// Expands the list above into one entry per constant, with the name made from the macro argument.
// The last item of each entry tells truth values from numbers, so groundedByDefault is marked as a
// boolean and firstIndex is not.
constexpr LuaConstant kPoseConstants[] = {
#define POSE_CONSTANT(name, value, boolean) {#name, value, boolean},
    POSE_CONSTANTS(POSE_CONSTANT)
#undef POSE_CONSTANT
};
constexpr LuaMethod kSideFunctions[] = {{"opposite", sides_opposite}, {"signOf", sides_sign_of}, {"mirror", sides_mirror}};

constexpr LuaEnumValue kChoiceKinds[] = {{"none", 0}, {"drive", 1}, {"cut", 2}, {"pull", 3}, {"block", 4}, {"leave", 5}};
constexpr LuaEnumValue kChoiceCategories[] = {{"c0", 0}, {"c1", 1}, {"c2", 2}, {"c3", 3}, {"c4", 4}, {"c5", 5}, {"c6", 6}};
// The values include -1 and are stored in one byte, which is why check_signed_side() reads them
// back as a signed byte.
constexpr LuaEnumValue kSignedSides[] = {{"negative", -1}, {"none", 0}, {"positive", 1}};
constexpr LuaEnumValue kFiveValueKinds[] = {{"k0", 0}, {"k1", 1}, {"k2", 2}, {"k3", 3}, {"k4", 4}};
constexpr LuaEnumValue kSixValueKinds[] = {{"v0", 0}, {"v2", 2}, {"v1", 1}, {"v4", 4}, {"v3", 3}, {"v5", 5}};

constexpr LuaMethod kChoiceMethods[] = {{"reset", lua_writes<choice_reset>}};
// Scripts change the choice by name through choiceName; choice and choice2 have no setter and only
// report enum values.
constexpr LuaProperty kChoiceProperties[] = {
    {"choiceName", choice_name_get, choice_name_set}, {"choice", choice_get, nullptr}, {"choice2", choice2_get, nullptr}};
constexpr LuaMethod kPairedMethods[] = {{"loadPairs", paired_load}};
// The choice and choice2 getters push ChoiceKind values through that class's descriptor, so the
// class is named as a prerequisite of ChoiceState.
LuaBoundClass* const kChoicePrerequisites[] = {&g_choice_kind_class, &g_choice_category_class};

const LuaClassSpec kChoiceKindSpec{.name = "ChoiceKind", .bound = &g_choice_kind_class, .storage = kLuaStorageEnum,
                                   .alignment = 4, .enum_values = kChoiceKinds};
const LuaClassSpec kChoiceCategorySpec{.name = "ChoiceCategory", .bound = &g_choice_category_class,
                                       .storage = kLuaStorageEnum, .alignment = 1,
                                       .enum_values = kChoiceCategories};
const LuaClassSpec kSignedSideSpec{.name = "SignedSide", .bound = &g_signed_side_class, .storage = kLuaStorageEnum,
                                   .alignment = 1, .enum_values = kSignedSides};
const LuaClassSpec kFiveValueKindSpec{.name = "FiveValueKind", .bound = &g_five_value_kind_class,
                                      .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kFiveValueKinds};
const LuaClassSpec kSixValueKindSpec{.name = "SixValueKind", .bound = &g_six_value_kind_class,
                                     .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kSixValueKinds};
const LuaClassSpec kChoiceStateSpec{.name = "ChoiceState", .bound = &g_choice_state_class, .storage = kLuaStorageObject,
                                    .alignment = 16, .size_of = lua_size_of<ChoiceState>,
                                    .construct = lua_construct_default<ChoiceState>,
                                    .init_default = nullptr, .methods = kChoiceMethods, .properties = kChoiceProperties,
                                    .members = choice_members, .prerequisites = kChoicePrerequisites,
                                    .size_method = true};
// Unlike the other object classes here, this one names a destructor: loaded pairs hold name
// references, and clear() must run to release them when a script object goes away.
const LuaClassSpec kPairedOffsetsSpec{.name = "PairedOffsets", .bound = &g_paired_offsets_class,
                                      .storage = kLuaStorageObject, .alignment = 16,
                                      .size_of = lua_size_of<PairedOffsets>,
                                      .construct = lua_construct_default<PairedOffsets>,
                                      .destruct = lua_destruct<PairedOffsets>, .methods = kPairedMethods,
                                      .members = paired_members, .size_method = true};
void flag_members(LuaClassBuilder& b) { b.add_bool_field("flag", 0); }
const LuaClassSpec kFlagByteSpec{.name = "FlagByte", .bound = &g_flag_byte_class, .storage = kLuaStorageObject,
                                 .alignment = 1, .size_of = lua_size_of<FlagByte>,
                                 .construct = lua_construct_default<FlagByte>, .members = flag_members,
                                 .size_method = true};
void planar_members(LuaClassBuilder& b) { b.add_vec2_field("value", 0); }
const LuaClassSpec kPlanarPointSpec{.name = "PlanarPoint", .bound = &g_planar_point_class, .storage = kLuaStorageObject,
                                    .alignment = 4, .size_of = lua_size_of<PlanarPoint>,
                                    .construct = lua_construct_default<PlanarPoint>, .members = planar_members,
                                    .size_method = true};
// All three side functions but mirror push SignedSide values, so the library names that enum as
// its prerequisite.
LuaBoundClass* const kSidePrerequisites[] = {&g_signed_side_class};
const LuaClassSpec kConstantsSpec{.name = "PoseConstants", .module = "PoseConstants", .module_constants = kPoseConstants};
const LuaClassSpec kSidesSpec{.name = "Sides", .module = "Sides", .module_functions = kSideFunctions,
                              .prerequisites = kSidePrerequisites};

// The rows are a FlagByte pair; nil clears them.
int set_marker_rows(lua_State* L, int arg, void* field) {
    *static_cast<ValuePair**>(field) = lua_isnoneornil(L, arg) ? nullptr : pair_from_arg(L, arg, &g_flag_byte_class.descriptor);
    return 0;
}
// Pushes nil when no rows are set, and also when the Lua state yields no script type for a pair of
// FlagByte.
int push_marker_rows(lua_State* L, const void* field) {
    ValuePair* rows = *static_cast<ValuePair* const*>(field);
    LuaClassDescriptor* pair = rows ? script_type_descriptor(L, &g_flag_byte_class.descriptor) : nullptr;
    if (!pair) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, pair, rows);
}
void marker_members(LuaClassBuilder& b) {
    b.add_member("rows", &SideMarker::rows, set_marker_rows, push_marker_rows);
    add_table_member<g_component_table_class>(b, "sides", static_cast<int32_t>(offsetof(SideMarker, sides)));
    add_table_member<g_component_table_class>(b, "readiness", static_cast<int32_t>(offsetof(SideMarker, readiness)));
}
int marker_mark(lua_State* L) {
    const SideMarker* self = lua_self<SideMarker>(L, g_side_marker_class);
    const auto* list = static_cast<const EntityList*>(LuaBinding::to_native(L, &g_entity_list_class.descriptor, 2, nullptr));
    // Runs before mark() reads the tables. Both are declared as reads, since mark() writes only to
    // the rows; a change that made it write to a table would have to change the declared use as
    // well.
    refuse_job_held_tables(L, 1, {{"sides", self->sides, JobValueUse::kRead},
                                  {"readiness", self->readiness, JobValueUse::kRead}});
    self->mark(*list);
    return 0;
}
constexpr LuaMethod kMarkerMethods[] = {{"mark", marker_mark}};
// The rows member converts to and from pairs of FlagByte, so that class is the prerequisite.
LuaBoundClass* const kMarkerPrerequisites[] = {&g_flag_byte_class};
const LuaClassSpec kSideMarkerSpec{.name = "SideMarker", .bound = &g_side_marker_class, .storage = kLuaStorageObject,
                                   .alignment = 8, .size_of = lua_size_of<SideMarker>,
                                   .construct = lua_construct_default<SideMarker>, .methods = kMarkerMethods,
                                   .members = marker_members, .prerequisites = kMarkerPrerequisites,
                                   .size_method = true};

// Enums and element classes come ahead of the classes that name them as prerequisites: ChoiceKind
// before ChoiceState, SignedSide before Sides, FlagByte before SideMarker.
LUA_REGISTER_CLASS(kChoiceKindSpec);
LUA_REGISTER_CLASS(kChoiceCategorySpec);
LUA_REGISTER_CLASS(kSignedSideSpec);
LUA_REGISTER_CLASS(kFiveValueKindSpec);
LUA_REGISTER_CLASS(kSixValueKindSpec);
LUA_REGISTER_CLASS(kChoiceStateSpec);
LUA_REGISTER_CLASS(kPairedOffsetsSpec);
LUA_REGISTER_CLASS(kFlagByteSpec);
LUA_REGISTER_CLASS(kPlanarPointSpec);
LUA_REGISTER_CLASS(kConstantsSpec);
LUA_REGISTER_CLASS(kSidesSpec);
LUA_REGISTER_CLASS(kSideMarkerSpec);

}  // namespace

// The pair class over FlagByte, the element type that the rows setter and getter of SideMarker ask
// for.
VALUE_PAIR_CLASS(g_flag_byte_class, g_flag_byte_pair_class);
