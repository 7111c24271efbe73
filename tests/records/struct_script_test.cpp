// The script classes of struct values and of the registry, as scripts see them.
#include <gtest/gtest.h>

#include "records/layouts/record_fields.h"
#include "records/layouts/small_int_members.h"
#include "struct_fixture.h"

namespace {

// These tests run Lua chunks against values that C++ holds as well, so a change made on one side
// can be checked on the other. SetUp defines two kinds and exposes one value of each as the
// globals v and p. Script indices count from 1, with 0 for the whole field, while a "#" suffix in
// a name and the C++ accessors count from 0. Misuse from a script has to surface as a script
// error, which the tests catch as text.
class StructScript : public StructFixture {
protected:
    // Both values belong to the fixture's list and are destroyed in TearDown; scripts reach them
    // through globals but do not own them.
    StructValue* v = nullptr;
    StructValue* other = nullptr;

    // The kinds must be defined before make() can find them, and the globals come last because
    // they refer to the finished values.
    void SetUp() override {
        StructFixture::SetUp();
        // Later tests count these twelve fields and two kinds, so adding one means changing those
        // numbers. "pt" precedes "unit", which nests it.
        define(R"(return {kinds = {
            {pt = ordered{"x", {type = "integer", width = 2, default = 3}}},
            {unit = ordered{
                "speeds", {type = "number", width = 4, count = 3},
                "flag", {type = "bool"},
                "level", {type = "integer", width = 1},
                "neg", {type = "integer", width = 4, signed = true, default = -2},
                "label", {type = "string", width = 8, default = "hi"},
                "fixed", {type = "integer", width = 1, read_only = true, default = 5},
                "fixed_text", {type = "string", width = 4, read_only = true},
                "pts", {type = "struct", kind = "pt", count = 2},
                "twice", function(u, i) return (i or 0) * 2 end,
                "echo", function(u, a, b) return u, a, b end,
                "bad", function() return "not a number" end,
                "vec", function() return Float4ValueA(1, 2, 3, 4) end,
            }},
        }})");
        v = make("unit");
        other = make("pt");
        expose("v", v);
        expose("p", other);
    }
};

}  // namespace

TEST_F(StructScript, GetAndSetByNameIndexAndFieldObject) {
    // The value comes before the index. Index 2 is the second element, while "speeds#2" is the
    // third.
    run("v:set('speeds', 1.5, 2); v:set('speeds#2', 2.5)");
    EXPECT_EQ(number("v:get('speeds', 2)"), 1.5);
    EXPECT_EQ(number("v:get('speeds#1')"), 1.5) << "speeds#1 is element 1 counted from 0";
    EXPECT_EQ(number("v:get('speeds', 3)"), 2.5);
    // Passing NO_INDEX means the same as leaving the index out.
    EXPECT_TRUE(truth("v:get('speeds', StructValue.NO_INDEX) == v:get('speeds')"));
    // A string that reads as a number is converted for an integer field.
    run("v:set('flag', true); v:set('level', '7')");
    EXPECT_TRUE(truth("v:get('flag') == true"));
    EXPECT_EQ(number("v:get('level')"), 7);
    run("v:set('level', 300)");
    // One byte keeps 300 - 256 = 44; the script gets no error for the overflow.
    EXPECT_EQ(number("v:get('level')"), 44);
    run("v:set('fixed', 9); v:set('fixed_text', 'abc')");
    EXPECT_EQ(number("v:get('fixed')"), 5) << "read_only numbers and integers are refused";
    EXPECT_EQ(text("v:get('fixed_text')"), "abc") << "the string setter ignores read_only";
    // The field is signed, but the getter returns its 32 bits unsigned: 2^32 - 2.
    EXPECT_EQ(number("v:get('neg')"), 4294967294.0) << "get gives the unsigned value";
    // A missing field gives no results at all, which select('#') tells apart from a single nil.
    EXPECT_TRUE(truth("v:get('missing') == nil and select('#', v:get('missing')) == 0"));
    // Numbers into integer fields keep the low 32 bits of their integer part, however large.
    run("v:set('neg', 2^40 + 7)");
    EXPECT_EQ(number("v:get('neg')"), 7.0);
    // Doubles at 2^64 are 4096 apart, so a smaller addend such as 7 would be rounded away before
    // the setter saw it. The number also exceeds 64-bit integers, so a simple cast could not
    // handle it.
    run("v:set('neg', 2^64 + 4096)");
    EXPECT_EQ(number("v:get('neg')"), 4096.0);
    run("v:set('neg', -1.75)");
    EXPECT_EQ(number("v:get('neg')"), 4294967295.0) << "truncated toward zero, then modulo 2^32";
    // A field object of the value's own kind.
    run("local f = v:kind().fields:find('level'); v:set(f, 12)");
    EXPECT_EQ(number("v:get(v:kind().fields:get('level'))"), 12);
}

