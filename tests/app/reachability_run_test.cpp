// Every bound class within a script's reach: the engine runs the walk (reachability_walk.lua) over
// the table of routes (reachability_routes.lua), one row per global class, and reports each row.
// A route that yields nothing, a class that has no row and a row for a class the engine does not
// register all fail; a class no engine object hands out yet must be listed in the README, and the
// walk tries its obvious routes (its constructor, an element of a script-made component table, the
// engine table, what reached objects' properties and argument-free methods give): one that yields
// it fails the row.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/testing/http_server.h"
#include "tests/app/engine_processes.h"
#include "tests/app/engine_program.h"
#include "tests/app/scene_files.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"
#include "tests/support/choice_blob_writer.h"
#include "tests/support/test_catalogue_writer.h"
#include "tests/support/test_blob_writer.h"

namespace {

std::string source_file(const char* relative) { return std::string(kEngineDataDir) + "/../" + relative; }

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// Little-endian bytes of the data tables' formats, front to back.
struct TableBytes {
    std::string b;
    template <typename T>
    TableBytes& put(T v) {
        b.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    // A 32-bit length and the characters.
    TableBytes& name(const std::string& text) {
        put(static_cast<uint32_t>(text.size()));
        b += text;
        return *this;
    }
    // An 8-bit length and the characters.
    TableBytes& short_name(const std::string& text) {
        put(static_cast<uint8_t>(text.size()));
        b += text;
        return *this;
    }
    // A zero-padded fixed text field.
    TableBytes& fixed(const std::string& text, size_t size) {
        b += text.substr(0, size);
        b.append(size - std::min(size, text.size()), '\0');
        return *this;
    }
};

// The source of one tracking record, "reach", of one sample of the clip bank's clip "raise": the
// item index (one item), the item (one sub-item), the sub-item (its name, five empty name lists,
// one sample entry) and the sample entry (its clip name, no children), every offset from the
// blob's start.
std::string reach_tracking_source() {
    BlobBytes f;
    f.add(8);
    f.word(0, 1);
    const size_t item = f.add(8);
    f.word(4, static_cast<int32_t>(item));
    f.word(item, 1);
    const size_t sub = f.add(7 * 4 + 4);
    f.word(item + 4, static_cast<int32_t>(sub));
    const size_t sample = f.add(8);
    f.word(sub + 24, 1);
    f.word(sub + 28, static_cast<int32_t>(sample));
    f.word(sub, static_cast<int32_t>(f.text("reach")));
    f.word(sample, static_cast<int32_t>(f.text("raise")));
    return f.b;
}

// The profile the engine runs on: settings and data files that routes load what they reach from.
class ReachabilityRun : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        for (const char* folder :
             {"/profile", "/profile/data", "/profile/data/blobs", "/profile/data/clips", "/profile/data/pictures",
              "/profile/data/resources", "/profile/data/models", "/profile/data/setup", "/profile/data/tables",
              "/profile/data/ui", "/files"})
            ASSERT_EQ(mkdir((dir_ + folder).c_str(), 0755), 0) << folder;
        // The web service answers every request with one reply that holds ranked rows and
        // sign-in summary entries.
        ASSERT_TRUE(web_.ok());
        host::testing::HttpScriptedReply reply;
        reply.headers = {"Content-Type: application/json"};
        reply.body = R"({"rows": [{"user_name": "ann", "user_id": "5", "rank": 3, "value_1": 7}],)"
                     R"( "items": [{"id": 1, "platform": "p", "text_a": "a", "text_b": "b"}], "display_name": "Amy"})";
        web_.set_default_reply(reply);
        // A host engine whose session the walk's search finds: it hosts through its matchmaker.
        const uint16_t host_port = free_port(SOCK_DGRAM), walk_port = free_port(SOCK_DGRAM);
        ASSERT_EQ(mkdir((dir_ + "/host").c_str(), 0755), 0);
        write_file(dir_ + "/host/settings.cfg",
                   "online.port = " + std::to_string(host_port) + "\nonline.player_name = Amy\n");
        write_file(dir_ + "/host.lua", R"(
local settings = SessionSettings()
settings.max_members = 2
engine.online.session:matchmaker():start_host(settings)
print("host: matchmaking started")
io.stdout:flush()
)");
        host_ = spawn(dir_, "host", {"--frames", "100000", "--profile", dir_ + "/host", dir_ + "/host.lua"});
        ASSERT_TRUE(wait_for_text(host_, "host: matchmaking started")) << host_.output() << read_file(host_.err);
        // The link settings give the online session its network simulator.
        write_file(dir_ + "/profile/settings.cfg",
                   "online.link_latency = 0.05\nonline.web_url = " + web_.url("/api/") + "\nonline.port = " +
                       std::to_string(walk_port) + "\nonline.join_address = 127.0.0.1:" + std::to_string(host_port) +
                       "\n");
        // A named data blob: one group with one entry that has parameters, a name list and an
        // extra record.
        TestBlobWriter blob;
        TestBlobEntry drive{"drive"};
        drive.params = {TestBlobParam::integer("runs", 4)};
        drive.name_lists = {{"cover", "straight"}};
        drive.has_extra = true;
        blob.entries = {drive};
        blob.groups = {TestBlobGroup{"strokes", {0}}};
        const std::vector<uint8_t> bytes = blob.build();
        write_file(dir_ + "/profile/data/blobs/reach.blob", std::string(bytes.begin(), bytes.end()));
        // Action definitions: 'block', with one approach clip.
        TestBlobWriter actions;
        TestBlobEntry block{"block"}, lean{"lean"};
        lean.params = {TestBlobParam::name("kind", "Approach")};
        lean.has_params = true;
        block.nested = {lean};
        actions.entries = {block};
        actions.groups = {TestBlobGroup{"strokes", {0}}};
        const std::vector<uint8_t> action_bytes = actions.build();
        write_file(dir_ + "/profile/data/blobs/actions.blob", std::string(action_bytes.begin(), action_bytes.end()));
        // A record catalogue of one group with one record and its string list, and a text map of one name.
        TestCatalogWriter catalogue;
        catalogue.groups = {TestCatalogGroup{"strokes", {TestCatalogRecord{{}, "drive", 0, {}, "A drive"}}, {"cover"}}};
        const std::vector<uint8_t> catalogue_bytes = catalogue.build();
        write_file(dir_ + "/profile/data/blobs/reach.catalogue", std::string(catalogue_bytes.begin(), catalogue_bytes.end()));
        const std::vector<uint8_t> text_map = build_test_text_map({{"drive", "A drive"}});
        write_file(dir_ + "/profile/data/blobs/reach.textmap", std::string(text_map.begin(), text_map.end()));
        // A 2 x 2 picture (binary pixmap), which the image loader reads and a texture is made of.
        const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        write_file(dir_ + "/profile/data/pictures/board.ppm",
                   "P6\n2 2\n255\n" + std::string(reinterpret_cast<const char*>(pixels), sizeof pixels));
        // A clip bank of one clip, which the animation service opens.
        write_file(dir_ + "/profile/data/clips/arm.bank", arm_clip_bank());
        // Model files: the skinned triangle a placed prop shows (its arm joint is the model's first
        // numbered "arm" marker) and the setup scene's main body.
        write_file(dir_ + "/profile/data/models/skinned.mdl", skinned_triangle_model("arm_0"));
        write_file(dir_ + "/profile/data/setup/main_body", triangle_model());
        // An effect of one sprite, which the effect host loads by name.
        const std::vector<uint8_t> effect = effect_test::write_effect_file(
            effect_test::plain_file({effect_test::plain_node(kEffectNodeSprite, 100)}));
        write_file(dir_ + "/profile/data/resources/spark.effect", std::string(effect.begin(), effect.end()));
        // The same sprite as the dust that the shipped character attachment definition plays.
        write_file(dir_ + "/profile/data/resources/dust.effect", std::string(effect.begin(), effect.end()));
        // Packed tables a script puts into a blob store: choices, values, named rows, nine slots.
        choice_blob::ChoiceEntry entry;
        entry.name = "drive";
        write_file(dir_ + "/files/choices.bin", choice_blob::choice_table({entry}, {}));
        write_file(dir_ + "/files/values.bin", choice_blob::value_table({{"drive", {1.0f}}}));
        write_file(dir_ + "/files/rows.bin", choice_blob::row_table({{"drive", {1.0f, 2.0f}}}));
        write_file(dir_ + "/files/slots.bin", choice_blob::nine_slot_table({"left"}));
        // The source of a tracking record posed on the clip bank's clip.
        write_file(dir_ + "/files/tracking.bin", reach_tracking_source());
        // The data's tag table of sequence records: one record, "reach", of four name pairs and
        // no tags (the leading byte, the count, then the record).
        TableBytes tags;
        tags.put<uint8_t>(0).put<uint32_t>(1).name("reach").put<int32_t>(4);
        for (const char* pair : {"a", "b", "c", "d"}) tags.name(pair).name("slip");
        tags.put<uint32_t>(0).put<uint32_t>(0).put<uint8_t>(0);
        write_file(dir_ + "/profile/data/tables/tag_table_c.bin", tags.b);
        // The data's listing table: one record (id 1, category 0, its two texts, kind 0, second
        // category 0, number 1) and the parameters of one kind.
        TableBytes listing;
        listing.put<uint8_t>(0).put<int32_t>(1).put<uint8_t>(1).put<uint8_t>(0).fixed("drive", 24).fixed("cover", 24);
        listing.put<uint8_t>(0).put<uint8_t>(0).put<uint8_t>(1);
        listing.put<int32_t>(1).put<uint16_t>(2).put<uint32_t>(3).put<uint16_t>(4).put<uint16_t>(5);
        write_file(dir_ + "/profile/data/tables/listing.bin", listing.b);
        // The data's region file: one group, "field", of one region, "slip", a rectangle with an
        // outline of one point.
        TableBytes regions;
        regions.put<uint8_t>(0).put<uint8_t>(1).short_name("field").put<uint8_t>(1).short_name("slip");
        regions.put(10.0f).put(20.0f).put(1.0f).put(2.0f).put<uint16_t>(1).put(3.0f).put(4.0f);
        write_file(dir_ + "/profile/data/ui/regions.bin", regions.b);
        // The struct kinds: the shipped ones after a first kind, the kind of a fresh struct item's
        // content, whose computed caption hands the value it is given to the walk in its error.
        ASSERT_EQ(mkdir((dir_ + "/profile/data/scripts").c_str(), 0755), 0);
        const std::string shipped = read_file(std::string(kEngineDataDir) + "/scripts/struct_kinds.lua");
        ASSERT_FALSE(shipped.empty());
        write_file(dir_ + "/profile/data/scripts/struct_kinds.lua",
                   "local config = (function()\n" + shipped + "\nend)()\n" +
                       "table.insert(config.kinds, 1, {ReachItem = {caption = function(value)\n"
                       "  error({value})\nend}})\nreturn config\n");
    }

