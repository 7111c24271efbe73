/*
 * Checks the graphic header as scripts see it: its defaults, the rule that puts a link in force,
 * the range checks on assignment, and the link of a match record. A link is in force when linked
 * is nonzero and neither ref_a nor ref_b is -1, and published_id gives the document id just in
 * that case, otherwise -1. The tests run Lua snippets on a global header and read the results back
 * through the fixture. The last one goes the other way, changing values from script and looking at
 * the C++ record.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/records/graphic_header.h"
#include "game/records/match_record.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_match_record_class;

class GraphicHeaderScript : public ScriptFixture {};

TEST_F(GraphicHeaderScript, NewHeaderHoldsTheUnlinkedDefaults) {
    run("h = GraphicHeader()");
    EXPECT_EQ(number("h.linked"), 0);
    EXPECT_EQ(number("h.ref_a"), -1);
    EXPECT_EQ(number("h.ref_b"), -1);
    EXPECT_EQ(number("h.document_id"), -1);
    EXPECT_EQ(text("h.b0 .. ',' .. h.b1 .. ',' .. h.b2 .. ',' .. h.b3"), "0,0,5,5");
    EXPECT_EQ(text("table.concat(h.tail, ',')"), "255,255,255");
    EXPECT_FALSE(truth("h.in_force"));
    EXPECT_EQ(number("h.published_id"), -1);
}

TEST_F(GraphicHeaderScript, LinkInForceOnlyWithBothReferences) {
    struct Case {
        const char* edit;
        bool in_force;
        int published;
    };
    // The first row meets every condition, and each of the next three breaks a single one while
    // keeping document 77, so a published id of 77 there would show that the condition was
    // ignored.
    const Case cases[] = {
        {"h.linked = 1 h.ref_a = 3 h.ref_b = 4 h.document_id = 77", true, 77},
        {"h.linked = 0 h.ref_a = 3 h.ref_b = 4 h.document_id = 77", false, -1},
        {"h.linked = 2 h.ref_a = -1 h.ref_b = 4 h.document_id = 77", false, -1},
        {"h.linked = 2 h.ref_a = 3 h.ref_b = -1 h.document_id = 77", false, -1},
        // In force with no document: the id is -1 all the same.
        {"h.linked = 1 h.ref_a = 0 h.ref_b = 0", true, -1},
    };
    for (const Case& c : cases) {
        // A new header for each row keeps values from leaking between rows; the last row relies on
        // this for its document id of -1.
        run(std::string("h = GraphicHeader() ") + c.edit);
        EXPECT_EQ(truth("h.in_force"), c.in_force) << c.edit;
        EXPECT_EQ(number("h.published_id"), c.published) << c.edit;
    }
    // A value past a member's type is refused and the member keeps its value.
    run("h = GraphicHeader() h.linked = 2");
    EXPECT_NE(run_error("h.linked = 65536").find("linked: integer from 0 to 65535 expected, got 65536"), std::string::npos);
    EXPECT_EQ(number("h.linked"), 2);
    // reset() has to bring back the tail bytes as well as the numbers.
    run("h.tail = {1, 2, 250} h:reset()");
    EXPECT_EQ(text("table.concat(h.tail, ',') .. ':' .. h.linked .. ':' .. h.ref_a"), "255,255,255:0:-1");
    run("h.tail = {1, 2, 250}");
    EXPECT_EQ(text("table.concat(h.tail, ',')"), "1,2,250");
    EXPECT_NE(run_error("h.tail = {1, 2}").find("three byte values"), std::string::npos);
    // 258 is one of three values, yet the whole assignment is refused and not cut down to a byte,
    // which would give 2.
    EXPECT_NE(run_error("h.tail = {1, 2, 258}").find("tail: integer from 0 to 255 expected, got 258"), std::string::npos);
    EXPECT_EQ(text("table.concat(h.tail, ',')"), "1,2,250");
}

TEST_F(GraphicHeaderScript, RecordLinkIsAReadOnlyCopy) {
    auto record = std::make_unique<MatchRecord>();
    record->link.init();
    record->link.linked = 1;
    record->link.ref_a = 10;
    record->link.ref_b = 11;
    record->link.document_id = 4242;
    // Lua tables count from 1, so tail[1] here is tail[2] in the script.
    record->link.tail[1] = 7;
    // The script object refers to this record, which the test goes on owning, so record has to
    // outlive its use by the script.
    LuaBinding::push_object(L, &g_match_record_class.descriptor, record.get());
    lua_setglobal(L, "r");
    EXPECT_EQ(number("r.link.published_id"), 4242);
    EXPECT_EQ(number("r.link.tail[2]"), 7);
    // Reading r.link gives a new header each time, so the edit reaches the copy in l and the
    // record keeps 4242.
    run("local l = r.link l.document_id = 5");
    EXPECT_EQ(record->link.document_id, 4242);
    run_error("r.link = GraphicHeader()");
    EXPECT_EQ(record->link.ref_a, 10);
    EXPECT_TRUE(truth("r.link.in_force"));
}