TEST_F(StructScript, NestedValuesAreViewsIntoTheContainingValue) {
    // The script's second element is element 1 in C++. The write through e lands in the storage of
    // v, with no copy to assign back.
    run("local e = v:get('pts', 2); e:set('x', 41)");
    StructField* pts = field("unit", "pts");
    auto* element = reinterpret_cast<StructValue*>(StructSchema::field_address(v, *pts, 1));
    EXPECT_EQ(StructSchema::field_int(element, *field("pt", "x"), 0), 41u);
    EXPECT_EQ(number("v:get('pts', 1).kind_index"), kind("pt")->index);
}

TEST_F(StructScript, ForeignFieldsAndIndicesOutsideTheValueAreScriptErrors) {
    // The offset of a field has meaning only within its own kind, so a field object of "pt" is
    // refused on a value of "unit" before any data is touched.
    EXPECT_NE(run_error("v:get(p:kind().fields:find('x'))").find("not a field of kind"), std::string::npos);
    EXPECT_NE(run_error("v:set(p:kind().fields:find('x'), 1)").find("not a field of kind"), std::string::npos);
    // "speeds" has three elements, so 4 is the first index past the end. Unlike the C++ accessors,
    // which return zero or do nothing, the script methods raise an error.
    EXPECT_NE(run_error("v:get('speeds', 4)").find("outside field"), std::string::npos);
    EXPECT_NE(run_error("v:set('speeds', 1, 99)").find("outside field"), std::string::npos);
    EXPECT_NE(run_error("v:get('speeds#7')").find("outside field"), std::string::npos);
    EXPECT_NE(run_error("v:set('level', 1, -5)").find("outside field"), std::string::npos);
    // Arguments of the wrong type: a number as the field, a word as the index, a plain table as
    // the value. The wording of these errors is left open.
    run_error("v:get(42)");
    run_error("v:get('speeds', 'two')");
    run_error("StructValue.get({}, 'speeds')");
    // The whole field (index 0) is allowed.
    run("v:set('speeds', 0.25, 0)");
    // Writing to index 0 reaches the last element too.
    EXPECT_EQ(number("v:get('speeds', 3)"), 0.25);
}

