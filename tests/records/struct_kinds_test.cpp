// Struct kinds defined from configuration tables, and field access on their values.
#include <gtest/gtest.h>

#include <cstring>

#include "struct_fixture.h"

namespace {

using StructKinds = StructFixture;
using StructValues = StructFixture;

// The tests in these suites run configuration chunks through define(), which makes a fresh
// registry current, and then check what the schema built: field kinds, widths, counts, offsets,
// defaults and bounds. kind(), field() and make() look names up in the current registry, so a
// chunk has to be defined before they are used, and a second define() redirects later lookups. The
// value tests then go through the typed getters and setters and compare raw bytes, so that
// clamping, refusal and range checks show in storage.
float number_of(StructValue* v, StructField* f, int32_t i = kStructNoIndex) { return StructSchema::field_number(v, *f, i); }

}  // namespace

TEST_F(StructKinds, FieldSpecsFollowTheirKeys) {
    // Plain tables have no fixed walk order in Lua. The functions take no storage, so their order
    // is free, while the offsets checked for "shapes" depend on the walk and need ordered().
    define(R"(return {kinds = {{
        only_functions = {a = function() return 1 end, b = function() return 2 end},
        shapes = ordered{
            "none", {type = "integer", count = 0, width = 4},
            "many", {type = "integer", count = 300, width = 65538},
            "bare", {type = "integer"},
            "flag", {type = "bool", width = 4, default = true},
            "title", {type = "string", width = 16, default = "abcdefghijklmnopqrst"},
            "accent", {type = "string", width = 16, default = "abcdefghijklmn\xE2\x82\xAC"},
            "mystery", {type = "colour", width = 2},
            "signed_byte", {type = "integer", width = 1, signed = true, default = -3.9},
            "after", {type = "integer", width = 1},
        },
    }}})");
    StructKind* fn = kind("only_functions");
    ASSERT_NE(fn, nullptr);
    // Computed fields add nothing to the data size, and -1 marks a field without a place in the
    // value.
    EXPECT_EQ(fn->data_size, 0);
    EXPECT_EQ(field("only_functions", "a")->kind, StructFieldKind::Function);
    EXPECT_EQ(field("only_functions", "a")->offset, -1);

    StructField* none = field("shapes", "none");
    ASSERT_NE(none, nullptr) << "a field of count 0 is still found";
    EXPECT_EQ(none->count, 0);
    EXPECT_EQ(none->offset, 0);
    StructField* many = field("shapes", "many");
    // Counts keep 8 bits and widths 16: 300 - 256 = 44 elements and 65538 - 65536 = 2 bytes, so
    // the field takes 88 bytes.
    EXPECT_EQ(many->count, 44);
    EXPECT_EQ(many->width, 2);
    EXPECT_EQ(many->offset, 0) << "count 0 took no storage";
    // An integer without a width key gets width 0 and takes no room in the packing, although the
    // field can still be looked up.
    EXPECT_EQ(field("shapes", "bare")->width, 0);
    // A bool is stored in one byte whatever width is asked for; the 4 in the chunk has no effect
    // on the offsets after it.
    EXPECT_EQ(field("shapes", "flag")->width, 1);
    EXPECT_EQ(field("shapes", "flag")->default_int(), 1);
    // A width of 16 leaves 15 characters and the terminator, so the 20 letters are cut after "o".
    EXPECT_STREQ(field("shapes", "title")->default_text(), "abcdefghijklmno");
    // The 14 letters plus the three-byte character make 17 bytes. Cutting at 15 would keep one
    // byte of that character, so the cut moves back to 14.
    EXPECT_STREQ(field("shapes", "accent")->default_text(), "abcdefghijklmn") << "no character is split";
    StructField* mystery = field("shapes", "mystery");
    // An unknown type name is not an error: the field falls back to an integer of the requested
    // width with bounds 0 and 1, not the 0 to 65535 that two bytes could hold.
    EXPECT_EQ(mystery->kind, StructFieldKind::Integer);
    EXPECT_EQ(mystery->lower, 0.0f);
    EXPECT_EQ(mystery->upper, 1.0f);
    StructField* sb = field("shapes", "signed_byte");
    // The default is truncated toward zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(sb->default_int(), -3);
    // Without min and max keys, an integer's bounds come from its width and sign: one signed byte
    // spans -128 to 127, one unsigned byte ends at 255.
    EXPECT_EQ(sb->lower, -128.0f);
    EXPECT_EQ(sb->upper, 127.0f);
    EXPECT_EQ(field("shapes", "after")->upper, 255.0f);
    // Packed in the walk's order: 0 + 88 + 0 + 1 + 16 + 16 + 2 + 1, then "after".
    EXPECT_EQ(field("shapes", "after")->offset, 124);
    EXPECT_EQ(kind("shapes")->data_size, 125);
}

