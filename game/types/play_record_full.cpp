// The full play record with the PlaySetting3B enumeration, and the PlayStage enumeration of its
// registration of its own. Sixteen members carry the script names of the play record's members.
#include <cstdio>
#include <cstring>

#include "game/types/play_records.h"
#include "script/binding/member_kinds.h"

namespace {
// Every name member of the record: each holds one reference to its name (null for none).
template <typename Record, typename F>
void for_each_name(Record* r, F&& f) {
    // Thirteen handles are visited in all, and the callback gets a reference to each pointer, so
    // it can null the member in place. A name member added to the record has to be added here too:
    // copy would otherwise duplicate its pointer without taking a reference, and release_names
    // would never give it up.
    f(r->name_a);
    // The handle is passed on whether or not the optional is marked present, so a name left in an
    // absent optional is still counted and released.
    for (auto& n : r->opt_names) f(n.value);
    f(r->name_b);
    for (auto& n : r->names_c) f(n);
    f(r->second_name);
    f(r->name_d);
    for (auto& n : r->names_e) f(n);
    f(r->name_f);
    f(r->name_g);
}
}  // namespace

// Overwrites the record without releasing anything, so it is for raw memory or a record whose
// names are already released; on a live record the held references would be lost. The zero bytes
// mean null names and a setting of 0, "off".
void PlayRecordFull::init(PlayRecordFull* r) {
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    // Has to follow the memset, because the default window is not all zeros: its scale is 1 and
    // its code -1.
    r->window = PlayWindow::make_default();
}

// The destination must already be initialised, since its old names are released. If both records
// hold one name with a count of 2, the count goes to 3, back to 2 on release, and the memcpy then
// puts the pointer back in the destination.
void PlayRecordFull::copy(PlayRecordFull* to, const PlayRecordFull* from) {
    // Without this exit a self-copy would null the names in release_names and then copy those
    // nulls over themselves, losing the names.
    if (to == from) return;
    // The copy's names take references of their own before the old ones go.
    for_each_name(from, [](NameHandle* const& n) { name_add_ref(n); });
    release_names(to);
    // Carries over the pointers whose references were taken above, so no count changes here. The
    // nulls left by release_names are overwritten.
    std::memcpy(static_cast<void*>(to), from, sizeof *to);
}

// Because each member is nulled as it is released, running this again, as when a cleared record is
// later destructed, does not drop a reference twice.
void PlayRecordFull::release_names(PlayRecordFull* r) {
    for_each_name(r, [](NameHandle*& n) { name_release_and_clear(n); });
}

LuaBoundClass g_play_stage_class;
LuaBoundClass g_play_setting3b_class;
LuaBoundClass g_play_record_full_class;

