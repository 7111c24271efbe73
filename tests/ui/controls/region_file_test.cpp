// The region file request over the memory file read service, with region files a small writer
// makes; scripts read the parsed groups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/script_fixture.h"
#include "ui/controls/region_file.h"

namespace {

// Writes region files byte by byte (little-endian).
struct RegionWriter {
    // The leading byte is there from the start, so the first u8 a test writes is the group count
    // at offset 1.
    std::vector<uint8_t> bytes{0x5A};
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    // The bits go out lowest byte first whatever the host's byte order: 1.0f, which is 0x3F800000,
    // becomes 00 00 80 3F.
    void f32(float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(b >> (8 * i)));
    }
    // One length byte precedes the characters and no terminator follows, so a name must stay
    // within 255 bytes.
    void name(const std::string& s) {
        u8(static_cast<uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // Height comes before width and both before the position. The parser depends on this order,
    // and the distinct numbers given to the first region below would expose a swap.
    void region(const std::string& n, float h, float w, float x, float y, std::vector<RegionPoint> points = {}) {
        name(n);
        f32(h);
        f32(w);
        f32(x);
        f32(y);
        u16(static_cast<uint16_t>(points.size()));
        for (const RegionPoint& p : points) {
            f32(p.x);
            f32(p.y);
        }
    }
};

TEST(ByteStreamTest, ShortTransfersMoveWhatFitsAndStop) {
    uint8_t data[3] = {1, 2, 3};
    ByteStream s(data, 3, false);
    uint16_t a = 0;
    EXPECT_TRUE(s.transfer_u16(&a));
    EXPECT_EQ(a, 0x0201);
    // Starting from all ones shows which half was written: the remaining byte, 3, replaces the low
    // half and the high half stays 0xFF.
    uint16_t b = 0xFFFF;
    EXPECT_FALSE(s.transfer_u16(&b));
    EXPECT_EQ(b, 0xFF03);  // the one byte left moved
    EXPECT_EQ(s.position(), 3u);
    // At the end of the data nothing moves, so the old value survives.
    uint8_t c = 9;
    EXPECT_FALSE(s.transfer_u8(&c));
    EXPECT_EQ(c, 9);
    // The length byte promises four characters but only two follow. The result still has four, the
    // rest zero, which is why the expected string is given an explicit length.
    uint8_t name_bytes[] = {4, 'a', 'b'};
    ByteStream n(name_bytes, 3, false);
    EXPECT_EQ(n.read_short_string(), std::string("ab\0\0", 4));
    EXPECT_EQ(n.read_short_string(), "");
}

class RegionFileTest : public ScriptFixture {
protected:
    // Stores the bytes under the path that the request reads; a test sends the request afterwards.
    void serve(const std::vector<uint8_t>& bytes) { service.add_file(kRegionFilePath, bytes); }
    RegionFileRequest request;
    MemoryFileReadService service;
};

TEST_F(RegionFileTest, ParsesGroupsAndRegions) {
    RegionWriter w;
    // The file is a group count, then for each group its name, its region count and its regions.
    w.u8(2);
    w.name("menu");
    w.u8(2);
    w.region("play", 40, 200, 10, 20, {{1, 2}, {3, 4}, {5, 6}});
    w.region("quit", 41, 201, 11, 21);
    w.name("hud");
    w.u8(1);
    w.region("score", 1, 2, 3, 4, {{-1.5f, 2.5f}});
    serve(w.bytes);
    // With one poll to wait, the first parse_response finds the read still running and must change
    // nothing; the second parses it.
    service.set_polls_until_done(1);
    request.send(&service);
    request.parse_response();  // still running
    EXPECT_TRUE(request.pending());
    EXPECT_TRUE(request.groups->entries.empty());
    request.parse_response();
    EXPECT_FALSE(request.pending());
    // Finishing the request also closes its read with the service.
    EXPECT_EQ(service.open_reads(), 0u);
    ASSERT_EQ(request.groups->entries.size(), 2u);
    auto play = request.groups->find("menu")->entries->find("play");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->height, 40.0f);
    EXPECT_EQ(play->width, 200.0f);
    EXPECT_EQ(play->x, 10.0f);
    EXPECT_EQ(play->y, 20.0f);
    ASSERT_EQ(play->points.size(), 3u);
    EXPECT_EQ(play->points[2].y, 6.0f);
    EXPECT_TRUE(request.groups->find("menu")->entries->find("quit")->points.empty());
}

TEST_F(RegionFileTest, ShortAndEmptyResponses) {
    // The three cases are no bytes at all, a leading byte without a group count, and a group count
    // of zero. Each must end the request and leave no groups.
    for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{7}, std::vector<uint8_t>{7, 0}}) {
        service.add_file(kRegionFilePath, bytes);
        request.send(&service);
        request.parse_response();
        EXPECT_FALSE(request.pending());
        EXPECT_TRUE(request.groups->entries.empty()) << bytes.size();
    }
    // A response cut inside the second region keeps the whole first one only.
    RegionWriter w;
    // Three groups are announced but only one is written. The group count below checks that the
    // missing two do not turn up as entries with an empty name.
    w.u8(3);
    w.name("g");
    w.u8(2);
    w.region("a", 1, 1, 1, 1, {{1, 1}});
    w.region("b", 2, 2, 2, 2, {{2, 2}, {3, 3}});
    // Three bytes fewer cuts into the y of the second region's last point, so that region is
    // dropped although its name and size were complete.
    w.bytes.resize(w.bytes.size() - 3);
    serve(w.bytes);
    request.send(&service);
    request.parse_response();
    ASSERT_EQ(request.groups->entries.size(), 1u);
    EXPECT_EQ(request.groups->find("g")->entries->entries.size(), 1u);
    EXPECT_EQ(request.groups->entries.count(""), 0u);
    // A failed read is finished too.
    service.fail(kRegionFilePath);
    request.send(&service);
    request.parse_response();
    EXPECT_FALSE(request.pending());
    // The group left here comes from the previous response; a failed read does not clear it.
    EXPECT_EQ(request.groups->entries.size(), 1u);
}

