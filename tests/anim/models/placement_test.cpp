/*
 * Builds instance blobs, feeds them to native model sets and checks what comes out. A blob's
 * layout gives its count and first record; a rebuild turns the records into instances, packed
 * values, job shares and entries in the cells of each matching part. Sets are made with a fixed
 * seed, so random draws can be repeated or compared between two sets. Later tests cover how a
 * description becomes parts, texture batches, detail levels and array plans, and how growth and
 * level limits behave.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/models/instance_blob.h"
#include "anim/models/model_set.h"
#include "game/state/jobs/job_record.h"
#include "geometry/random.h"
#include "model_test_support.h"

namespace {

// Writes the low byte first: 0x11223305 is stored as 05 33 22 11. The buffer must already hold the
// four bytes, because nothing is grown here.
void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
void putf(std::vector<unsigned char>& b, size_t at, float f) {
    uint32_t v;
    // Copies the bit pattern; a cast would convert the number instead.
    std::memcpy(&v, &f, 4);
    put32(b, at, v);
}

std::unique_ptr<InstancedModelSet> make_set(MemoryModelResources& r, int32_t seed, bool variants = false,
                                            ModelSetDesc desc = standard_desc()) {
    // The set keeps using `r`, so the resources must be declared before the set and outlive it. It
    // starts without instances until a test supplies a blob.
    InstancedModelSetConfig c;
    c.resources = &r;
    c.random_seed = seed;
    c.variants_enabled = variants;
    c.no_instance_file = true;
    return std::make_unique<InstancedModelSet>(c, desc);
}

// Cell contents of every part in a comparable form.
std::vector<std::tuple<int, int, int, int, int32_t, uint32_t, float>> cell_dump(const InstancedModelSet& s) {
    // Instances are recorded by record index, not by address, so dumps of two different sets can
    // be compared. The 48 cells are 3 rings of 16 sectors.
    std::vector<std::tuple<int, int, int, int, int32_t, uint32_t, float>> out;
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 6; ++k)
            for (size_t p = 0; p < s.part_lists[g][k].parts.size(); ++p)
                for (int c = 0; c < 48; ++c)
                    for (const ModelCellEntry& e : s.part_lists[g][k].parts[p]->cells[c].entries) {
                        // The four variant bytes are compared together as one word.
                        uint32_t v;
                        std::memcpy(&v, e.variant, 4);
                        out.emplace_back(g, k, static_cast<int>(p), c, e.instance->record_index, v, e.phase);
                    }
    return out;
}

}  // namespace

TEST(InstanceBlob, RecordFieldsAtTheirOffsets) {
    // A 4-byte count followed by one 60-byte record; field offsets below are relative to the
    // record's start at 4.
    std::vector<unsigned char> b(4 + 60, 0);
    put32(b, 0, 1);
    putf(b, 4 + 0, 1.5f);
    putf(b, 4 + 8, -3.0f);
    putf(b, 4 + 16, 0.25f);  // second angle
    // Six bytes include the terminator, which ends the text inside its 8-byte field.
    std::memcpy(&b[4 + 24], "alpha", 6);
    std::memcpy(&b[4 + 32], "blue", 5);
    // The low byte 0x05 is binary 101: bit 0 selects the alternate clips, and the bits above it
    // give slot 5 >> 1 = 2.
    put32(b, 4 + 48, 0x11223305u);  // red 0x11, green 0x22, blue 0x33, slot 2, alternate clips
    putf(b, 4 + 52, 0.75f);
    const InstanceBlobLayout layout = instance_blob_layout(b.data(), static_cast<int64_t>(b.size()));
    ASSERT_EQ(layout.count, 1);
    const InstanceRecord r = read_instance_record(b.data(), static_cast<int64_t>(b.size()), layout, 0);
    EXPECT_EQ(r.position[0], 1.5f);
    EXPECT_EQ(r.position[2], -3.0f);
    EXPECT_EQ(r.angles[1], 0.25f);
    EXPECT_STREQ(r.first_text, "alpha");
    EXPECT_STREQ(r.second_text, "blue");
    EXPECT_EQ(r.part_value, 0.75f);

    MemoryModelResources res;
    add_standard_models(res);
    auto set = make_set(res, 7);
    ASSERT_TRUE(set->rebuild(b.data(), static_cast<int64_t>(b.size()), true));
    // The record's colour goes into the table row of its own slot, scaled from 0-255 to 0-1: 0x11
    // is 17, or about 0.067.
    EXPECT_FLOAT_EQ(set->colour_table[2][0], 0x11 / 255.0f);
    EXPECT_FLOAT_EQ(set->colour_table[2][1], 0x22 / 255.0f);
    EXPECT_FLOAT_EQ(set->colour_table[2][2], 0x33 / 255.0f);
    EXPECT_TRUE(set->colour_table_dirty);
    EXPECT_EQ(set->instances[0].alt_clips, 1);
}

TEST(InstanceBlob, ShortAndMalformedInput) {
    // Two records promised, one and 50 bytes present: the second's flags and part value read 0.
    std::vector<InstanceRecord> recs = {make_instance_record(1, 2, 3, "a", "b", 0xFFFFFFFFu, 2.0f),
                                        make_instance_record(4, 5, 6, "c", "d", 0xFFFFFFFFu, 2.0f)};
    std::vector<unsigned char> blob = write_instance_blob(recs);
    // The second record keeps bytes 0 to 49. Its flags span 48 to 51, so two of their bytes are
    // present and both are 0xFF; a field cut in half must read as 0, not as a partial value.
    blob.resize(4 + 60 + 50);
    const InstanceBlobLayout layout = instance_blob_layout(blob.data(), static_cast<int64_t>(blob.size()));
    EXPECT_EQ(layout.count, 2);
    const InstanceRecord second = read_instance_record(blob.data(), static_cast<int64_t>(blob.size()), layout, 1);
    EXPECT_EQ(second.position[1], 5.0f);
    EXPECT_EQ(second.flags, 0u);
    EXPECT_EQ(second.part_value, 0.0f);

    std::vector<unsigned char> negative(4, 0xFF);  // count -1
    EXPECT_EQ(instance_blob_layout(negative.data(), 4).count, 0);

    // Own file: the last header's count; a header that does not fit ends the walk with 0.
    std::vector<unsigned char> file = write_instance_file({"first", "second"}, recs);
    const InstanceBlobLayout fl = instance_file_layout(file.data(), static_cast<int64_t>(file.size()));
    EXPECT_EQ(fl.count, 2);
    // The records start after the header count and two headers. With their terminators the names
    // take 6 and 7 bytes, so this is 4 + 18 + 19 = 41.
    EXPECT_EQ(fl.first_record, 4 + (4 + 6 + 4 + 4) + (4 + 7 + 4 + 4));
    EXPECT_EQ(read_instance_record(file.data(), static_cast<int64_t>(file.size()), fl, 1).position[2], 6.0f);
    // Keeps the first header whole and 10 of the second's 19 bytes. The result must be 0, not the
    // count the first header gave.
    std::vector<unsigned char> cut(file.begin(), file.begin() + 4 + 18 + 10);
    EXPECT_EQ(instance_file_layout(cut.data(), static_cast<int64_t>(cut.size())).count, 0);
    std::vector<unsigned char> long_name = file;
    // Offset 4 holds the first name's length. The value sits so close to the 32-bit limit that
    // adding the 8 bytes before the name and the 8 after it reaches 2^31, so a walk with 32-bit
    // sums would wrap past the end check.
    put32(long_name, 4, 0x7FFFFFF0u);
    EXPECT_EQ(instance_file_layout(long_name.data(), static_cast<int64_t>(long_name.size())).count, 0);
}

TEST(InstancePlacement, SameSeedPlacesIdentically) {
    MemoryModelResources res;
    add_standard_models(res);
    std::vector<InstanceRecord> recs;
    // Shifting i left by one keeps bit 0 clear, so no record asks for the alternate clips while
    // the slot bits still vary.
    for (int i = 0; i < 40; ++i)
        recs.push_back(make_instance_record(static_cast<float>(i % 7) * 3 - 9, static_cast<float>(i % 3), static_cast<float>(i % 5) * 2,
                                            i % 2 ? "alpha" : "beta", i % 4 ? "blue" : "red", static_cast<uint32_t>(i) << 1, 0.5f));
    const auto blob = write_instance_blob(recs);
    auto a = make_set(res, 1234, true), b = make_set(res, 1234, true);
    a->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false);
    b->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false);
    const auto da = cell_dump(*a);
    // More entries than the 40 records shows that some instances also received parts besides their
    // base.
    EXPECT_GT(da.size(), 40u);
    EXPECT_EQ(da, cell_dump(*b));
    EXPECT_EQ(a->packed_instance_values, b->packed_instance_values);
    // A second rebuild numbers from 0 again and draws new variation.
    a->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false);
    EXPECT_EQ(a->instances.front().serial, 0);
    EXPECT_EQ(a->instances.back().serial, 39);
    // The random state carries on from the first rebuild instead of returning to the seed, so the
    // same blob now gives different cells.
    EXPECT_NE(cell_dump(*a), da);
}

TEST(InstancePlacement, KindZeroOnlyDrawSequence) {
    MemoryModelResources res;
    add_standard_models(res);
    const int32_t seed = 99;
    auto set = make_set(res, seed);
    const auto blob = write_instance_blob({make_instance_record(10, 0, 0, "alpha", "blue", 0, 0.5f)});
    ASSERT_TRUE(set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), true));
    // From here the test repeats the set's draws on its own copy of the seed. The order is part of
    // the contract: one draw added, dropped or moved in placement changes every value after it.
    int32_t s = seed;
    const bool group1 = lcg31_next_unit(s) > 0.5f;
    lcg31_advance(s);                        // packed value
    const float delay_draw = lcg31_next_unit(s);
    // This draw happens only for group 0. Without the branch the phase below would be taken one
    // step off.
    if (!group1) lcg31_advance(s);           // kind 4 permission
    const float phase = lcg31_next_unit(s);  // the kind 0 cell entry
    // Equal states show that placement made these draws and no others.
    EXPECT_EQ(set->random_state, s);
    EXPECT_EQ(set->instances[0].delay, set->instances[0].delay_remaining);
    EXPECT_GT(set->instances[0].delay, delay_draw * 0.0f);
    // Kind 0 goes to group 0, part "alpha" (0), variant "blue" (1), cell of point (10, 0, 0): 0.
    const ModelPart* alpha = set->part_lists[0][0].parts[0];
    // Point 0 is (10, 0, 0), exactly where the instance stands.
    ASSERT_EQ(alpha->cells[0].entries.size(), 1u);
    const ModelCellEntry& e = alpha->cells[0].entries[0];
    EXPECT_EQ(e.phase, phase);
    EXPECT_EQ(e.variant[0], 1);
    EXPECT_EQ(e.variant[3], 1);
    EXPECT_EQ(alpha->instance_count, 1);
    for (int k = 1; k < 6; ++k)
        for (int g = 0; g < 2; ++g) EXPECT_EQ(set->part_lists[g][k].parts[0]->instance_count, 0);
    // Angles 0 face +z: u = 2047 (0.5 x 4095 truncated), w = 4095.
    EXPECT_EQ(set->packed_instance_values[0] & 0xFFFu, 2047u);
    // The low 12 bits hold u and the next 12 hold w. A component of 0 maps to the middle of the
    // range and 1 to the top.
    EXPECT_EQ((set->packed_instance_values[0] >> 12) & 0xFFFu, 4095u);
}

TEST(InstancePlacement, CellBinningAndTies) {
    MemoryModelResources res;
    add_standard_models(res);
    auto set = make_set(res, 5);
    // Point 17 is ring 1, sector 1: (R cos(pi/8), H, R sin(pi/8)).
    EXPECT_NEAR(set->reference_points[17][0], 10.0f * std::cos(3.14159265f / 8), 1e-4);
    EXPECT_NEAR(set->reference_points[17][1], 2.0f, 1e-6);
    EXPECT_NEAR(set->reference_points[17][2], 10.0f * std::sin(3.14159265f / 8), 1e-4);
    const float* p17 = set->reference_points[17];
    // (10, 1, 0) lies exactly between point 0 (10, 0, 0) and point 16 (10, 2, 0): band 0 wins.
    const auto blob = write_instance_blob({make_instance_record(p17[0], p17[1], p17[2], "alpha", "red", 0, 0),
                                           make_instance_record(10, 1, 0, "alpha", "red", 0, 0)});
    set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), true);
    const ModelPart* alpha = set->part_lists[0][0].parts[0];
    ASSERT_EQ(alpha->cells[17].entries.size(), 1u);
    EXPECT_EQ(alpha->cells[17].entries[0].instance->record_index, 0);
    // Both candidates are exactly 1 away, and the lower index must win. Changing the comparison
    // from "less" to "less or equal" would move the instance to cell 16.
    ASSERT_EQ(alpha->cells[0].entries.size(), 1u);
    EXPECT_EQ(alpha->cells[16].entries.size(), 0u);
    // The cell box holds the position and the raised point above it.
    EXPECT_LE(alpha->cells[0].bounds_min[1], 1.0f);
    EXPECT_GE(alpha->cells[0].bounds_max[1], 1.0f + 1.8f);
}

TEST(InstancePlacement, EmptyBlobAndJobShares) {
    MemoryModelResources res;
    add_standard_models(res);
    auto set = make_set(res, 3);
    const auto empty = write_instance_blob({});
    // Nothing to place makes the rebuild answer false, yet the job array must exist with zero
    // shares, so that a later frame has valid jobs to look at.
    EXPECT_FALSE(set->rebuild(empty.data(), static_cast<int64_t>(empty.size()), false));
    EXPECT_FALSE(set->has_instances);
    ASSERT_NE(set->instance_jobs, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(set->instance_jobs[i].context.argument, 0);
    for (auto& group : set->part_lists)
        for (auto& list : group)
            for (ModelPart* p : list.parts) {
                EXPECT_EQ(p->instance_count, 0);
                for (auto& c : p->cells) EXPECT_TRUE(c.entries.empty());
            }
    std::vector<InstanceRecord> recs(13, make_instance_record(0, 0, 0, "beta", "plain", 0, 0));
    const auto blob = write_instance_blob(recs);
    EXPECT_TRUE(set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false));
    // 13 / 5 gives 2 per job, and the last also takes the remainder: 2 + 3 = 5. The jobs start at
    // 0, 2, 4, 6 and 8, so the last covers instances 8 to 12.
    const int64_t shares[5] = {2, 2, 2, 2, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(set->instance_jobs[i].context.argument, shares[i]);
        // The inputs point into the instance vector itself, so anything that reallocates it must
        // set the jobs up again.
        EXPECT_EQ(set->instance_jobs[i].inputs[0].data, &set->instances[static_cast<size_t>(2 * i)]);
    }
    EXPECT_EQ(set->part_job_count, 14);  // two base parts and five animated parts in each group
}

TEST(InstancePlacement, NamesNotFoundPlaceNothing) {
    MemoryModelResources res;
    add_standard_models(res);
    auto set = make_set(res, 3);
    // Two records name no base part and are dropped. The third names a real part with an unknown
    // variant and is still placed, so a failed variant lookup does not remove an instance.
    const auto blob = write_instance_blob(
        {make_instance_record(0, 0, 0, "(none)", "red", 0, 0), make_instance_record(0, 0, 0, "gamma", "red", 0, 0),
         make_instance_record(0, 0, 0, "alpha", "green", 0, 0)});
    set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), true);
    const ModelPart* alpha = set->part_lists[0][0].parts[0];
    EXPECT_EQ(alpha->instance_count, 1);
    EXPECT_EQ(set->part_lists[0][0].parts[1]->instance_count, 0);
    // An unknown variant is the list length (2).
    for (auto& c : alpha->cells)
        for (auto& e : c.entries) EXPECT_EQ(e.variant[0], 2);
}

TEST(ModelSetup, GroupsBatchesAndTextureIndices) {
    MemoryModelResources res;
    add_standard_models(res);
    ModelSetDesc d = standard_desc();
    d.kinds[0][1].groups = 2;  // beta in group 1 only
    // The same texture for both variants must take one slot, so both variants get index 0.
    d.kinds[0][0].texture_names[1] = {"shared", "shared"};
    auto set = make_set(res, 1, false, d);
    // Alpha alone is in group 0, while group 1 has both parts.
    EXPECT_EQ(set->kind_info[0][0].part_count, 1);
    EXPECT_EQ(set->kind_info[1][0].part_count, 2);
    EXPECT_EQ(set->kind_info[0][0].variant_names.size(), 2u);  // kind 0 names are filed for both groups
    const ModelPart* alpha = set->part_lists[0][0].parts[0];
    EXPECT_EQ(alpha->texture_indices[1], (std::vector<int32_t>{0, 0}));
    // Kind 0 parts share batch 0 (library 0, 256 x 256); kinds 1-5 batch 1.
    ASSERT_EQ(set->batches.size(), 2u);
    // The key packs the library above two 12-bit fields that hold size minus one, so 256 is stored
    // as 255.
    EXPECT_EQ(set->batches[0].key, (0 << 24) | (255 << 12) | 255);
    EXPECT_EQ(set->batches[1].key, (1 << 24) | (255 << 12) | 255);
    // Batches are shared between the groups: beta exists only in group 1 and still uses batch 0.
    EXPECT_EQ(set->part_lists[1][0].parts[1]->batch, 0);
    EXPECT_EQ(set->batches[0].textures[1].size(), 1u);
    // Alpha names the texture four times, twice in each group. The batch keeps one reference and
    // the surplus ones are given back.
    EXPECT_EQ(res.texture_refs[res.texture_ids["shared"]], 1);
    // All references go back here, while the set itself is still alive.
    set->release_gpu();
    EXPECT_EQ(res.live_texture_refs(), 0);
    EXPECT_EQ(res.model_refs, 0);
}

TEST(ModelSetup, TextureSlotOverflowAndMissingModel) {
    MemoryModelResources res;
    ModelSetDesc d;
    ModelEntryDesc e = entry("many", "nowhere");
    // One name more than the 256 slots a batch offers; the model name is deliberately not
    // registered.
    for (int i = 0; i < 257; ++i) e.texture_names[0].push_back("t" + std::to_string(i));
    d.kinds[0] = {e};
    auto set = make_set(res, 1, false, d);
    EXPECT_EQ(set->batches[0].textures[0].size(), 256u);
    EXPECT_EQ(res.live_texture_refs(), 256);  // the second group's part finds them listed and gives its references back
    EXPECT_GE(set->reports.size(), 3u);           // missing model twice, dropped texture
    // The name that found no slot is marked with -1 instead of an index.
    EXPECT_EQ(set->part_lists[0][0].parts[0]->texture_indices[0].back(), -1);
    // A part without a model must pass through job preparation and end up with nothing to draw.
    set->prepare_jobs(nullptr);
    EXPECT_TRUE(set->part_lists[0][0].parts[0]->lods[0].items.empty());
}

TEST(ModelSetupDeathTest, FifthBatchKeyIsFatal) {
    MemoryModelResources res;
    ModelSetDesc d;
    for (int i = 0; i < 5; ++i) {
        ModelEntryDesc e = entry("e" + std::to_string(i), "m");
        // Widths 64, 128, 256, 512 and 1024 give five different batch keys.
        e.texture_width = 64 << i;
        d.kinds[0].push_back(e);
    }
    ModelSetDesc four = d;
    four.kinds[0].pop_back();
    // Four keys must work first, which shows that the fifth is what ends the process. The death
    // check runs in a child process, so this one carries on.
    EXPECT_EQ(make_set(res, 1, false, four)->batches.size(), 4u);
    EXPECT_DEATH(make_set(res, 1, false, d), "fifth texture batch");
}

TEST(ModelLods, LevelsCountedAndCopied) {
    MemoryModelResources res;
    ModelData& m = res.add_model("m");
    // Drops the default sub-mesh so that only the three below count.
    m.sub_meshes.clear();
    m.sub_meshes.push_back(ModelSubMesh{0, {-1, 0, -1, 0}, {1, 1, 1, 0}, {1, 2}, 5, {6, 1, 0, 0}, 1});
    m.sub_meshes.push_back(ModelSubMesh{2, {-9, 0, -9, 0}, {9, 9, 9, 0}, {3, 4}, 6, {3, 1, 0, 0}, 0});
    m.sub_meshes.push_back(ModelSubMesh{0, {-2, 0, 0, 0}, {0, 3, 0, 0}, {5, 6}, 7, {9, 1, 0, 0}, 2});
    ModelPart part;
    // The model is set directly and not acquired, so this part owes no release.
    part.model = &m;
    part.program_id = 42;
    part.build_lod_records(0x8003);
    ASSERT_EQ(part.lods[0].items.size(), 2u);
    EXPECT_EQ(part.lods[0].items[1].sub_mesh_code, 7);
    EXPECT_EQ(part.lods[0].items[0].program_id, 42);
    // Level 0's box is the union of its two sub-meshes: min x is the lower of -1 and -2, max y the
    // higher of 1 and 3.
    EXPECT_EQ(part.lods[0].bounds_min[0], -2.0f);
    EXPECT_EQ(part.lods[0].bounds_max[1], 3.0f);
    // Level 1 has no sub-mesh, so levels 1 to 4 repeat level 0. The box reaching to 9 belongs to
    // the unused sub-mesh and must not leak in: max x stays 1.
    for (int l = 1; l < 5; ++l) {
        ASSERT_EQ(part.lods[l].items.size(), 2u) << l;  // level 2 is past L = 2: never used
        EXPECT_EQ(part.lods[l].items[0].sub_mesh_code, 5);
        EXPECT_EQ(part.lods[l].bounds_max[0], 1.0f);
    }
    // The program binding is filled in for all levels, including the copied ones.
    for (const auto& lod : part.lods) {
        EXPECT_EQ(lod.bindings[0], 0x8003);
        EXPECT_EQ(lod.binding_flags[0], 32);
        EXPECT_EQ(lod.binding_count, 1);
        EXPECT_EQ(lod.instance_count, 0);
    }
}

// Ceilings seen here are 0 for index 0, 25 for 1 and 50 for 2. The plain setter has no such
// ceiling and limits to 100.
TEST(ModelSetScript, LevelsClamp) {
    MemoryModelResources res;
    auto set = make_set(res, 1, false, ModelSetDesc{});
    EXPECT_EQ(set->level, 95);
    set->set_level_capped(80, 1);
    EXPECT_EQ(set->level, 25);
    set->set_level_capped(-5, 3);
    EXPECT_EQ(set->level, 0);
    set->set_level_capped(70, 2);
    EXPECT_EQ(set->level, 50);
    set->set_level_capped(70, 0);
    EXPECT_EQ(set->level, 0);
    set->set_level(150);
    EXPECT_EQ(set->level, 100);
}

TEST(ModelArrays, GrowthAndReserve) {
    DynArray48 a;
    // A step of -1 doubles the capacity whenever the array is full, starting at 1. The fourth
    // insert still fits in 4, so only the fifth reaches 8.
    a.init(-1);
    std::vector<int32_t> caps;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(a.insert_at(a.count), nullptr);
        caps.push_back(a.capacity);
    }
    EXPECT_EQ(caps, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    ASSERT_TRUE(a.reserve(3));
    EXPECT_EQ(a.count, 3);  // a reserve below the count lowers it
    // With a step of 0 the array may not grow. The reserve left no spare room for a fourth
    // element, so the insert returns null and the count stays.
    a.grow_step = 0;
    EXPECT_EQ(a.insert_at(0), nullptr);
    EXPECT_EQ(a.count, 3);
    // Reserving 0 empties the array and drops its capacity too.
    ASSERT_TRUE(a.reserve(0));
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.count, 0);
    a.release();
}

TEST(InstancePlacement, CountsBeyondTheLimitPlaceNothing) {
    MemoryModelResources res;
    add_standard_models(res);
    auto set = make_set(res, 3);
    std::vector<unsigned char> blob = write_instance_blob({make_instance_record(0, 0, 0, "alpha", "red", 0, 0)});
    // The count is stored low byte first, so 0x40 in the last byte means 0x40000000. The rebuild
    // must refuse it and report it, leaving no instances.
    blob[0] = 0x00;
    blob[1] = 0x00;
    blob[2] = 0x00;
    blob[3] = 0x40;  // a count of 2^30
    EXPECT_FALSE(set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false));
    EXPECT_TRUE(set->instances.empty());
    ASSERT_FALSE(set->reports.empty());
    EXPECT_NE(set->reports.back().find("above the limit"), std::string::npos);
    // A count above the records present gives zero-filled instances at the origin.
    blob[3] = 0;
    blob[0] = 3;
    EXPECT_TRUE(set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false));
    // Only the first record has bytes behind it. The count is small enough to accept, so the other
    // two instances exist with zeroed fields.
    ASSERT_EQ(set->instances.size(), 3u);
    EXPECT_EQ(set->instance_positions[4 * 2], 0.0f);
}

TEST(InstancePlacement, AnglesThatAreNotNumbersPackAsZero) {
    MemoryModelResources res;
    add_standard_models(res);
    auto set = make_set(res, 3);
    InstanceRecord r = make_instance_record(0, 0, 0, "alpha", "red", 0, 0);
    // Converting a NaN to an integer is undefined in C++, so such a direction has to be replaced
    // before packing. Both 12-bit fields then hold 0, unlike the 2047 and 4095 of a valid zero
    // angle.
    r.angles[0] = std::nanf("");
    r.angles[1] = INFINITY;
    const auto blob = write_instance_blob({r});
    ASSERT_TRUE(set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false));
    EXPECT_EQ(set->packed_instance_values[0] & 0xFFFFFFu, 0u);
}

TEST(ModelTextures, ArrayPlansFollowQuality) {
    // Gives all textures the same description, so the expected sizes depend on quality alone.
    struct SizedResources : MemoryModelResources {
        void texture_desc(int32_t, int32_t* w, int32_t* h, int32_t* m, int32_t* f) override {
            *w = 512;
            *h = 256;
            *m = 10;
            *f = 38;
        }
    } res;
    const int32_t a = res.acquire_texture("a"), b = res.acquire_texture("b");
    const struct {
        int32_t quality, skip;
    } cases[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {7, 0}};
    for (const auto& c : cases) {
        // The skip is 3 - quality and does not go below 0, so quality 7 behaves like 3.
        EXPECT_EQ(texture_mip_skip(c.quality), c.skip);
        const TextureArrayPlan p = plan_texture_array({a, b}, &res, c.skip);
        EXPECT_EQ(p.flags, 0x10000442u);
        // Skipped mips halve the size: with skip 3 the array is 64 x 32 and keeps 7 of the 10
        // mips.
        EXPECT_EQ(p.width, 512 >> c.skip);
        EXPECT_EQ(p.height, 256 >> c.skip);
        EXPECT_EQ(p.layers, 2);
        EXPECT_EQ(p.mips, 10 - c.skip);
        EXPECT_EQ(p.format, 38);
        ASSERT_EQ(p.copies.size(), static_cast<size_t>(2 * (10 - c.skip)));
        // Layer 1's first copy: source mip `skip` into subresource 1 x (m - skip).
        const auto& first_of_b = p.copies[static_cast<size_t>(10 - c.skip)];
        EXPECT_EQ(first_of_b.texture, b);
        EXPECT_EQ(first_of_b.source_subresource, c.skip);
        EXPECT_EQ(first_of_b.target_subresource, 10 - c.skip);
    }
    EXPECT_EQ(plan_texture_array({}, &res, 0).flags, 0u);  // an empty slot keeps no array
    // The set plans its batches with its quality on the first job preparation.
    add_standard_models(res);
    InstancedModelSetConfig cfg;
    cfg.resources = &res;
    cfg.random_seed = 1;
    cfg.quality = 0;
    InstancedModelSet set(cfg, standard_desc());
    set.prepare_jobs(nullptr);
    // Quality 0 skips 3 of the 10 mips.
    EXPECT_EQ(set.batches[0].arrays[0].mips, 7);
    EXPECT_EQ(set.batches[0].arrays[0].layers, 3);  // a_red, a_blue, b_plain
    EXPECT_EQ(set.batches[0].arrays[1].flags, 0u);
}