namespace {

const LuaEnumValue kStages[] = {{"stage_0", 0}, {"stage_1", 1}, {"stage_2", 2}, {"stage_3", 3},
                                {"stage_4", 4}, {"stage_5", 5}, {"stage_6", 6}};
const LuaEnumValue kSetting3B[] = {{"off", 0}, {"partial", 1}, {"full", 2}};

// Numbered member names of the fields that share no name with the play record: "field_N".
const char* field_name(int32_t n) {
    // Rows 0 to 88 match the member numbers in the struct's declaration. The longest name,
    // "field_88", needs 9 of the 10 bytes with its terminator.
    static char names[89][10];
    // The initialiser of a function-local static runs once, on the first call, so later calls only
    // index the table. The returned pointers stay valid until the program ends.
    static const bool built = [] {
        for (int32_t i = 0; i < 89; ++i) std::snprintf(names[i], sizeof names[i], "field_%d", i);
        return true;
    }();
    (void)built;
    // There is no range check: n must be 0 to 88.
    return names[n];
}

// Binds each member by byte offset, in declaration order. A member with a play record name uses
// that in place of its number, so the numbering has gaps: count_b is member 6, and the next one is
// field_7.
void full_members(LuaClassBuilder& b) {
    using R = PlayRecordFull;
    namespace mk = member_kinds;
    auto at = [](size_t offset) { return static_cast<int32_t>(offset); };
    mk::add_vec2_field(b, at(offsetof(R, point_a)), field_name(1));
    b.add_bool_field(field_name(2), at(offsetof(R, flag_a)));
    b.add_bool_field(field_name(3), at(offsetof(R, flag_b)));
    mk::add_optional_int_b(b, at(offsetof(R, opt_a)), field_name(4));
    mk::add_optional_int_b(b, at(offsetof(R, opt_b)), field_name(5));
    mk::add_optional_int_b(b, at(offsetof(R, count_b)), "count_b");
    b.add_int32_field(field_name(7), at(offsetof(R, int_a)));
    b.add_float_field(field_name(8), at(offsetof(R, value_a)));
    // Consecutive bytes get consecutive numbers: i = 3 binds flags_b + 3 as field_12.
    for (int32_t i = 0; i < 4; ++i) b.add_bool_field(field_name(9 + i), at(offsetof(R, flags_b) + i));
    b.add_int32_field(field_name(13), at(offsetof(R, int_b)));
    b.add_int32_field(field_name(14), at(offsetof(R, int_c)));
    b.add_float_field(field_name(15), at(offsetof(R, value_b)));
    b.add_bool_field(field_name(16), at(offsetof(R, flag_c)));
    // A point is two floats, hence the step of 8 bytes: i = 4 gives offset 32 within points and
    // the name field_21.
    for (int32_t i = 0; i < 5; ++i) mk::add_vec2_field(b, at(offsetof(R, points) + 8 * i), field_name(17 + i));
    mk::add_nullable_name_field(b, at(offsetof(R, name_a)), field_name(22));
    // The step is the size of the whole optional, not of the pointer, because the present byte and
    // its padding lie between one value and the next.
    for (int32_t i = 0; i < 3; ++i)
        mk::add_optional_name(b, at(offsetof(R, opt_names) + sizeof(R::opt_names[0]) * i), field_name(23 + i));
    mk::add_nullable_name_field(b, at(offsetof(R, name_b)), field_name(26));
    b.add_bool_field(field_name(27), at(offsetof(R, flag_d)));
    b.add_bool_field(field_name(28), at(offsetof(R, flag_e)));
    // The two handles of names_c are bound one by one, the second 8 bytes on, which relies on
    // 64-bit pointers.
    mk::add_nullable_name_field(b, at(offsetof(R, names_c)), field_name(29));
    mk::add_nullable_name_field(b, at(offsetof(R, names_c) + 8), field_name(30));
    b.add_value_field_b("vector_b", at(offsetof(R, vector_b)));
    b.add_value_field_b(field_name(32), at(offsetof(R, vector_g)));
    b.add_uint32_field("count_a", at(offsetof(R, count_a)));
    b.add_value_field_b("vector_a", at(offsetof(R, vector_a)));
    b.add_value_field_b(field_name(35), at(offsetof(R, vector_h)));
    mk::add_class_field<g_play_kind_class>(b, at(offsetof(R, kind)), "kind");
    mk::add_nullable_name_field(b, at(offsetof(R, second_name)), "second_name");
    mk::add_nullable_name_field(b, at(offsetof(R, name_d)), field_name(38));
    b.add_float_field("value_c", at(offsetof(R, value_c)));
    // Scripts see the setting member as count_c. In the play record that name belongs to a plain
    // integer, here to a PlaySetting3B value.
    mk::add_class_field<g_play_setting3b_class>(b, at(offsetof(R, setting)), "count_c");
    b.add_float_field("value_g", at(offsetof(R, value_g)));
    b.add_float_field("value_d", at(offsetof(R, value_d)));
    // Indexed like opt_f, so value_f is element 1 and value_e element 2. The order follows the
    // storage, not the alphabet.
    static const char* const kOptF[] = {"field_43", "value_f", "value_e", "field_46"};
    for (int32_t i = 0; i < 4; ++i) b.add_optional_float(kOptF[i], at(offsetof(R, opt_f) + sizeof(R::opt_f[0]) * i));
    mk::add_value8_field(b, at(offsetof(R, time)), "time");
    mk::add_class_field<g_play_window_class>(b, at(offsetof(R, window)), "window");
    b.add_value_field_b("vector_d", at(offsetof(R, vector_d)));
    b.add_value_field_b("vector_e", at(offsetof(R, vector_e)));
    for (int32_t i = 0; i < 2; ++i)
        mk::add_optional_value_field_b(b, at(offsetof(R, opt_points) + sizeof(R::opt_points[0]) * i),
                                       field_name(51 + i));
    mk::add_vec2_field(b, at(offsetof(R, point_b)), field_name(53));
    mk::add_value8_field(b, at(offsetof(R, time_b)), field_name(54));
    b.add_value_field_b(field_name(55), at(offsetof(R, vector_i)));
    mk::add_vec2_field(b, at(offsetof(R, points_b)), field_name(56));
    mk::add_vec2_field(b, at(offsetof(R, points_b) + 8), field_name(57));
    mk::add_nullable_name_field(b, at(offsetof(R, names_e)), field_name(58));
    mk::add_nullable_name_field(b, at(offsetof(R, names_e) + 8), field_name(59));
    for (int32_t i = 0; i < 5; ++i) b.add_float_field(field_name(60 + i), at(offsetof(R, values_e) + 4 * i));
    for (int32_t i = 0; i < 3; ++i)
        b.add_optional_float(field_name(65 + i), at(offsetof(R, opt_g) + sizeof(R::opt_g[0]) * i));
    // The 1 agrees with the one-byte stage value and with the alignment in kStageSpec.
    mk::add_optional_class_field<g_play_stage_class, 1>(b, at(offsetof(R, stage)), field_name(68));
    for (int32_t i = 0; i < 4; ++i) b.add_bool_field(field_name(69 + i), at(offsetof(R, flags_f) + i));
    mk::add_nullable_name_field(b, at(offsetof(R, name_f)), field_name(73));
    for (int32_t i = 0; i < 7; ++i) b.add_bool_field(field_name(74 + i), at(offsetof(R, flags_g) + i));
    mk::add_value_field_f(b, at(offsetof(R, key)), field_name(81));
    b.add_float_field(field_name(82), at(offsetof(R, value_h)));
    b.add_float_field(field_name(83), at(offsetof(R, value_i)));
    b.add_bool_field(field_name(84), at(offsetof(R, flag_h)));
    b.add_float_field(field_name(85), at(offsetof(R, value_j)));
    b.add_bool_field(field_name(86), at(offsetof(R, flag_i)));
    mk::add_nullable_name_field(b, at(offsetof(R, name_g)), field_name(87));
    b.add_bool_field(field_name(88), at(offsetof(R, flag_j)));
}

// Treats the object as raw memory: init releases nothing that was there before.
void construct_full(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    PlayRecordFull::init(static_cast<PlayRecordFull*>(object));
}
void default_full(uintptr_t, void* object) { PlayRecordFull::init(static_cast<PlayRecordFull*>(object)); }
// The result can be null, and both script methods test it before touching the record.
PlayRecordFull* full_arg(lua_State* L, int arg) {
    return static_cast<PlayRecordFull*>(LuaBinding::to_native(L, &g_play_record_full_class.descriptor, arg, nullptr));
}
// Argument 1 is the destination and argument 2 the source. If either does not convert, nothing is
// copied; in every case the script gets no result.
int full_copy_from(lua_State* L) {
    PlayRecordFull* a = full_arg(L, 1);
    const PlayRecordFull* b = full_arg(L, 2);
    if (a && b) PlayRecordFull::copy(a, b);
    return 0;
}
// Every byte zero: the window too (not its class default).
int full_clear(lua_State* L) {
    if (PlayRecordFull* a = full_arg(L, 1)) {
        // Must come before the memset, which would wipe the pointers while their references were
        // still held.
        PlayRecordFull::release_names(a);
        std::memset(static_cast<void*>(a), 0, sizeof *a);
    }
    return 0;
}
// The name references are all that the record has to give back; its other members are plain values
// inside the object.
void destruct_full(LuaClassDescriptor*, void* object) { PlayRecordFull::release_names(static_cast<PlayRecordFull*>(object)); }

const LuaClassSpec kStageSpec{.name = "PlayStage", .bound = &g_play_stage_class, .storage = kLuaStorageEnum,
                              .alignment = 1, .enum_values = kStages, .enum_default = kStages};
// Alignment 4 fits the int32_t setting member, while PlayStage uses 1 for its uint8_t. The default
// points at the first entry, "off", which is also what a zeroed record holds.
const LuaClassSpec kSetting3BSpec{.name = "PlaySetting3B", .bound = &g_play_setting3b_class,
                                  .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kSetting3B,
                                  .enum_default = kSetting3B};
const LuaMethod kFullMethods[] = {{"copy_from", full_copy_from}, {"clear", full_clear}};
// Includes the four classes that full_members names directly: kind, window, stage and setting.
// Keep it in step when a member of another bound class is added.
LuaBoundClass* const kFullPrerequisites[] = {&g_play_kind_class, &g_play_window_class, &g_play_stage_class,
                                             &g_play_setting3b_class, &g_float2_value_class, &g_float4_value_class,
                                             &g_int64_value_class, &g_packed_key64_class};
// The alignment repeats the struct's alignas(16), which its vectors need. Both construct and
// init_default end in PlayRecordFull::init, so they yield the same state.
const LuaClassSpec kFullSpec{.name = "PlayRecordFull",
                             .bound = &g_play_record_full_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<PlayRecordFull>,
                             .construct = construct_full,
                             .destruct = destruct_full,
                             .init_default = default_full,
                             .methods = kFullMethods,
                             .members = full_members,
                             .prerequisites = kFullPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kStageSpec);
// Comes before the line for kSetting3BSpec although the record uses that enumeration; the
// dependency is stated in kFullPrerequisites, not by the order of these lines.
LUA_REGISTER_CLASS(kFullSpec);
LUA_REGISTER_CLASS(kSetting3BSpec);

}  // namespace