TEST_F(StructKinds, LaterDefinitionsTakeTheNameAndStructFieldsNestEarlierKinds) {
    // Each kind is its own list entry because later entries build on earlier ones: "path" must
    // find "point" already defined.
    define(R"(return {kinds = {
        {point = ordered{"x", {type = "number", width = 4}, "y", {type = "number", width = 4}}},
        {point = {z = {type = "integer", width = 1}}},
        {path = ordered{"pos", {type = "struct", kind = "point", count = 3}, "self", {type = "struct", kind = "path"},
                        "ghost", {type = "struct", kind = "nowhere", width = 2}}},
    }})");
    // Redefining a name appends a kind and keeps the old one in its slot; lookup by name then
    // yields the newer of the two.
    EXPECT_EQ(g_struct_registry->kinds.count, 3);
    StructKind* point = kind("point");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->index, 1) << "the later definition";
    EXPECT_EQ(point->data_size, 1);
    // The first "point" still has its two 4-byte numbers, so whatever refers to kind 0 by index
    // keeps its layout.
    EXPECT_EQ(g_struct_registry->kinds.kinds[0].data_size, 8);
    StructField* pos = field("path", "pos");
    EXPECT_EQ(pos->kind, StructFieldKind::Struct);
    // The nested kind is stored as an index, here the one "point" resolved to when "path" was
    // defined.
    EXPECT_EQ(pos->nested_kind, 1);
    // An element is a complete StructValue inside the outer data, so it is wider than the single
    // data byte of its kind.
    EXPECT_EQ(pos->width, 4);
    // A kind cannot hold itself and an unknown kind gives no struct field.
    EXPECT_EQ(field("path", "self")->kind, StructFieldKind::Integer);
    EXPECT_EQ(field("path", "ghost")->kind, StructFieldKind::Integer);
    // Three elements of 4 bytes make 12. "self" has no width and adds nothing, and "ghost" keeps
    // its requested 2 bytes as an integer.
    EXPECT_EQ(kind("path")->data_size, 12 + 2);

    // A value that none of the lookups below produces, so an index that was left unwritten would
    // show.
    int32_t index = -9;
    EXPECT_EQ(StructSchema::find_field_indexed(*kind("path"), "pos#2", &index), pos);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(StructSchema::find_field_indexed(*kind("path"), "pos#", &index), pos);
    EXPECT_EQ(index, 0);
    // The parsed number is handed back as written. The lookup does not compare it with the field's
    // count, so callers must range-check it.
    EXPECT_EQ(StructSchema::find_field_indexed(*kind("path"), "pos#-1", &index), pos);
    EXPECT_EQ(index, -1);
    // The element number must start right after the '#': a sign or a digit.
    EXPECT_EQ(StructSchema::find_field_indexed(*kind("path"), "pos#+2", &index), pos);
    EXPECT_EQ(index, 2);
    // Put back to -9 because the previous lookup left 2; the 0 expected next can then come only
    // from this call.
    index = -9;
    EXPECT_EQ(StructSchema::find_field_indexed(*kind("path"), "pos# 2", &index), pos);
    EXPECT_EQ(index, 0);
    index = -9;
    EXPECT_EQ(StructSchema::find_field_indexed(*kind("path"), "pos#x2", &index), pos);
    EXPECT_EQ(index, 0);
    // The suffix is parsed even when the name in front of it matches no field, so the index
    // changes although the result is null.
    EXPECT_EQ(StructSchema::find_field_indexed(*kind("path"), "#3", &index), nullptr);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(StructSchema::find_field_indexed(*kind("path"), "pos#2", nullptr), nullptr) << "taken whole";
}

