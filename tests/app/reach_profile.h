#pragma once
// The profile of the runs that walk the routes of tests/app/reachability_routes.lua: the data files
// the routes load (under DIR/profile/data) and the packed tables a script puts into a blob store
// (under DIR/files, the folder a route script is given). The settings file is the caller's.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/engine_program.h"
#include "tests/app/scene_files.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"
#include "tests/support/choice_blob_writer.h"
#include "tests/support/test_blob_writer.h"
#include "tests/support/test_catalogue_writer.h"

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

// Writes the routes' files under `dir` (its profile folder made here too).
inline void write_reach_files(const std::string& dir) {
    for (const char* folder :
         {"/profile", "/profile/data", "/profile/data/blobs", "/profile/data/clips", "/profile/data/pictures",
          "/profile/data/resources", "/profile/data/models", "/profile/data/setup", "/profile/data/tables",
          "/profile/data/ui", "/profile/data/scripts", "/files"})
        ASSERT_EQ(mkdir((dir + folder).c_str(), 0755), 0) << folder;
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
    write_file(dir + "/profile/data/blobs/reach.blob", std::string(bytes.begin(), bytes.end()));
    // Action definitions: 'block', with one approach clip.
    TestBlobWriter actions;
    TestBlobEntry block{"block"}, lean{"lean"};
    lean.params = {TestBlobParam::name("kind", "Approach")};
    lean.has_params = true;
    block.nested = {lean};
    actions.entries = {block};
    actions.groups = {TestBlobGroup{"strokes", {0}}};
    const std::vector<uint8_t> action_bytes = actions.build();
    write_file(dir + "/profile/data/blobs/actions.blob", std::string(action_bytes.begin(), action_bytes.end()));
    // A record catalogue of one group with one record and its string list, and a text map of one name.
    TestCatalogWriter catalogue;
    catalogue.groups = {TestCatalogGroup{"strokes", {TestCatalogRecord{{}, "drive", 0, {}, "A drive"}}, {"cover"}}};
    const std::vector<uint8_t> catalogue_bytes = catalogue.build();
    write_file(dir + "/profile/data/blobs/reach.catalogue", std::string(catalogue_bytes.begin(), catalogue_bytes.end()));
    const std::vector<uint8_t> text_map = build_test_text_map({{"drive", "A drive"}});
    write_file(dir + "/profile/data/blobs/reach.textmap", std::string(text_map.begin(), text_map.end()));
    // A 2 x 2 picture (binary pixmap), which the image loader reads and a texture is made of.
    const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    write_file(dir + "/profile/data/pictures/board.ppm",
               "P6\n2 2\n255\n" + std::string(reinterpret_cast<const char*>(pixels), sizeof pixels));
    // A clip bank of one clip, which the animation service opens.
    write_file(dir + "/profile/data/clips/arm.bank", arm_clip_bank());
    // Model files: the skinned triangle a placed prop shows (its arm joint is the model's first
    // numbered "arm" marker) and the setup scene's main body.
    write_file(dir + "/profile/data/models/skinned.mdl", skinned_triangle_model("arm_0"));
    write_file(dir + "/profile/data/setup/main_body", triangle_model());
    // An effect of one sprite, which the effect host loads by name.
    const std::vector<uint8_t> effect = effect_test::write_effect_file(
        effect_test::plain_file({effect_test::plain_node(kEffectNodeSprite, 100)}));
    write_file(dir + "/profile/data/resources/spark.effect", std::string(effect.begin(), effect.end()));
    // The same sprite as the dust that the shipped character attachment definition plays.
    write_file(dir + "/profile/data/resources/dust.effect", std::string(effect.begin(), effect.end()));
    // Packed tables a script puts into a blob store: choices, values, named rows, nine slots.
    choice_blob::ChoiceEntry entry;
    entry.name = "drive";
    write_file(dir + "/files/choices.bin", choice_blob::choice_table({entry}, {}));
    write_file(dir + "/files/values.bin", choice_blob::value_table({{"drive", {1.0f}}}));
    write_file(dir + "/files/rows.bin", choice_blob::row_table({{"drive", {1.0f, 2.0f}}}));
    write_file(dir + "/files/slots.bin", choice_blob::nine_slot_table({"left"}));
    // The source of a tracking record posed on the clip bank's clip.
    write_file(dir + "/files/tracking.bin", step_tracking_source("raise", "reach"));
    // The data's tag table of sequence records: one record, "reach", of four name pairs and
    // no tags (the leading byte, the count, then the record).
    TableBytes tags;
    tags.put<uint8_t>(0).put<uint32_t>(1).name("reach").put<int32_t>(4);
    for (const char* pair : {"a", "b", "c", "d"}) tags.name(pair).name("slip");
    tags.put<uint32_t>(0).put<uint32_t>(0).put<uint8_t>(0);
    write_file(dir + "/profile/data/tables/tag_table_c.bin", tags.b);
    // The data's listing table: one record (id 1, category 0, its two texts, kind 0, second
    // category 0, number 1) and the parameters of one kind.
    TableBytes listing;
    listing.put<uint8_t>(0).put<int32_t>(1).put<uint8_t>(1).put<uint8_t>(0).fixed("drive", 24).fixed("cover", 24);
    listing.put<uint8_t>(0).put<uint8_t>(0).put<uint8_t>(1);
    listing.put<int32_t>(1).put<uint16_t>(2).put<uint32_t>(3).put<uint16_t>(4).put<uint16_t>(5);
    write_file(dir + "/profile/data/tables/listing.bin", listing.b);
    // The data's region file: one group, "field", of one region, "slip", a rectangle with an
    // outline of one point.
    TableBytes regions;
    regions.put<uint8_t>(0).put<uint8_t>(1).short_name("field").put<uint8_t>(1).short_name("slip");
    regions.put(10.0f).put(20.0f).put(1.0f).put(2.0f).put<uint16_t>(1).put(3.0f).put(4.0f);
    write_file(dir + "/profile/data/ui/regions.bin", regions.b);
    // The struct kinds: the shipped ones after a first kind, the kind of a fresh struct item's
    // content, whose computed caption hands the value it is given to the walk in its error.
    const std::string shipped = read_file(std::string(kEngineDataDir) + "/scripts/struct_kinds.lua");
    ASSERT_FALSE(shipped.empty());
    write_file(dir + "/profile/data/scripts/struct_kinds.lua",
               "local config = (function()\n" + shipped + "\nend)()\n" +
                   "table.insert(config.kinds, 1, {ReachItem = {caption = function(value)\n"
                   "  error({value})\nend}})\nreturn config\n");
}
