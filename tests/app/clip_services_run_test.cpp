// Clips outside the scene props in the running engine: a script opens a clip bank of the data
// through the animation service and plays its clips on a clip queue, measures the timed segments
// the queue plans with the bank's root motion, and samples a joint through a clip player attached
// to the bank's library, rig and tables. Banks and clips that cannot be used are reported once.
#include "tests/app/scene_files.h"
#include "tests/support/test_blob_writer.h"

namespace {

// Both kinds of queue plan from the animation clock, which has not run before the script's first
// lines: the clip starts at tick 0 and, one second long at speed 1, its segment ends at 1000.
constexpr const char* kQueues =
    "local bank = engine.clip_banks:open('clips/walk.bank')\n"
    "print('bank ' .. bank.path .. ', ' .. bank.clip_count .. ' clips')\n"
    "for _, mode in ipairs({'playbacks', 'requests'}) do\n"
    "  local list, q = TimedSegmentList(), ClipQueue()\n"
    "  q:attach(list, TimedSegmentMode[mode])\n"
    "  local clip = mode == 'playbacks' and q:play('walk', bank.context, nil) or q:play_definition('walk', bank.context, nil)\n"
    "  local at = list:sample(bank.root_motion, 1, 500)\n"
    "  print(mode .. ': ' .. clip.name .. ' kind ' .. clip.kind .. ', ' .. list:count() .. ' segments to ' ..\n"
    "        tostring(list:end_tick()) .. ', clip ' .. tostring(list:segment_clip_name(0, bank.clip_names)) ..\n"
    "        ', at 500: ' .. (at and string.format('%.2f %.2f facing %.2f %.2f', at.x, at.y, at.z, at.w) or 'none'))\n"
    "  q:clear()\n"
    "end\n"
    "collectgarbage()\n"
    "print('unknown: ' .. tostring(ClipQueue():play('run', bank.context, nil)) .. ' ' ..\n"
    "      tostring(ClipQueue():play('Run', bank.context, nil)) .. ', live ' .. bank.live_clips)\n"
    "print('missing bank: ' .. tostring(engine.clip_banks:open('clips/none.bank')) .. ' ' ..\n"
    "      tostring(engine.clip_banks:open('clips/none.bank')))\n";

TEST_F(SceneRun, AClipQueuePlaysABanksClipsAndItsTimedSegmentsMeasureTheirRootMotion) {
    write_data("clips/walk.bank", walk_clip_bank());
    const EngineRun r = run_script(kQueues, "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bank clips/walk.bank, 1 clips");
    // Both face along +z from the origin (the root motion turns nothing) and are halfway along
    // their two units at 500.
    EXPECT_HAS(r.out, "playbacks: walk kind 1, 1 segments to 1000, clip walk, at 500: 0.00 1.00 facing 0.00 1.00");
    EXPECT_HAS(r.out, "requests: walk kind 0, 1 segments to 1000, clip walk, at 500: 0.00 1.00 facing 0.00 1.00");
    EXPECT_HAS(r.out, "unknown: nil nil, live 0");
    EXPECT_HAS(r.out, "missing bank: nil nil");
    // Clip names fold case: 'run' and 'Run' are one clip, reported once.
    const std::string unknown = "animation: 'run' of 'clips/walk.bank' has no clip of that name; it does not play";
    EXPECT_HAS(r.err, unknown);
    EXPECT_EQ(r.err.find("has no clip of that name"), r.err.rfind("has no clip of that name"))
        << "reported more than once:\n" << r.err;
    const std::string missing = "animation: '" + data_file("clips/none.bank");
    EXPECT_HAS(r.err, missing);
    EXPECT_EQ(r.err.find(missing), r.err.rfind(missing)) << "reported more than once:\n" << r.err;
    EXPECT_HAS(r.out, "animation        running              0 clips playing, 0 clip graphs run; 1 clip sets");
}

// The player attached to the bank's clip samples the root at the phase: half of the clip is a
// scale of 2 and one unit along z of root motion.
constexpr const char* kPlayer =
    "local bank = engine.clip_banks:open('clips/walk.bank')\n"
    "local p = ClipPlayer()\n"
    "p:attach('walk', bank.library, bank.rig, bank.groups, bank.table, 1)\n"
    "local t = p:sample_joint(bank.table, 'root', 0.5)\n"
    "local e = p:sample_joint(bank.table, 'root', 1)\n"
    "local moved = p:root_motion(bank.table, 0, 0.5, 1)\n"
    "print(string.format('player: %d clips over %.2f s; root scale at 0.5 %.2f, at 1 %.2f; moved %.2f %.2f', p.count,\n"
    "      p.duration, t.scale, e.scale, moved.x, moved.y))\n"
    "local none = ClipPlayer()\n"
    "local started = none:attach('run', bank.library, bank.rig, bank.groups, bank.table, 1)\n"
    "local again = ClipPlayer():attach('run', bank.library, bank.rig, bank.groups, bank.table, 1)\n"
    "ClipQueue():play('run', bank.context, nil)\n"
    "print('unknown clip: ' .. none.count .. ' clips, started ' .. tostring(started) .. ' ' .. tostring(again))\n";

// An unknown clip starts nothing and is reported once by name with its bank, as the clip queue
// reports it: the two attaches and the queue's play share the one report.
TEST_F(SceneRun, AClipPlayerAttachedToABanksClipSamplesItsJoints) {
    write_data("clips/walk.bank", walk_clip_bank());
    const EngineRun r = run_script(kPlayer, "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "player: 1 clips over 1.00 s; root scale at 0.5 2.00, at 1 3.00; moved 0.00 1.00");
    EXPECT_HAS(r.out, "unknown clip: 0 clips, started false false");
    const std::string unknown = "animation: 'run' of 'clips/walk.bank' has no clip of that name; it does not play";
    EXPECT_HAS(r.err, unknown);
    EXPECT_EQ(r.err.find(unknown), r.err.rfind(unknown)) << "reported more than once:\n" << r.err;
}

// A damaged bank opens as nothing, reported with its path.
TEST_F(SceneRun, ADamagedClipBankOpensAsNothingAndIsReported) {
    std::string bank = walk_clip_bank();
    bank.resize(bank.size() - 30);
    bank[8] = static_cast<char>(bank.size());
    write_data("clips/walk.bank", bank);
    const EngineRun r = run_script("print('bank: ' .. tostring(engine.clip_banks:open('clips/walk.bank')))\n", "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bank: nil");
    EXPECT_HAS(r.err, "is not a clip bank (damaged or of another kind); its clips do not play");
}

// The record is posed through pooled playbacks of the bank's clip: its sample's key time is the
// clip's time mark, its posed average (the marker at the key time) one unit along z, its start
// average the origin.
constexpr const char* kTracking =
    "local bank = engine.clip_banks:open('clips/walk.bank')\n"
    "local source = io.open(..., 'rb'):read('*a')\n"
    "local list = TrackingRecordList()\n"
    "print('built ' .. tostring(list:build(source, bank.library, bank.groups, bank.table)))\n"
    "local r = list:find('Step')\n"
    "local a, b = r.direction_a, r.direction_b\n"
    "print(string.format('Step: %d records, duration %.2f, posed at %.2f %.2f %.2f, started at %.2f %.2f %.2f',\n"
    "      list:count(), r.value, a.x, a.y, a.z, b.x, b.y, b.z))\n";

TEST_F(SceneRun, ATrackingRecordIsPosedThroughPooledPlaybacksOfABanksClip) {
    write_data("clips/walk.bank", walk_clip_bank());
    write_file(dir_ + "/step.bin", step_tracking_source());
    write_file(dir_ + "/scene.lua", kTracking);
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/scene.lua", dir_ + "/step.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "built true");
    EXPECT_HAS(r.out, "Step: 1 records, duration 0.50, posed at 0.00 0.00 1.00, started at 0.00 0.00 0.00");
}

// A record's samples are TrackingSample views: the sample of the source's clip, its key time the
// clip's time mark, its position the marker posed at that time (the root one unit along z) and its
// rotation the root's, the identity. Past the samples there is none.
constexpr const char* kTrackingSample =
    "local bank = engine.clip_banks:open('clips/walk.bank')\n"
    "local source = io.open(..., 'rb'):read('*a')\n"
    "local list = TrackingRecordList()\n"
    "print('built ' .. tostring(list:build(source, bank.library, bank.groups, bank.table)))\n"
    "local s = list:find('Step'):item(0)\n"
    "local p, q = s:position(), s:rotation()\n"
    "print(string.format('sample %s: %s, key %.2f, at %.2f %.2f %.2f, turned %.2f %.2f %.2f %.2f',\n"
    "      tostring(getmetatable(s) == TrackingSample), s.clip, s.key_time, p.x, p.y, p.z, q.x, q.y, q.z, q.w))\n"
    "print('past the samples', list:find('Step'):item(1), list:find('Step'):item(-1))\n";

TEST_F(SceneRun, ATrackingRecordsSampleIsReadAsTheClipItWasPosedFrom) {
    write_data("clips/walk.bank", walk_clip_bank());
    write_file(dir_ + "/step.bin", step_tracking_source());
    write_file(dir_ + "/scene.lua", kTrackingSample);
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/scene.lua", dir_ + "/step.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "built true");
    EXPECT_HAS(r.out, "sample true: walk, key 0.50, at 0.00 0.00 1.00, turned 0.00 0.00 0.00 1.00\n");
    EXPECT_HAS(r.out, "past the samples\tnil\tnil\n");
}