TEST_F(StructKinds, WalkErrorsAreScriptErrorsAndEarlierKindsStay) {
    // "x" cannot be read as a number, so the walk stops inside "bad". The kind finished before it
    // stays usable, and the message names the offending key.
    define(R"(return {kinds = {{good = {a = {type = "integer", width = 1}}}, {bad = {a = {type = "integer", count = "x"}}}}})",
           /*expect_ok=*/false);
    EXPECT_NE(kind("good"), nullptr);
    EXPECT_NE(define_error.find("count"), std::string::npos) << define_error;
    // The next two calls each start with an empty registry and an empty error text. A number is
    // not accepted as a type name, nor a word as a bound.
    define(R"(return {kinds = {{bad = {a = {type = 7}}}}})", false);
    define(R"(return {kinds = {{bad = {a = {type = "number", min = "low"}}}}})", false);
}

TEST_F(StructKinds, NegativeCountAndWidthKeysKeepTheirLowBits) {
    // Two's complement: -1 has the low byte 0xFF; -65535 = 0x...FFFF0001 has the low 16 bits 1.
    define(R"(return {kinds = {{neg = ordered{"a", {type = "integer", count = -1, width = -65535},
                                             "b", {type = "integer", count = -255.5, width = 1}}}}})");
    EXPECT_EQ(field("neg", "a")->count, 255);
    EXPECT_EQ(field("neg", "a")->width, 1);
    EXPECT_EQ(field("neg", "b")->count, 1) << "-255.5 truncates to -255 = 0x...FF01";
    // 255 one-byte elements of "a" plus the one element of "b".
    EXPECT_EQ(kind("neg")->data_size, 256);
}

TEST_F(StructKinds, AThirtyThirdKindIsRefused) {
    // The kinds sit in a list so that they are defined from k1 to k33 in order, which makes k33
    // the one that finds no room.
    define(R"(local list = {}
              for i = 1, 33 do list[i] = {["k" .. i] = {a = {type = "integer", width = 1}}} end
              return {kinds = list})",
           false);
    // The failure leaves the 32 kinds already defined in place; it does not roll the registry
    // back.
    EXPECT_EQ(g_struct_registry->kinds.count, 32);
    EXPECT_NE(kind("k32"), nullptr);
    EXPECT_EQ(kind("k33"), nullptr);
}

TEST_F(StructKinds, ConfigurationWithoutKindsDefinesNothing) {
    define("return {}");
    // Entries that are not tables, and a table without any kind, are skipped without an error.
    // This define() replaces the current registry, so the count below belongs to this chunk.
    define("return {kinds = {false, 3, {}}}");
    EXPECT_EQ(g_struct_registry->kinds.count, 0);
}

// ---- values --------------------------------------------------------------------------------

class ScaledNumbers : public StructFixture {
protected:
    // The base SetUp must run first, since it creates ordered(), which the chunk calls. The value
    // comes last because make() needs the kind "n" to exist.
    void SetUp() override {
        StructFixture::SetUp();
        // The fields differ in how numbers are coded: a normal range, a range with min above max,
        // a two-byte code, an uncoded 4-byte float, and a 0 to 255 range where the one-byte code
        // equals the number.
        define(R"(return {kinds = {{n = ordered{
            "up", {type = "number", width = 1, min = 0, max = 10},
            "down", {type = "number", width = 1, min = 10, max = 0},
            "wide", {type = "number", width = 2, min = -1, max = 1},
            "plain", {type = "number", width = 4, min = 0, max = 1},
            "three", {type = "number", width = 1, count = 3, min = 0, max = 255},
            "pair", {type = "integer", width = 1, count = 2},
        }}}})");
        v = make("n");
    }
    // Owned by the fixture's list of values, which TearDown destroys before the registries; tests
    // must not free it.
    StructValue* v = nullptr;
};

