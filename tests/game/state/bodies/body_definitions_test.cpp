// Body definition export: the call order a builder receives from the registry and record exports.
#include "game/state/bodies/body_definitions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/script_fixture.h"

namespace {

// Writes every call as a line of text.
class RecordingBuilder : public BodyBuilder {
public:
    std::vector<std::string> calls;
    void begin(int32_t mode) override { calls.push_back("begin " + std::to_string(mode)); }
    // The numbers are written with %g, so whole floats lose their decimals: 1.0f appears as "1"
    // and 0.5f as "0.5". The expected strings below rely on that.
    void add_body(int32_t mode, const char* name, int32_t a, int32_t b, float x, float y, float z) override {
        char line[200];
        std::snprintf(line, sizeof line, "body %d %s %d %d %g %g %g", mode, name, a, b, x, y, z);
        calls.push_back(line);
    }
    // The builder takes the link's second name before its first, so set_link("l1", "l2", "l3",
    // data) is recorded as "l2", context, "l1", "l3". Only byte 0 of the data is written, so data
    // must point to at least one byte.
    void add_link(int32_t mode, const char* second, void* context, const char* first, const char* third,
                  const void* data) override {
        char line[200];
        std::snprintf(line, sizeof line, "link %d %s %p %s %s %d", mode, second, context, first, third,
                      static_cast<const uint8_t*>(data)[0]);
        calls.push_back(line);
    }
    void finish(uint64_t value) override { calls.push_back("finish " + std::to_string(value)); }
};

// Uses the same %p conversion as add_link, because the text of a printed pointer differs between C
// libraries and can't be written out as a constant.
std::string ptr(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

class BodyExport : public testing::Test {
protected:
    BodyDefinitionRegistry registry;
    BodyDefinitionOwner owner;
    RecordingBuilder builder;
    int context = 0;
    // Byte 0 is 42 and the rest are zero, which is why each expected link line ends in 42.
    const uint8_t data[BodyDefLink::kDataBytes] = {42};
    void SetUp() override { registry.init(); }
    void TearDown() override { registry.release(); }
};

TEST_F(BodyExport, RegistryLinksOnlyForDefinitionsTheOwnerKnows) {
    BodyDefinition* known = registry.definition("known");
    // set_body takes the three floats first and the two integers last, while the builder gets the
    // integers first: 1, 2, 3, 4, 5 comes out as "4 5 1 2 3".
    known->parts.set_body("torso", 1, 2, 3, 4, 5);
    known->parts.set_link("l1", "l2", "l3", data);
    BodyDefinition* unknown = registry.definition("stranger");
    unknown->parts.set_body("arm", 0.5f, 0, 0, -1, 9);
    // This link must not reach the builder: the owner has no record named "stranger", so only the
    // body of that definition is exported.
    unknown->parts.set_link("u1", "u2", "u3", data);
    // The owner gets a record for this one too, but with no bodies or links it adds no calls.
    registry.definition("empty");
    BodyDefinitionRecord record;
    record.link_context = &context;
    owner.add("known", &record);
    BodyDefinitionRecord no_context;
    owner.add("empty", &no_context);
    owner.finish_value = 77;
    BodyDefinitionExport::export_registry(builder, registry, owner);
    // Fewer than two calls would make front(), back() and the iterator range below invalid, so the
    // test stops here.
    ASSERT_GE(builder.calls.size(), 2u);
    EXPECT_EQ(builder.calls.front(), "begin 0");
    EXPECT_EQ(builder.calls.back(), "finish 77");
    // Definitions come in storage order; each one's bodies come before its links.
    std::vector<std::string> middle(builder.calls.begin() + 1, builder.calls.end() - 1);
    // Three calls remain: the torso, its link and the arm.
    ASSERT_EQ(middle.size(), 3u);
    const std::string torso = "body 0 torso 4 5 1 2 3";
    const std::string link = "link 0 l2 " + ptr(&context) + " l1 l3 42";
    const std::string arm = "body 0 arm -1 9 0.5 0 0";
    // The test doesn't fix which definition is stored first. It accepts both orders, but the link
    // must directly follow the torso in either.
    const bool known_first = middle[0] == torso;
    if (known_first) {
        EXPECT_EQ(middle[1], link);
        EXPECT_EQ(middle[2], arm);
    } else {
        EXPECT_EQ(middle[0], arm);
        EXPECT_EQ(middle[1], torso);
        EXPECT_EQ(middle[2], link);
    }
}

TEST_F(BodyExport, EmptyRegistryStillBeginsAndFinishes) {
    // Unlike the fixture's registry, this one is only value-initialised and never goes through
    // init(). The "finish 0" comes from the owner's untouched finish_value.
    BodyDefinitionRegistry never_filled{};
    BodyDefinitionExport::export_registry(builder, never_filled, owner);
    EXPECT_EQ(builder.calls, (std::vector<std::string>{"begin 0", "finish 0"}));
}

TEST_F(BodyExport, RecordExport) {
    BodyDefinitionRecord bare;
    BodyDefinitionExport::export_record(builder, bare);
    // A record export uses mode 1 where the registry export uses 0, and it makes no finish call.
    EXPECT_EQ(builder.calls, (std::vector<std::string>{"begin 1"}));
    BodyDefParts part;
    part.init();
    part.set_body("head", 0, 1, 0, 2, 3);
    part.set_body("head", 0, 9, 0, 2, 3);  // replaced, not added
    part.set_link("a", "b", "c", data);
    BodyDefinitionRecord record{&context, &part};
    // The "begin 1" of the bare record is still in the list and would break the comparison of the
    // whole vector.
    builder.calls.clear();
    BodyDefinitionExport::export_record(builder, record);
    EXPECT_EQ(builder.calls, (std::vector<std::string>{"begin 1", "body 1 head 2 3 0 9 0",
                                                       "link 1 b " + ptr(&context) + " a c 42"}));
    part.release();
}

using BodyExportScript = ScriptFixture;

TEST_F(BodyExportScript, ScriptFunctionsTakeTheEngineObjects) {
    RecordingBuilder builder;
    BodyDefinitionRecord record;
    BodyDefinitionOwner owner;
    LuaBinding::push_object(L, &g_body_builder_class.descriptor, static_cast<BodyBuilder*>(&builder));
    lua_setglobal(L, "builder");
    LuaBinding::push_object(L, &g_body_definition_record_class.descriptor, &record);
    lua_setglobal(L, "record");
    LuaBinding::push_object(L, &g_body_definition_owner_class.descriptor, &owner);
    lua_setglobal(L, "owner");
    run("BodyDefinitionExport.export_record(builder, record)");
    EXPECT_EQ(builder.calls, (std::vector<std::string>{"begin 1"}));
    // Each argument must be of its class: a pointer of another kind no longer passes.
    EXPECT_NE(run_error("BodyDefinitionExport.export_record(5, record)").find("BodyBuilder"), std::string::npos);
    // With both arguments swapped, the error names the class wanted for the first one.
    EXPECT_NE(run_error("BodyDefinitionExport.export_record(record, builder)").find("BodyBuilder"), std::string::npos);
    EXPECT_NE(run_error("BodyDefinitionExport.export_record(builder, owner)").find("BodyDefinitionRecord"),
              std::string::npos);
    EXPECT_NE(run_error("BodyDefinitionExport.export_registry(builder, record)").find("BodyDefinitionOwner"),
              std::string::npos);
    // Scripts can't construct a builder themselves; any error text will do here.
    EXPECT_FALSE(run_error("BodyBuilder()").empty());
}

}  // namespace