TEST_F(StructScript, ComputedFieldsAndCall) {
    // The function receives the script's own index, 4, and doubles it. Without an index it gets
    // nil and falls back to 0.
    EXPECT_EQ(number("v:get('twice', 4)"), 8);
    EXPECT_EQ(number("v:get('twice')"), 0);
    // call passes the value itself first and then the extra arguments, and it returns however many
    // results the function gives.
    run("r1, r2, r3 = v:call('echo', 1, 2)");
    EXPECT_TRUE(truth("r1 == v or (r1.kind_index == v.kind_index) and r2 == 1 and r3 == 2"));
    EXPECT_EQ(number("select('#', v:call('echo', 1, 2))"), 3);
    // Calling a name that is not a field yields no results instead of an error.
    EXPECT_EQ(number("select('#', v:call('nothing'))"), 0);
    EXPECT_TRUE(truth("type(v:field_function('twice')) == 'function'"));
    // A field that stores data has no function, so the answer is nil.
    EXPECT_TRUE(truth("v:field_function('level') == nil"));
    // A computed integer that is not a number raises an error when read from the engine side.
    run("function read_bad() return v:get_vec2('speeds', 0, 1) end");
    StructField* bad = field("unit", "bad");
    // field_int raises a Lua error when the computed result is not a number, so it is run inside a
    // C function under lua_pcall. Without a protected call the error would end in Lua's panic
    // handler.
    lua_pushcfunction(L, [](lua_State* S) -> int {
        auto* value = static_cast<StructValue*>(lua_touserdata(S, 1));
        auto* f = static_cast<StructField*>(lua_touserdata(S, 2));
        lua_pushinteger(S, StructSchema::field_int(value, *f, kStructNoIndex));
        return 1;
    });
    // Light userdata carries the bare pointers, and the function casts them back in the same
    // order.
    lua_pushlightuserdata(L, v);
    lua_pushlightuserdata(L, bad);
    EXPECT_NE(lua_pcall(L, 2, 1, 0), 0);
    // One item is left on the stack either way: the result or the error message.
    lua_pop(L, 1);
}

// An engine reader may free the value once a computed read is over (a document builder reads a
// working copy), so the object a field's function is given lasts for the call: kept past it, the
// object and the nested values taken from it read as destroyed, while the value itself is intact.
// An error of the function passes through, with the object detached all the same.
TEST_F(StructScript, TheObjectAComputedReadGivesItsFunctionLastsForTheCall) {
    // This registry replaces the one from SetUp as the current one. The functions store their
    // arguments in globals, so the objects can still be reached after the call.
    define(R"(return {kinds = {{pt = ordered{"x", {type = "integer", width = 2, default = 3}}},
        {item = ordered{
            "pts", {type = "struct", kind = "pt", count = 2},
            "caption", function(u, i)
                kept, kept_pt, seen = u, u:get('pts', 2), i
                kept_pt:set('x', 8)
                return 'x is ' .. kept_pt:get('x')
            end,
            "broken", function(u) kept = u; error('no caption today') end,
        }}}})");
    StructValue* item = make("item");
    ASSERT_NE(item, nullptr);
    // Reads a computed text from the engine side: (value, field, index) as light userdata and an integer.
    lua_CFunction read_text = [](lua_State* S) -> int {
        auto* value = static_cast<StructValue*>(lua_touserdata(S, 1));
        auto* f = static_cast<StructField*>(lua_touserdata(S, 2));
        // The index is handed on in C++ counting, from 0.
        const char* t = StructSchema::field_string(value, *f, static_cast<int32_t>(lua_tointeger(S, 3)));
        // lua_pushstring copies the text, so the result does not depend on how long the returned
        // pointer stays valid. A null becomes a visible marker instead of nil.
        lua_pushstring(S, t ? t : "(no text)");
        return 1;
    };
    // Returns whether the read succeeded and puts either the text or the error message into out,
    // since both end up on top of the stack.
    const auto read = [&](const char* name, int32_t index, std::string* out) {
        lua_pushcfunction(L, read_text);
        lua_pushlightuserdata(L, item);
        lua_pushlightuserdata(L, field("item", name));
        lua_pushinteger(L, index);
        const bool ok = lua_pcall(L, 3, 1, 0) == 0;
        *out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        // Popped only after the text was copied, because the pointer from lua_tostring is
        // guaranteed just while the string stays on the stack.
        lua_pop(L, 1);
        return ok;
    };
    std::string result;
    ASSERT_TRUE(read("caption", kStructNoIndex, &result)) << result;
    // During the call the nested object works normally, and its write of 8 is visible to the read
    // that follows.
    EXPECT_EQ(result, "x is 8");
    EXPECT_TRUE(truth("seen == nil")) << "no index is given as nil";
    // Both objects were detached when the read ended, including the nested one that the function
    // fetched itself.
    EXPECT_NE(run_error("return kept:get('pts', 1)").find("StructValue has been destroyed"), std::string::npos);
    EXPECT_NE(run_error("return kept_pt:get('x')").find("StructValue has been destroyed"), std::string::npos);
    auto* element = reinterpret_cast<StructValue*>(StructSchema::field_address(item, *field("item", "pts"), 1));
    EXPECT_EQ(StructSchema::field_int(element, *field("pt", "x"), 0), 8u) << "the write went to the value in place";
    ASSERT_TRUE(read("caption", 1, &result)) << result;
    EXPECT_EQ(number("seen"), 2) << "element 1 is given as 2";

    EXPECT_FALSE(read("broken", kStructNoIndex, &result));
    EXPECT_NE(result.find("no caption today"), std::string::npos) << result;
    // "broken" stored its own object in kept before raising the error, so this checks the failed
    // call and not the earlier ones.
    EXPECT_NE(run_error("return kept.kind_index").find("StructValue: object has been destroyed"), std::string::npos);
}