TEST_F(ScaledNumbers, CodesClampToTheBoundsAndReadBack) {
    StructField* up = field("n", "up");
    struct Case {
        float stored;
        uint8_t code;
        float back;
    } cases[] = {{12.0f, 255, 10.0f}, {-3.0f, 0, 0.0f}, {10.0f, 255, 10.0f}, {0.0f, 0, 0.0f}};
    // Numbers outside 0 to 10 land on the nearest end: 12 is stored as code 255 and reads back as
    // 10, and -3 becomes code 0.
    for (const Case& c : cases) {
        StructSchema::set_field_number(v, up, c.stored, kStructNoIndex);
        EXPECT_EQ(v->data()[up->offset], c.code) << c.stored;
        EXPECT_FLOAT_EQ(number_of(v, up), c.back) << c.stored;
    }
    StructSchema::set_field_number(v, up, 5.0f, kStructNoIndex);
    // One code step is 10 / 255, about 0.04. The value 5 falls between two codes, so it comes back
    // as roughly 5.02 and only a tolerance fits.
    EXPECT_NEAR(number_of(v, up), 5.0f, 10.0f / 255.0f);

    StructField* down = field("n", "down");
    StructSchema::set_field_number(v, down, 12.0f, kStructNoIndex);
    // With min 10 and max 0 the scale runs downward: (12 - 10) / (0 - 10) = -0.2 clamps to code 0,
    // and -3 gives 1.3, which clamps to 255.
    EXPECT_EQ(v->data()[down->offset], 0);
    EXPECT_FLOAT_EQ(number_of(v, down), 10.0f);
    StructSchema::set_field_number(v, down, -3.0f, kStructNoIndex);
    EXPECT_EQ(v->data()[down->offset], 255);
    EXPECT_FLOAT_EQ(number_of(v, down), 0.0f);

    StructField* wide = field("n", "wide");
    StructSchema::set_field_number(v, wide, 0.0f, kStructNoIndex);
    uint16_t code;
    // Fields are packed without padding, so the two bytes are copied out instead of being read
    // through a uint16_t pointer that might be misaligned.
    std::memcpy(&code, v->data() + wide->offset, 2);
    EXPECT_EQ(code, 32768);  // 0.5 * 65535 + 0.5

    StructField* plain = field("n", "plain");
    StructSchema::set_field_number(v, plain, 123.25f, kStructNoIndex);
    // 123.25 is exact in a float, so plain equality shows that the number was stored as it is,
    // with no code in between.
    EXPECT_EQ(number_of(v, plain), 123.25f) << "4-byte numbers ignore their bounds";
}