    // The host ends before its folder goes.
    void TearDown() override {
        host_.end();
        EngineProgram::TearDown();
    }

    host::testing::LoopbackHttpServer web_;
    EngineProcess host_;
};

TEST_F(ReachabilityRun, EveryGlobalClassHasARouteThatYieldsAnInstance) {
    const EngineRun r = run({"--frames", "1200", "--profile", dir_ + "/profile", source_file("tests/app/reachability_walk.lua"),
                             source_file("tests/app/reachability_routes.lua"), dir_ + "/files"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* problem :
         {"failed ", "no row ", "no class ", "second row ", "not constructible ", "not an enumeration ", "supplied "})
        for (const std::string& line : lines_starting(r.out, problem)) ADD_FAILURE() << problem << line;
    // The walk reached every row it was given, and the engine registers more than a thousand classes.
    const std::vector<std::string> reached = lines_starting(r.out, "reached ");
    EXPECT_GT(reached.size(), 1000u);

    // The rows of the peer-platform transport, walked by an engine whose session runs over it.
    ASSERT_EQ(mkdir((dir_ + "/peer").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/peer/meeting").c_str(), 0755), 0);
    write_file(dir_ + "/peer/settings.cfg", "online.transport = peer_platform\nonline.peer_folder = " + dir_ +
                                                "/peer/meeting\nonline.player_name = Amy\n");
    const EngineRun peer = run({"--frames", "600", "--profile", dir_ + "/peer", source_file("tests/app/reachability_walk.lua"),
                                source_file("tests/app/reachability_routes.lua"), dir_ + "/files", "peer_platform"});
    ASSERT_EQ(peer.status, 0) << peer.out << peer.err;
    for (const char* problem : {"failed ", "no class ", "second row "})
        for (const std::string& line : lines_starting(peer.out, problem)) ADD_FAILURE() << "peer run: " << problem << line;
    EXPECT_EQ(lines_starting(peer.out, "reached "), std::vector<std::string>{"ServiceBuffer2048"}) << peer.out;

    // A class nothing hands out yet is named in the README's list of what is not built.
    const std::string readme = read_file(source_file("README.md"));
    const size_t not_built = readme.find("## Not built yet");
    ASSERT_NE(not_built, std::string::npos);
    const std::string listed = readme.substr(not_built);
    for (const std::string& name : lines_starting(r.out, "unsupplied "))
        EXPECT_NE(listed.find("`" + name + "`"), std::string::npos) << name << " is not listed under \"Not built yet\"";
}

}  // namespace