// A record naming a clip the bank lacks is built without its pose, and the build says so: false
// with the record and the clip named, reported once with the bank however often it is built.
constexpr const char* kUnposedTracking =
    "local bank = engine.clip_banks:open('clips/walk.bank')\n"
    "local source = io.open(..., 'rb'):read('*a')\n"
    "local list = TrackingRecordList()\n"
    "print('built', list:build(source, bank.library, bank.groups, bank.table))\n"
    "print('again', TrackingRecordList():build(source, bank.library, bank.groups, bank.table))\n"
    "print(string.format('Step: %d records, duration %.2f', list:count(), list:find('Step').value))\n";

TEST_F(SceneRun, ATrackingRecordNamingAnUnknownClipIsReportedAndTheBuildFails) {
    write_data("clips/walk.bank", walk_clip_bank());
    write_file(dir_ + "/run.bin", step_tracking_source("run"));
    write_file(dir_ + "/scene.lua", kUnposedTracking);
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/scene.lua", dir_ + "/run.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "built\tfalse\ttracking record 'Step' cannot pose its clip 'run'\n");
    EXPECT_HAS(r.out, "again\tfalse\ttracking record 'Step' cannot pose its clip 'run'\n");
    EXPECT_HAS(r.out, "Step: 1 records, duration 0.00");
    const std::string report =
        "animation: 'run' of 'clips/walk.bank' has no clip of that name; tracking record 'Step' is built without its pose";
    EXPECT_HAS(r.err, report);
    EXPECT_EQ(r.err.find(report), r.err.rfind(report)) << "reported more than once:\n" << r.err;
}