TEST_F(ScaledNumbers, WholeFieldReadsAndVectorLanes) {
    StructField* pair = field("n", "pair");
    StructSchema::set_field_int(v, pair, 1, 0);
    StructSchema::set_field_int(v, pair, 2, 1);
    // A whole-field read takes the bytes of both elements as one little-endian number, element 0
    // lowest.
    EXPECT_EQ(StructSchema::field_int(v, *pair, kStructIndexWhole), 0x0201u);
    StructSchema::set_field_int(v, pair, 300, 0);
    // A one-byte element keeps the low byte: 300 - 256 = 44. Integers wrap, whereas scaled numbers
    // clamp.
    EXPECT_EQ(StructSchema::field_int(v, *pair, 0), 44u);
    StructSchema::set_field_int(v, pair, 9, kStructIndexWhole);
    // Writing with the whole-field index spreads the value over the elements, so element 1 changes
    // from 2 to 9.
    EXPECT_EQ(StructSchema::field_int(v, *pair, 1), 9u);

    StructField* three = field("n", "three");
    for (int i = 0; i < 3; ++i) StructSchema::set_field_number(v, three, float(10 * (i + 1)), i);
    // The lanes start at element 1. Elements 1 and 2 fill two of them, and the lanes past the
    // field's count take the fallback -1.
    const StructVec4 lanes = StructSchema::field_vec4(v, *three, -1.0f, 1);
    EXPECT_FLOAT_EQ(lanes.v[0], 20.0f);
    EXPECT_FLOAT_EQ(lanes.v[1], 30.0f);
    EXPECT_EQ(lanes.v[2], -1.0f);
    EXPECT_EQ(lanes.v[3], -1.0f);
    // The suffix picks the starting element when no index is passed. Element 2 is the last, so the
    // second lane takes the fallback.
    const StructVec4 named = StructSchema::field_vec2_by_name(v, "three#2", 7.0f, kStructNoIndex);
    EXPECT_FLOAT_EQ(named.v[0], 30.0f);
    EXPECT_EQ(named.v[1], 7.0f);
    // An unknown name is not an error here; the requested lanes hold the fallback.
    const StructVec4 missing = StructSchema::field_vec3_by_name(v, "nothing", 4.0f, kStructNoIndex);
    EXPECT_EQ(missing.v[2], 4.0f);
}

TEST_F(ScaledNumbers, AccessOutsideAFieldOrValueTouchesNothing) {
    StructField* pair = field("n", "pair");
    // The snapshot covers the whole value, so a stray write into a neighbouring field would be
    // noticed too.
    const std::vector<uint8_t> before(v->data(), v->data() + v->length());
    // Index 2 is the first one past the two elements. The writes that follow test a far index and
    // a negative one.
    StructSchema::set_field_int(v, pair, 0xFFFFFFFFu, 2);
    StructSchema::set_field_int(v, pair, 0xFFFFFFFFu, 1000);
    StructSchema::set_field_int(v, pair, 0xFFFFFFFFu, -7);
    EXPECT_EQ(std::vector<uint8_t>(v->data(), v->data() + v->length()), before);
    // Reads outside the field give zero and addresses give null, so callers of field_address must
    // check its result.
    EXPECT_EQ(StructSchema::field_int(v, *pair, 2), 0u);
    EXPECT_EQ(StructSchema::field_address(v, *pair, 5), nullptr);
    // A field of a bigger kind used on this value: its offset lies past the value's data.
    StructField foreign = *pair;
    // The field starts on the last data byte and wants four, so three would lie past the end. The
    // write is dropped as a whole, leaving even that last byte unchanged.
    foreign.offset = v->length() - 1;
    foreign.width = 4;
    StructSchema::set_field_int(v, &foreign, 0xFFFFFFFFu, kStructNoIndex);
    EXPECT_EQ(StructSchema::field_int(v, foreign, kStructNoIndex), 0u);
    EXPECT_EQ(std::vector<uint8_t>(v->data(), v->data() + v->length()), before);
}

