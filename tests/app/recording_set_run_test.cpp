// A recording set in the running engine: a script changes the set's tracks in place through its
// `tracks` member and captures from them.
#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, ScriptsChangeARecordingSetsTracksInPlace) {
    write_file(dir_ + "/tracks.lua",
               "local a, b = FrameTrack(), FrameTrack()\n"
               "for t = 1, 5 do a:push(t * 10, 'x') end\n"
               "b:push(25, 'yy')\n"
               "local set = RecordingSet(engine.services)\n"
               "set.tracks:set(TrackSlot.first, a)\n"
               "set.tracks:set(TrackSlot.second, b)\n"
               "print('first track kept: ' .. set.tracks:get(TrackSlot.first).count .. ' items')\n"
               "local r = Recording(engine.services, false)\n"
               "set:capture(r, 20, 40)\n"
               "print('captured bytes: ' .. r.byte_size)\n"
               "-- A reference to the tracks keeps its set alive.\n"
               "local loose = RecordingSet(engine.services).tracks\n"
               "collectgarbage() collectgarbage()\n"
               "loose:set(TrackSlot.second, b)\n"
               "print('loose track kept: ' .. loose:get(TrackSlot.second).count .. ' items')\n");
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/tracks.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "first track kept: 5 items");
    // 88 for the recording, then three items of track a (20, 30, 40) and the one of track b.
    EXPECT_HAS(r.out, "captured bytes: " + std::to_string(88 + (8 + 3 * (4 + 9)) + (8 + 4 + 10)));
    EXPECT_HAS(r.out, "loose track kept: 1 items");
    EXPECT_EQ(r.err, "");
}

}  // namespace