TEST_F(StructScript, AsTableGroupsFieldsByKind) {
    run("v:set('speeds', 1, 1); v:set('speeds', 2, 2); v:set('speeds', 3, 3)");
    // as_table is read as a property and gathers the fields in subtables by kind: number, integer,
    // string, bool and other.
    run("t = v.as_table");
    EXPECT_EQ(number("#t.number.speeds"), 3);
    EXPECT_EQ(number("t.number.speeds[3]"), 3);
    EXPECT_EQ(number("t.integer.neg"), -2) << "signed fields are read signed";
    EXPECT_EQ(text("t.string.label"), "hi");
    EXPECT_TRUE(truth("t.bool.flag == false"));
    // Computed fields are called without an index, so "twice" gives 0. The result is stored as it
    // comes, which is why the text from "bad" causes no error here.
    EXPECT_EQ(number("t.other.twice"), 0);
    EXPECT_EQ(text("t.other.bad"), "not a number");
    // Nested values appear as a list counted from 1, and its entries are objects with the usual
    // methods.
    EXPECT_EQ(number("#t.other.pts"), 2);
    EXPECT_EQ(number("t.other.pts[1]:get('x')"), 3);
}

TEST_F(StructScript, VectorsCopiesAndComparisons) {
    run("v:set('speeds', 1, 1); v:set('speeds', 2, 2); v:set('speeds', 3, 3)");
    // The arguments are the name, the fallback and the starting element. Starting at the second
    // element gives 2 and 3, and the lanes past the third take -1.
    run("q = v:get_vec4('speeds', -1, 2)");
    EXPECT_EQ(number("q.x"), 2);
    EXPECT_EQ(number("q.y"), 3);
    EXPECT_EQ(number("q.z"), -1);
    // NO_INDEX leaves the choice to the suffix. "speeds#1" starts at the second element, so y is
    // the third.
    EXPECT_EQ(number("v:get_vec2('speeds#1', 0, StructValue.NO_INDEX).y"), 3);
    EXPECT_EQ(number("v:get_vec2('missing', 5, 1).x"), 5);
    EXPECT_EQ(number("v:get_vec4('vec', 0, 1).w"), 4) << "a computed vector";
    StructValue* w = make("unit");
    expose("w", w);
    EXPECT_TRUE(truth("not v:equals(w)"));
    run("w:assign(v)");
    EXPECT_TRUE(truth("v:equals(w) and v:equals(w, true)"));
    // "speeds" has no default, so resetting puts zeros there.
    run("w:reset()");
    EXPECT_EQ(number("w:get('speeds', 1)"), 0);
    // The C++ assign returns false when the source is too big; the script method raises an error.
    EXPECT_NE(run_error("p:assign(v)").find("does not fit"), std::string::npos);
}

