// The gameplay member kinds, seen from scripts through a record class registered by this test.
#include <gtest/gtest.h>

#include <cstring>

#include "game/state/packed_key.h"
#include "game/types/subject.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"
#include "script/modules/float_range.h"
#include "tests/support/script_fixture.h"

namespace {

// Plain storage for one member of each kind under test. Members are registered by offset, so tests
// can set a field in C++ and read it in a script, or the reverse. The alignment of 16 agrees with
// the one in kKindsSpec.
struct alignas(16) KindsRecord {
    float vec4[4];
    int64_t tick;
    int32_t index;
    // The member kind receives only the offset of this struct, so it finds value and present by
    // position. Their order and types are part of what is tested.
    struct {
        int32_t value;
        uint8_t present;
    } opt_int;
    // Has no present byte: a null pointer itself stands for nil.
    NameHandle* nullable;
    struct {
        NameHandle* name;
        uint8_t present;
    } opt_name;
    struct {
        float v[2];
        uint8_t present;
    } opt_vec2;
    float vec2[2];
    uint8_t entity;
    PackedKey64 key;
    struct {
        int64_t value;
        uint8_t present;
    } opt_tick;
    int32_t replaced;
    FloatRange range;
    struct {
        int32_t value;
        uint8_t present;
    } opt_enum;
};

// Its descriptor is what kinds_get pushes with and what the last test searches for members.
LuaBoundClass g_kinds_record_class;

// Most calls here pass just an offset and a name, so the compiler does not check the field's type
// against the member kind. Changing a field's type means choosing its kind again.
void kinds_members(LuaClassBuilder& b) {
    using namespace member_kinds;
    using R = KindsRecord;
    add_value_field_b_readonly(b, offsetof(R, vec4), "vec4");
    add_value8_field_readonly(b, offsetof(R, tick), "tick");
    add_index_field_readonly(b, offsetof(R, index), "index");
    add_optional_int_b(b, offsetof(R, opt_int), "opt_int");
    add_nullable_name_field(b, offsetof(R, nullable), "nullable");
    add_optional_name(b, offsetof(R, opt_name), "opt_name");
    add_optional_value_field_b(b, offsetof(R, opt_vec2), "opt_vec2");
    add_vec2_field_readonly(b, offsetof(R, vec2), "vec2");
    add_entity_field_readonly(b, offsetof(R, entity), "entity");
    add_value_field_f(b, offsetof(R, key), "key");
    add_optional_ticktime_field(b, offsetof(R, opt_tick), "opt_tick");
    add_class_field<g_float_range_class>(b, offsetof(R, range), "range");
    // "end" is a reserved word in Lua, so scripts have to write r['end'] instead of r.end.
    add_optional_class_field<g_end_choice_enum, 4>(b, offsetof(R, opt_enum), "end");
    // A name added twice: the later, read-only kind replaces the first.
    b.field("replaced", &R::replaced);
    add_index_field_readonly(b, offsetof(R, replaced), "replaced");
    // Keys are case-sensitive: "Index" is a member of its own.
    b.field("Index", &R::index);
}

// Set by SetUp to the record of the running test and read by kinds_get. It is null before the
// first SetUp, and each test gets another record.
KindsRecord* g_record = nullptr;
// Hands the return value of push_object to Lua as the number of results.
int kinds_get(lua_State* L) { return LuaBinding::push_object(L, &g_kinds_record_class.descriptor, g_record); }
const LuaMethod kKindsFunctions[] = {{"get", kinds_get}};

const LuaClassSpec kKindsSpec{.name = "KindsRecord",
                              .bound = &g_kinds_record_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .size_of = lua_size_of<KindsRecord>,
                              .members = kinds_members};
// Has no bound class; it exists to give scripts the module function kinds.get.
const LuaClassSpec kKindsModuleSpec{.name = "kinds", .bound = nullptr, .module = "kinds", .module_functions = kKindsFunctions};
LUA_REGISTER_CLASS(kKindsSpec);
LUA_REGISTER_CLASS(kKindsModuleSpec);

class MemberKindsTest : public ScriptFixture {
protected:
    KindsRecord record{};
    // The order matters: the base SetUp comes first because run() needs its script state, and
    // g_record must point at the cleared record before the script calls kinds.get().
    void SetUp() override {
        ScriptFixture::SetUp();
        std::memset(&record, 0, sizeof record);
        g_record = &record;
        run("r = kinds.get()");
    }
};

TEST_F(MemberKindsTest, IndexShowsValuePlusOneAndEntityNoneReadsNil) {
    // A stored index of -1 reads as 0 and 41 reads as 42. Entity 128 reads as nil, while 127 is
    // still an ordinary number.
    const struct {
        int32_t index;
        uint8_t entity;
        double index_read;
        const char* entity_read;
    } cases[] = {{-1, 128, 0, "nil"}, {0, 0, 1, "0"}, {41, 127, 42, "127"}};
    for (const auto& c : cases) {
        record.index = c.index;
        record.entity = c.entity;
        EXPECT_EQ(number("r.index"), c.index_read) << c.index;
        EXPECT_EQ(text("r.entity"), c.entity_read) << int(c.entity);
    }
}

TEST_F(MemberKindsTest, OptionalIntNilStoresZeroAbsent) {
    // A leftover 9 with present at 0, so the first assignment has to replace the value as well as
    // set the flag.
    record.opt_int.value = 9;
    run("r.opt_int = 5");
    EXPECT_EQ(record.opt_int.value, 5);
    EXPECT_EQ(record.opt_int.present, 1);
    EXPECT_EQ(number("r.opt_int"), 5);
    run("r.opt_int = nil");
    EXPECT_EQ(record.opt_int.value, 0);
    EXPECT_EQ(record.opt_int.present, 0);
    EXPECT_TRUE(truth("r.opt_int == nil"));
    // A value of the wrong type raises a script error whose message mentions the expected type.
    EXPECT_NE(run_error("r.opt_int = 'x'").find("number"), std::string::npos);
}

TEST_F(MemberKindsTest, NullableNameEmptyTextIsNotNil) {
    EXPECT_TRUE(truth("r.nullable == nil"));
    run("r.nullable = ''");
    ASSERT_NE(record.nullable, nullptr);
    EXPECT_TRUE(record.nullable->pinned());
    EXPECT_TRUE(truth("r.nullable == ''"));
    run("r.nullable = 'bowler'");
    EXPECT_EQ(text("r.nullable"), "bowler");
    run("r.nullable = nil");
    EXPECT_EQ(record.nullable, nullptr);
    EXPECT_TRUE(truth("r.nullable == nil"));
}

TEST_F(MemberKindsTest, OptionalNameAndOptionalVectorsClearOnNil) {
    run("r.opt_name = 'end'");
    EXPECT_EQ(record.opt_name.present, 1);
    EXPECT_EQ(text("r.opt_name"), "end");
    run("r.opt_name = nil");
    EXPECT_EQ(record.opt_name.present, 0);
    // Clearing resets the pointer along with the flag, so no old name stays reachable behind an
    // absent value.
    EXPECT_EQ(record.opt_name.name, nullptr);

    EXPECT_TRUE(truth("r.opt_vec2 == nil"));
    run("r.opt_vec2 = Float2ValueA(3, 4)");
    EXPECT_EQ(record.opt_vec2.present, 1);
    EXPECT_EQ(record.opt_vec2.v[1], 4.0f);
    EXPECT_EQ(number("r.opt_vec2.y"), 4);
    run("r.opt_vec2 = nil");
    EXPECT_EQ(record.opt_vec2.present, 0);

    // Filled from C++ with value and present together; assigning nil from the script must then
    // zero both.
    record.opt_tick = {77, 1};
    EXPECT_EQ(number("r.opt_tick:to_number()"), 77);
    run("r.opt_tick = nil");
    EXPECT_EQ(record.opt_tick.present, 0);
    EXPECT_EQ(record.opt_tick.value, 0);
}

TEST_F(MemberKindsTest, ValueClassesPushCopiesAndReadOnlyKindsRefuseWrites) {
    record.vec4[2] = 2.5f;
    record.tick = 1234;
    record.vec2[0] = -1.0f;
    EXPECT_EQ(number("r.vec4.z"), 2.5);
    EXPECT_EQ(number("r.tick:to_number()"), 1234);
    EXPECT_EQ(number("r.vec2.x"), -1);
    run("r.key = PackedKey64(99)");
    EXPECT_EQ(record.key.bits, 99u);
    EXPECT_EQ(number("r.key:bits()"), 99);
    // None of these kinds takes an assignment, so every write is run as a script that has to fail.
    for (const char* member : {"tick", "index", "vec4", "vec2", "entity"})
        run_error(std::string("r.") + member + " = 1");
}

TEST_F(MemberKindsTest, FloatRangeValueMember) {
    run("r.range = FloatRange(2, 6)");
    EXPECT_EQ(record.range.low, 2.0f);
    EXPECT_EQ(record.range.high, 6.0f);
    // The position of 3 between 2 and 6: (3 - 2) / (6 - 2) = 0.25.
    EXPECT_EQ(number("r.range:ramp(3)"), 0.25);
    // With equal ends the division would be by zero, so the ramp is expected to give 0. Below the
    // low end, as with -4 next, it also stops at 0.
    EXPECT_EQ(number("FloatRange(5, 5):ramp(9)"), 0);
    EXPECT_EQ(number("FloatRange(0, 1):ramp(-4)"), 0);
    // Float2ValueA also takes two numbers, but a member of a class kind accepts its own class
    // only, and the error names the class it wants.
    EXPECT_NE(run_error("r.range = Float2ValueA(1, 2)").find("FloatRange"), std::string::npos);
}

TEST_F(MemberKindsTest, OptionalEnumeration) {
    EXPECT_TRUE(truth("r['end'] == nil"));
    run("r['end'] = EndChoice.second");
    // The script stores the enumeration's number, 2 for EndChoice.second; nil later sets both
    // number and flag back to 0.
    EXPECT_EQ(record.opt_enum.value, 2);
    EXPECT_EQ(record.opt_enum.present, 1);
    EXPECT_TRUE(truth("r['end'] == EndChoice.second"));
    run("r['end'] = nil");
    EXPECT_EQ(record.opt_enum.value, 0);
    EXPECT_EQ(record.opt_enum.present, 0);
}

TEST_F(MemberKindsTest, ReaddedNameReplacesAndKeysAreCaseSensitive) {
    const LuaMemberTable& members = g_kinds_record_class.descriptor.members;
    // Members are looked up by the 32-bit hash of their name, cast to the signed type find_member
    // is called with.
    const LuaMemberEntry* e = members.find_member(static_cast<int32_t>(hash_name32("replaced")));
    ASSERT_NE(e, nullptr);
    // A null setter is what makes the member read-only. Together with the index push function
    // below, it shows that nothing of the first registration is left.
    EXPECT_EQ(e->set, nullptr);
    EXPECT_EQ(e->push, push_index_member);
    record.replaced = 6;
    EXPECT_EQ(number("r.replaced"), 7);
    run_error("r.replaced = 1");
    record.index = 3;
    EXPECT_EQ(number("r.Index"), 3);
    EXPECT_EQ(number("r.index"), 4);
}

}  // namespace
