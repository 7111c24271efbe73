// Members declared by member pointer: the member's type picks the kind, the pointer the offset.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "script/binding/hash.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

// Members of every kind a type carries, packed so that most offsets are not multiples of 8.
struct Fields {
    // Only the offsets of this type are used and no instance is built, which is why the const
    // member needs no initial value.
    uint8_t small;
    bool flag;
    uint16_t medium;
    uint32_t bits;
    int32_t count;
    float speed;
    double total;
    NameHandle* label;
    const int32_t fixed;
};

// Looks a member up by the hash of its name. A missing name fails the test but still yields an
// empty entry, so the caller's checks can go on without a null dereference. That entry is static
// because the function returns a reference.
const LuaMemberEntry& entry(const LuaClassDescriptor& d, const char* name) {
    const LuaMemberEntry* e = d.members.find_member(static_cast<int32_t>(hash_name32(name)));
    EXPECT_NE(e, nullptr) << name;
    static const LuaMemberEntry none{};
    return e ? *e : none;
}

TEST(MemberFields, TypePicksTheKindAndPointerTheOffset) {
    LuaClassDescriptor d;
    // No Lua state is passed: declaring members only fills the descriptor, which the test then
    // reads directly.
    LuaClassBuilder b(nullptr, &d, nullptr);
    b.field("small", &Fields::small)
        .field("flag", &Fields::flag)
        .field("medium", &Fields::medium)
        .field("bits", &Fields::bits)
        .field("count", &Fields::count)
        .field("speed", &Fields::speed)
        .field_readonly("total", &Fields::total)
        .field("label", &Fields::label)
        .field_readonly("fixed", &Fields::fixed)
        .field_readonly("speed_ro", &Fields::speed);
    // The expected entry for one name. A null set stands for a read-only member.
    struct Case {
        const char* name;
        size_t offset;
        LuaMemberSet set;
        LuaMemberPush push;
    };
    const Case cases[] = {
        {"small", offsetof(Fields, small), set_uint8_field, push_uint8_field},
        {"flag", offsetof(Fields, flag), set_bool_field, push_bool_field},
        {"medium", offsetof(Fields, medium), set_uint16_field, push_uint16_field},
        {"bits", offsetof(Fields, bits), set_uint32_field, push_uint32_field},
        {"count", offsetof(Fields, count), set_int32_field, push_int32_field},
        {"speed", offsetof(Fields, speed), set_float_field, push_float_field},
        {"total", offsetof(Fields, total), nullptr, push_double_field},
        {"label", offsetof(Fields, label), set_name_field, push_name_field},
        {"fixed", offsetof(Fields, fixed), nullptr, push_int32_field},
        {"speed_ro", offsetof(Fields, speed), nullptr, push_float_field},
    };
    // The two names declared on speed count separately, so a field may appear under more than one
    // name, each with its own access.
    EXPECT_EQ(d.members.count(), static_cast<int32_t>(std::size(cases)));
    for (const Case& c : cases) {
        const LuaMemberEntry& e = entry(d, c.name);
        EXPECT_EQ(e.offset, static_cast<int32_t>(c.offset)) << c.name;
        // Comparing the function addresses shows which kind was chosen, as each kind has its own
        // setter and pusher.
        EXPECT_EQ(e.set, c.set) << c.name;
        EXPECT_EQ(e.push, c.push) << c.name;
        EXPECT_EQ(e.plain, 1) << c.name;
        EXPECT_STREQ(e.name->c_str(), c.name);
    }
}

// Pushes a constant and ignores the object, so finding it in an entry proves that the given
// callback was kept and not replaced by the one for the member's type. It returns the number of
// values pushed.
int push_seven(lua_State* L, const void*) {
    lua_pushinteger(L, 7);
    return 1;
}

// Here the pointer supplies the offset alone. The two adders differ in the plain flag they record:
// 0 for add_member, 1 for add_plain_member.
TEST(MemberFields, CallbackMembersTakeTheOffsetFromThePointer) {
    LuaClassDescriptor d;
    LuaClassBuilder b(nullptr, &d, nullptr);
    b.add_member("seven", &Fields::speed, nullptr, push_seven).add_plain_member("plain", &Fields::total, nullptr, push_seven);
    EXPECT_EQ(entry(d, "seven").offset, 12);  // 1 + 1 + 2 + 4 + 4 bytes before the float
    EXPECT_EQ(entry(d, "seven").plain, 0);
    EXPECT_EQ(entry(d, "seven").push, push_seven);
    // The float ends at byte 16, already a multiple of 8, so no padding comes before the double.
    EXPECT_EQ(entry(d, "plain").offset, 16);
    EXPECT_EQ(entry(d, "plain").plain, 1);
}