// The same sources as a data blob of the engine's blob library: group "steps" holds the entry
// "Step" (one sample entry, "walk") and the entry "Pair" (one sample entry whose two sub-entries
// are "walk" and an unnamed one, a sample without clip).
std::string steps_blob() {
    TestBlobWriter blob;
    TestBlobEntry step{"Step"};
    step.nested = {TestBlobEntry{"walk"}};
    TestBlobEntry pair{"Pair"};
    TestBlobEntry both{"both"};
    both.nested = {TestBlobEntry{"walk"}, TestBlobEntry{""}};
    pair.nested = {both};
    blob.entries = {step, pair};
    blob.groups = {TestBlobGroup{"steps", {0, 1}}};
    const std::vector<uint8_t> bytes = blob.build();
    return std::string(bytes.begin(), bytes.end());
}

// The build takes the data blob a script loads: a record per entry of its group, posed like the
// string source's; the pair has two samples, one of them without clip. Anything but a
// data blob or a string is refused naming the class the build takes.
TEST_F(SceneRun, ATrackingRecordListIsBuiltFromALoadedDataBlob) {
    write_data("clips/walk.bank", walk_clip_bank());
    write_data("blobs/steps.blob", steps_blob());
    const EngineRun r = run_script(
        "local bank = engine.clip_banks:open('clips/walk.bank')\n"
        "local list = TrackingRecordList()\n"
        "print('built ' .. tostring(list:build(engine.blobs:load('blobs/steps.blob').blob, bank.library, bank.groups, bank.table)))\n"
        "local r, p = list:find('Step'), list:find('Pair')\n"
        "local a = r.direction_a\n"
        "print(string.format('Step: %d records, duration %.2f, posed at %.2f %.2f %.2f', list:count(), r.value, a.x, a.y, a.z))\n"
        "local n = 0 while p:item(n) do n = n + 1 end\n"
        "print(string.format('Pair: duration %.2f, %d samples', p.value, n))\n"
        "print('refused', pcall(list.build, list, 42, bank.library, bank.groups, bank.table))\n"
        "print('asset', pcall(list.build, list, engine.blobs:load('blobs/steps.blob'), bank.library, bank.groups, bank.table))\n",
        "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "built true");
    EXPECT_HAS(r.out, "Step: 2 records, duration 0.50, posed at 0.00 0.00 1.00");
    EXPECT_HAS(r.out, "Pair: duration 0.50, 2 samples");
    EXPECT_HAS(r.out, "refused\tfalse\tbad argument #1 to 'build' (DataBlob expected, got number)");
    EXPECT_HAS(r.out, "asset\tfalse\tbad argument #1 to 'build' (DataBlob expected, got BlobAsset)");
}

// A record of ten samples holds nine: it keeps its first nine, and the build says so, false with
// the record named and how many samples were left out, reported once however often it is built.
TEST_F(SceneRun, ATrackingRecordOfMoreSamplesThanItHoldsKeepsNineAndTheBuildFails) {
    write_data("clips/walk.bank", walk_clip_bank());
    TestBlobWriter blob;
    TestBlobEntry ten{"Ten"};
    ten.nested.assign(10, TestBlobEntry{"walk"});
    blob.entries = {ten};
    blob.groups = {TestBlobGroup{"steps", {0}}};
    const std::vector<uint8_t> bytes = blob.build();
    write_data("blobs/ten.blob", std::string(bytes.begin(), bytes.end()));
    const EngineRun r = run_script(
        "local bank = engine.clip_banks:open('clips/walk.bank')\n"
        "local source = engine.blobs:load('blobs/ten.blob').blob\n"
        "local list = TrackingRecordList()\n"
        "print('built', list:build(source, bank.library, bank.groups, bank.table))\n"
        "print('again', TrackingRecordList():build(source, bank.library, bank.groups, bank.table))\n"
        "local t = list:find('Ten')\n"
        "local n = 0 while t:item(n) do n = n + 1 end\n"
        "print(string.format('Ten: %d samples, the last of clip %s, duration %.2f', n, t:item(n - 1).clip, t.value))\n",
        "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string what = "tracking record 'Ten' holds 9 samples: 1 of its 10 are left out";
    EXPECT_HAS(r.out, "built\tfalse\t" + what + "\n");
    EXPECT_HAS(r.out, "again\tfalse\t" + what + "\n");
    EXPECT_HAS(r.out, "Ten: 9 samples, the last of clip walk, duration 0.50\n");
    const std::string report = "animation: " + what + "; the record keeps its first ones";
    EXPECT_HAS(r.err, report);
    EXPECT_EQ(r.err.find(report), r.err.rfind(report)) << "reported more than once:\n" << r.err;
    EXPECT_LACKS(r.err, "tracking record is full");
}

}  // namespace