TEST_F(StructScript, RegistryClassesListKindsAndFields) {
    run("r = StructRegistry.current()");
    // The list is indexed from 1, but kind_names maps a name to the index counted from 0, hence k
    // + 1 in one line and k in the next.
    for (int k = 0; k < g_struct_registry->kinds.count; ++k) {
        const std::string name = g_struct_registry->kinds.kinds[k].name->c_str();
        EXPECT_EQ(number("r.kinds:get(" + std::to_string(k + 1) + ").data_size"), g_struct_registry->kinds.kinds[k].data_size);
        EXPECT_EQ(number("r.kind_names:find('" + name + "')"), k);
    }
    EXPECT_EQ(number("r.kinds.count"), 2);
    // With two kinds, 0 and 3 are the nearest positions outside the list. find answers nil there,
    // while get returns nothing.
    EXPECT_TRUE(truth("r.kinds:find(0) == nil and r.kinds:find(3) == nil"));
    EXPECT_EQ(number("select('#', r.kinds:get(9))"), 0);
    // The iterator counts from 1, so its keys add up to 1 + 2.
    EXPECT_EQ(number("(function() local n = 0; for i, k in r.kinds:each() do n = n + i end; return n end)()"), 3);
    EXPECT_TRUE(truth("r:find_kind('unit').fields.count == 12"));
    EXPECT_TRUE(truth("r:find_kind('nope') == nil"));
    run("fm = r:find_kind('unit').fields");
    EXPECT_TRUE(truth("fm:find('zzz') == nil"));
    EXPECT_EQ(number("select('#', fm:get('zzz'))"), 0);
    // Each read of items builds a new table, so two reads are not equal and a loop should keep one
    // in a local.
    EXPECT_TRUE(truth("fm.items ~= fm.items"));
    EXPECT_EQ(number("(function() local n = 0; for name, f in fm:each() do n = n + 1 end; return n end)()"), 12);
    EXPECT_EQ(number("(function() local n = 0; for name, i in r.kind_names:each() do n = n + 1 end; return n end)()"), 2);
}

TEST_F(StructScript, FieldObjectsShowTheirDescriptor) {
    run("fm = StructRegistry.current():find_kind('unit').fields");
    EXPECT_EQ(text("fm:find('twice').name"), "twice");
    EXPECT_EQ(number("fm:find('twice').offset"), -1);
    EXPECT_EQ(number("fm:find('twice').width"), 0);
    // function is a reserved word in Lua, so the member needs the bracket form.
    EXPECT_TRUE(truth("type(fm:find('twice')['function']) == 'function'"));
    EXPECT_TRUE(truth("fm:find('twice').kind == StructFieldKind.Function"));
    EXPECT_EQ(number("fm:find('speeds').count"), 3);
    EXPECT_TRUE(truth("fm:find('neg').signed == true and fm:find('fixed').read_only == true"));
    // The default can be read as signed, unsigned or text. The integer readings share the same 32
    // bits: -2 and 2^32 - 2.
    EXPECT_EQ(number("fm:find('neg').default.as_int"), -2);
    EXPECT_EQ(number("fm:find('neg').default.as_uint"), 4294967294.0);
    EXPECT_EQ(text("fm:find('label').default.as_text"), "hi");
    // No bounds were given in the chunk, so they follow from width and sign: 255 for one unsigned
    // byte, -2^31 for four signed bytes.
    EXPECT_EQ(number("fm:find('level').max"), 255);
    EXPECT_EQ(number("fm:find('neg').min"), -2147483648.0);
}

TEST_F(StructScript, ScriptCreatedContainers) {
    run("m = StructKindMap(); ok = m:set('a', 300)");
    // The map keeps kind indices in one byte, so 300 is stored as 44 and set still reports
    // success.
    EXPECT_TRUE(truth("ok == true and m:find('a') == 44 and m.count == 1"));
    run("m:clear()");
    EXPECT_EQ(number("m.count"), 0);
    run("l = StructKindList(); fmap = StructFieldMap()");
    EXPECT_EQ(number("l.count + fmap.count"), 0);
    // With the last references gone, the collector has to finalize containers that were created by
    // the script and belong to no registry.
    run("l, fmap, m = nil, nil, nil");
    collect();
}