// Scripts see a member declared by pointer exactly as one declared by its named adder.
struct Sample {
    // The initial values matter: scripts read them from a new instance before anything is
    // assigned.
    uint32_t bits = 0;
    int32_t count = 0;
    uint8_t small = 0;
    bool flag = false;
    float speed = 0.0f;
    float ratio = 0.5f;
};
LuaBoundClass g_sample_class;
void sample_members(LuaClassBuilder& b) {
    // The bits_signed entry covers the same four bytes as bits but reads them as signed, so
    // storing 4294967295 in bits makes it read -1.
    b.field("bits", &Sample::bits)
        .field("count", &Sample::count)
        .field("small", &Sample::small)
        .field("flag", &Sample::flag)
        .field_readonly("speed", &Sample::speed)
        .field("ratio", &Sample::ratio)
        .add_int32_field_readonly("bits_signed", offsetof(Sample, bits));
}
// The widest members of Sample take four bytes, hence the alignment of 4. Construction goes
// through the default constructor, which applies the initial values above.
const LuaClassSpec kSampleSpec{.name = "MemberFieldSample",
                               .bound = &g_sample_class,
                               .alignment = 4,
                               .size_of = lua_size_of<Sample>,
                               .construct = lua_construct_default<Sample>,
                               .members = sample_members};
LUA_REGISTER_CLASS(kSampleSpec);

class MemberFieldScripts : public ScriptFixture {};

// Each case builds a new instance, so no value carries over from the case before. A float with a
// whole value, such as 7.0, is accepted for an integer member, and a bool member follows Lua
// truth, where nil is false and 1 is true. Infinity is accepted by a float member, although a
// finite number beyond the float range is refused. The lowest finite float is compared inside Lua,
// so the result does not hang on how the number is printed.
TEST_F(MemberFieldScripts, AssignedValuesReadBackByKind) {
    struct Case {
        const char* assign;
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"s.bits = 4294967295", "s.bits", "4294967295"},
        {"s.bits = 4294967295", "s.bits_signed", "-1"},
        {"s.count = -5", "s.count", "-5"},
        {"s.count = -2147483648", "s.count", "-2147483648"},
        {"s.small = 255", "s.small", "255"},
        {"s.small = 7.0", "s.small", "7"},
        {"s.flag = 1", "tostring(s.flag)", "true"},
        {"s.flag = nil", "tostring(s.flag)", "false"},
        {"", "s.speed", "0"},
        {"s.ratio = math.huge", "s.ratio", "inf"},
        {"s.ratio = -3.4028234663852886e38", "tostring(s.ratio == -3.4028234663852886e38)", "true"},
    };
    for (const Case& c : cases) {
        run(std::string("s = MemberFieldSample() ") + c.assign);
        EXPECT_EQ(text(c.read), c.expected) << c.assign << " -> " << c.read;
    }
    // These two check only that an error is raised: one for writing a read-only member, one for a
    // string that is not a number.
    EXPECT_FALSE(run_error("s.speed = 2").empty());
    EXPECT_FALSE(run_error("s.count = 'many'").empty());
}

// A value a member's type does not hold is refused naming the member and its range, and the
// member keeps what it held.
TEST_F(MemberFieldScripts, AValueOutsideTheMembersTypeIsRefusedAndTheMemberKeepsItsValue) {
    // The message is matched as a fragment, so other text may surround it. The 0/0 case stops at
    // "got" because the printed form of a NaN varies between platforms.
    struct Case {
        const char* assign;
        const char* message;
    };
    const Case cases[] = {
        {"s.small = 256", "small: integer from 0 to 255 expected, got 256"},
        {"s.small = -1", "small: integer from 0 to 255 expected, got -1"},
        {"s.small = 2.5", "small: integer from 0 to 255 expected, got 2.5"},
        {"s.bits = -1", "bits: integer from 0 to 4294967295 expected, got -1"},
        {"s.bits = 2^32", "bits: integer from 0 to 4294967295 expected, got 4294967296"},
        {"s.count = 2^31", "count: integer from -2147483648 to 2147483647 expected, got 2147483648"},
        {"s.count = 0/0", "count: integer from -2147483648 to 2147483647 expected, got"},
        {"s.count = math.huge", "count: integer from -2147483648 to 2147483647 expected, got inf"},
        {"s.ratio = 1e39", "ratio: number from -3.40282347e+38 to 3.40282347e+38 (a float) expected, got 1e+39"},
        {"s.ratio = -2^200", "ratio: number from -3.40282347e+38 to 3.40282347e+38 (a float) expected, got -1.6069380442589903e+60"},
    };
    for (const Case& c : cases) {
        // Starts from values that differ from the initial ones, so the last check can tell a
        // member that kept its value from one that was reset. Reading back the four members
        // together also shows a refused write that spilled into a neighbour.
        run("s = MemberFieldSample() s.small, s.bits, s.count, s.ratio = 9, 8, 7, 0.25");
        const std::string e = run_error(c.assign);
        EXPECT_NE(e.find(c.message), std::string::npos) << c.assign << ": " << e;
        EXPECT_EQ(text("s.small .. ' ' .. s.bits .. ' ' .. s.count .. ' ' .. s.ratio"), "9 8 7 0.25") << c.assign;
    }
}

// An instance's __members lists the names of its class's data members, sorted; it is read only.
TEST_F(MemberFieldScripts, MembersKeyListsTheDataMembersByName) {
    // The list takes in the read-only speed and the second name for bits, and its order is that of
    // the names, not of the declarations.
    EXPECT_EQ(text("table.concat(MemberFieldSample().__members, ' ')"), "bits bits_signed count flag ratio small speed");
    EXPECT_FALSE(run_error("MemberFieldSample().__members = {}").empty());
}

}  // namespace