TEST_F(StructValues, DefaultsEqualityAndAssignment) {
    // "inner" comes first so that "outer" can nest it, which also makes it kind 0.
    define(R"(return {kinds = {
        {inner = ordered{"a", {type = "integer", width = 2, default = 513}, "s", {type = "string", width = 6, default = "hello world"}}},
        {outer = ordered{
            "items", {type = "struct", kind = "inner", count = 2},
            "note", {type = "integer", width = 1, transient = true},
            "fixed", {type = "integer", width = 1, read_only = true, default = 5},
            "b", {type = "bool", default = 1},
        }},
        {small = {q = {type = "integer", width = 1}}},
    }})");
    StructValue* a = make("outer");
    StructValue* b = make("outer");
    StructField* items = field("outer", "items");
    for (int i = 0; i < 2; ++i) {
        // The address of a struct element is that of a StructValue lying in place, header
        // included, which is why the cast works and the element knows its own kind and length.
        auto* element = reinterpret_cast<StructValue*>(StructSchema::field_address(a, *items, i));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->kind_index, 0);
        // Two bytes for the integer and six for the string, whose default is cut to five
        // characters and a terminator.
        EXPECT_EQ(element->length(), 8);
        EXPECT_EQ(StructSchema::field_int(element, *field("inner", "a"), kStructNoIndex), 513u);
        EXPECT_STREQ(StructSchema::field_string(element, *field("inner", "s"), kStructNoIndex), "hello");
    }
    EXPECT_TRUE(StructSchema::field_bool(a, *field("outer", "b"), kStructNoIndex));
    StructSchema::set_field_int(a, field("outer", "fixed"), 9, kStructNoIndex);
    EXPECT_EQ(StructSchema::field_int(a, *field("outer", "fixed"), kStructNoIndex), 5u) << "read_only refuses setters";

    StructSchema::set_field_int(a, field("outer", "note"), 3, kStructNoIndex);
    EXPECT_TRUE(StructValue::equals(a, b, false)) << "transient fields are not compared";
    // The last argument brings the transient fields into the comparison, and "note" is 3 in one
    // value and still 0 in the other.
    EXPECT_FALSE(StructValue::equals(a, b, true));
    auto* nested = reinterpret_cast<StructValue*>(StructSchema::field_address(b, *items, 1));
    StructSchema::set_field_int(nested, field("inner", "a"), 1, kStructNoIndex);
    // Nested elements take part in the comparison, so one changed field inside element 1 is
    // enough.
    EXPECT_FALSE(StructValue::equals(a, b, false));

    EXPECT_TRUE(StructValue::assign(b, a));
    // Assigning copies transient fields as well, or the strict comparison would still fail on
    // "note".
    EXPECT_TRUE(StructValue::equals(a, b, true));
    StructValue* small = make("small");
    EXPECT_FALSE(StructValue::assign(small, a)) << "a bigger kind does not fit";
    // A refused assignment leaves the target's kind as it was.
    EXPECT_EQ(small->kind_index, kind("small")->index);
    EXPECT_TRUE(StructValue::assign(a, small)) << "a smaller kind fits";
    // Assigning turns the target into the source's kind, so fields of "outer" no longer describe
    // this value afterwards.
    EXPECT_EQ(a->kind_index, kind("small")->index);
}

TEST_F(StructKinds, AKindThatOutgrowsAValueIsAScriptError) {
    // 65000 and 600 each fit a 16-bit width. Their sum, 65600, is what makes the kind too large.
    define(R"(return {kinds = {{ok = {a = {type = "integer", width = 1}}},
                               {huge = ordered{"a", {type = "string", width = 65000}, "b", {type = "string", width = 600}}}}})",
           false);
    EXPECT_NE(define_error.find("huge"), std::string::npos) << define_error;
    EXPECT_NE(kind("ok"), nullptr);
    // 1e300 exceeds the range of the integer types, where a plain C++ cast would be undefined. The
    // test asks that the definition succeeds and leaves the resulting count open.
    define(R"(return {kinds = {{odd = {a = {type = "integer", count = 1e300, width = -1}}}}})");
}

TEST_F(StructValues, SettersLeaveNestedHeadersAlone) {
    define(R"(return {kinds = {{pt = {x = {type = "integer", width = 1}}},
                               {holder = {p = {type = "struct", kind = "pt", count = 1}}}}})");
    StructValue* h = make("holder");
    // The header of the nested value lies within the holder's data, so this snapshot would expose
    // a setter that overwrote it.
    const std::vector<uint8_t> before(h->data(), h->data() + h->length());
    StructField* p = field("holder", "p");
    EXPECT_EQ(p->width, 4);
    StructSchema::set_field_number(h, p, 1.0f, kStructIndexWhole);
    StructSchema::set_field_int(h, p, 0xFFFFFFFFu, kStructIndexWhole);
    // Index 0 is within the field, so it is the field's kind that stops this write and not a range
    // check.
    StructSchema::set_field_bool(h, p, true, 0);
    EXPECT_EQ(std::vector<uint8_t>(h->data(), h->data() + h->length()), before);
}