TEST_F(StructScript, VerifyChangesNothing) {
    const int before = g_struct_registry->kinds.count;
    // The chunk names a field and a kind that do not exist, and neither of them may be added.
    run(R"(StructRegistry.current():verify({kinds = {{unit = {speeds = {}, nothing = {}}, ghost = {a = {}}}}}))");
    EXPECT_EQ(g_struct_registry->kinds.count, before);
    EXPECT_EQ(StructSchema::find_field(*kind("unit"), "nothing"), nullptr);
}

// ---- small-integer members and the six-integer record ---------------------------------------

TEST_F(StructScript, SixIntegerRecordAndSmallIntegerMembers) {
    // The first member starts at -1 and the last at 0, so a fresh record is not simply zeroed.
    EXPECT_EQ(number("Int6Record().first"), -1);
    EXPECT_EQ(number("Int6Record().sixth"), 0);
    run("r6 = Int6Record(); r6.third = 7");
    // "second" has not been set and adds 0 to the 7.
    EXPECT_EQ(number("r6.third + r6.second"), 7);
    // The uint8 member of StructValue: read-only.
    EXPECT_NE(run_error("v.kind_index = 3").find("read-only"), std::string::npos);
    // The shared setters called directly (as other setters do) take their type's whole range.
    uint8_t byte = 0;
    uint16_t half = 0;
    lua_pushinteger(L, 255);
    // The setter reads the value on top of the stack and leaves it there, so both numbers are
    // popped together at the end.
    set_uint8_field(L, -1, &byte);
    lua_pushinteger(L, 65535);
    set_uint16_field(L, -1, &half);
    lua_pop(L, 2);
    EXPECT_EQ(byte, 255);
    EXPECT_EQ(half, 65535);
}

TEST_F(StructScript, DatabaseDescriptionNamesLayoutsAndFields) {
    RecordDatabase db;
    db.init();
    RecordLayout* rec = db.create_layout("rec");
    RecordField::add_u16(*rec, db, "count", 2);
    RecordField::add_bool(*rec, db, "on", 1);
    lua_newtable(L);
    // The description goes into the table on top of the stack, which must still be on top
    // afterwards because the next call takes it as the global.
    db.describe_to_script(L, -1);
    lua_setglobal(L, "described");
    // The description holds plain Lua values, so the checks below work although the database is
    // gone.
    db.destroy();
    // Two 16-bit numbers take 4 bytes and the bool one more, which also puts "on" at offset 4.
    EXPECT_EQ(number("described.layouts.rec.size"), 5);
    EXPECT_EQ(text("described.layouts.rec.count.type"), builtin_layout_name(BuiltinLayout::Uint16));
    EXPECT_EQ(number("described.layouts.rec.count.count"), 2);
    EXPECT_EQ(number("described.layouts.rec.on.offset"), 4);

    RecordField f{0, builtin_index(BuiltinLayout::Int16), 1, nullptr};
    lua_newtable(L);
    // As a signed 16-bit number 0xFFFE is -2, so the raw value has to be extended by sign before
    // it goes to Lua.
    RecordField::set_script_table_entry(L, -1, "a", f, 0xFFFE);
    f.layout = builtin_index(BuiltinLayout::Bool);
    RecordField::set_script_table_entry(L, -1, "b", f, 0);
    f.layout = builtin_index(BuiltinLayout::Double);
    RecordField::set_script_table_entry(L, -1, "c", f, 1);
    f.layout = 3;
    RecordField::set_script_table_entry(L, -1, "d", f, 1);
    lua_setglobal(L, "entries");
    EXPECT_EQ(number("entries.a"), -2);
    // A bool entry is written as text, not as a Lua boolean.
    EXPECT_EQ(text("entries.b"), "false");
    // For these two layouts no entry is made, and the table is left without the key.
    EXPECT_TRUE(truth("entries.c == nil and entries.d == nil"));
}