TEST_F(RegionFileTest, RepeatedGroupsReplaceTheirRegionsAndASecondSendDropsTheFirst) {
    RegionWriter w;
    w.u8(2);
    w.name("g");
    w.u8(1);
    w.region("old", 1, 1, 1, 1);
    w.name("g");
    w.u8(1);
    w.region("new", 2, 2, 2, 2);
    serve(w.bytes);
    service.set_polls_until_done(5);
    request.send(&service);
    // The second send comes while the first read is still open. One open read afterwards means the
    // first was closed and not leaked.
    request.send(&service);
    EXPECT_EQ(service.open_reads(), 1u);
    // With five polls to wait, five calls find the read running and the sixth parses it.
    for (int i = 0; i < 6; ++i) request.parse_response();
    EXPECT_EQ(service.open_reads(), 0u);
    auto g = request.groups->find("g");
    ASSERT_NE(g, nullptr);
    // The second group of the same name replaces the first; their regions are not merged.
    EXPECT_EQ(g->entries->find("old"), nullptr);
    EXPECT_NE(g->entries->find("new"), nullptr);
}

TEST_F(RegionFileTest, ScriptsReadTheRegionsAndHeldValuesOutliveChanges) {
    RegionWriter w;
    w.u8(1);
    w.name("menu");
    w.u8(2);
    w.region("play", 40, 200, 10, 20, {{1, 2}, {3, 4}});
    w.region("quit", 5, 6, 7, 8);
    serve(w.bytes);
    run("req = RegionFileRequest()");
    lua_getglobal(L, "req");
    auto* r = static_cast<RegionFileRequest*>(
        LuaBinding::to_native(L, &g_region_file_request_class.descriptor, -1, nullptr));
    // The pointer stays usable after the pop because the global req still holds the object.
    lua_pop(L, 1);
    ASSERT_NE(r, nullptr);
    r->send(&service);
    r->parse_response();
    EXPECT_EQ(number("req.groups.count"), 1);
    run("play = req:get('menu'):get('play')");
    EXPECT_EQ(number("play.width + play.height + play.x + play.y"), 270);
    EXPECT_EQ(number("play.points.count"), 2);
    EXPECT_EQ(number("play.points.to_table[2].y"), 4);
    EXPECT_TRUE(truth("req:get('nope') == nil and req.groups:get('nope') == nil"));
    // For a missing name find returns no value at all, while get returns one nil; counting the
    // results tells the two apart.
    EXPECT_EQ(number("select('#', req.groups:find('nope'))"), 0);
    EXPECT_EQ(number("select('#', req.groups:find('menu'))"), 1);
    // The joined text also fixes the order in which pairs visits the regions.
    run("names = {} for n, region in req:get('menu').entries:pairs() do names[#names + 1] = n .. region.x end");
    EXPECT_EQ(text("table.concat(names, ',')"), "play10,quit7");
    EXPECT_EQ(number("(function() local n = 0 for _ in RegionEntryMap():pairs() do n = n + 1 end return n end)()"), 0);
    run("t = req.groups.to_table");
    EXPECT_TRUE(truth("t.menu ~= nil"));
    // A script-made map takes copies of regions.
    run("m = RegionEntryMap() ok = m:set('copy', play) refused = m:set('', play)");
    // An empty name is refused with a false result and adds nothing, so the count stays 1.
    EXPECT_TRUE(truth("ok and not refused and m.count == 1 and m:get('copy').width == 200"));
    // Clearing or reparsing leaves the held region as it was.
    run("req.groups:clear()");
    EXPECT_TRUE(truth("req.groups.count == 0 and play.width == 200 and m:get('copy').x == 10"));
    EXPECT_NE(run_error("req:get({})").find("string"), std::string::npos);
    // Dropping the request and the table and then collecting leaves play to keep its own points
    // alive.
    run("req = nil t = nil");
    collect();
    EXPECT_TRUE(truth("play.points:get(1).x == 1"));
    EXPECT_NE(run_error("play.points:get(3)").find("outside"), std::string::npos);
}

}  // namespace
