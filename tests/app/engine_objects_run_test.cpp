// Engine objects the program makes at boot and hands to the entry script in the `engine` table,
// for classes whose objects scripts cannot make themselves.
#include "tests/app/engine_program.h"

namespace {

class EngineObjectsRun : public EngineProgram {
protected:
    EngineRun run_frames(const std::string& script, const char* frames) {
        write_file(dir_ + "/case.lua", script);
        return run({"--frames", frames, "--profile", dir_ + "/profile", dir_ + "/case.lua"});
    }
};

// The pointer is the swipe recognizer's first contact: a left-button drag posted as window
// messages (they reach the engine at the next frame's input step) becomes the slot's sample when
// the button goes up, with the velocity over the frames it took (60 pixels a frame at 60 frames a
// second) and the screen velocity in back-buffer sizes (1280 by 720); a second drag gives the
// next sample id.
TEST_F(EngineObjectsRun, APointerDragBecomesASwipeSample) {
    const EngineRun r = run_frames(R"(
local down, move, up = 0x201, 0x200, 0x202
local function at(x, y) return x + y * 65536 end
local steps = {
  {down, 100, 300}, {move, 160, 300}, {move, 220, 300}, {move, 280, 300}, {up, 340, 300},
  false, {down, 500, 100}, {up, 500, 160},
}
print('before', getmetatable(engine.swipes) == SwipeRecognizer, engine.swipes:sample(0).id)
function on_frame(frame, dt)
  local s = steps[frame]
  if s then engine.window:post(s[1], 0, at(s[2], s[3])) end
  local sample = engine.swipes:sample(0)
  if frame == 6 or frame == 9 then
    print(('sample %d: %.0f %.0f %.0f %.0f %.4f %.4f'):format(sample.id, sample.start.x, sample['end'].x,
          sample.velocity.x, sample.velocity.y, sample.screen_velocity.x, sample.screen_velocity.y))
  end
end
)",
                                   "9");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "before\ttrue\t-1");
    EXPECT_HAS(r.out, "sample 0: 100 340 3600 0 2.8125 0.0000");
    // Pressed and released a frame apart: two points 60 pixels down in one frame's time.
    EXPECT_HAS(r.out, "sample 1: 500 500 0 3600 0.0000 5.0000");
}

// The game's message feed and the interface's text overlay are the engine's own objects: the
// feed loads its definitions through the engine's device map (there are none in the data, so
// it holds no entries and posts nothing), the overlay places and clears texts.
TEST_F(EngineObjectsRun, TheMessageFeedAndTheTextOverlayAreEngineObjects) {
    const EngineRun r = run_frames(R"(
local feed = engine.message_feed
feed:load(engine.file_devices)
feed:post(true, nil, 1, 0, 1, 1, {}, {0})
print('feed', getmetatable(feed) == MessageFeed, feed:entry_count(), feed:message_count(), #feed.messages)
local overlay = engine.text_overlay
overlay:create_entry(10, 20, 'hello', nil, 16)
overlay:clear()
print('overlay', getmetatable(overlay) == TextOverlay)
print('error', select(2, pcall(feed.load, feed, engine.window)))
)",
                                   "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "feed\ttrue\t0\t0\t0");
    EXPECT_HAS(r.out, "overlay\ttrue");
    EXPECT_HAS(r.out, "FileDeviceMap expected, got WindowMessageHub");
}

// The scene's light list holds the engine's own sun, its primary light, which scripts may turn
// (its direction follows) and switch off.
TEST_F(EngineObjectsRun, TheLightListHoldsTheEnginesSun) {
    const EngineRun r = run_frames(R"(
local lights = engine.lights
local sun = lights:primary()
print('lights', getmetatable(lights) == LightList, lights.count, lights:has_room(), getmetatable(sun) == Light)
print('sun', sun.yaw, sun.pitch, sun.enabled, sun.brightness, lights:at(1).yaw, lights:at(2))
sun.pitch = -20
sun.enabled = false
print('turned', lights:at(1).pitch, lights:primary().enabled)
engine.stop()
)",
                                   "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "lights\ttrue\t1\ttrue\ttrue");
    EXPECT_HAS(r.out, "sun\t30\t-50\ttrue\t1\t30\tnil");
    EXPECT_HAS(r.out, "turned\t-20\tfalse");
    EXPECT_HAS(r.out, "scene lights");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace

namespace {

// Little-endian bytes, front to back.
struct Bytes {
    std::string b;
    template <typename T>
    Bytes& put(T v) {
        b.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    Bytes& text(const std::string& t, size_t size) {
        b += t;
        b.append(size - t.size(), '\0');
        return *this;
    }
};

// The message feed's entries are the feed's: one taken before its clear_entries, or before its
// next load (which builds its tables again), reads as destroyed in the frames after it, while the
// entries loaded since read as themselves; the run ends in the clean shutdown.
TEST_F(EngineObjectsRun, AFeedEntryReadsAsDestroyedOnceTheFeedClearsOrLoadsItsEntries) {
    for (const char* folder : {"/profile", "/profile/data", "/profile/data/tables"})
        mkdir((dir_ + folder).c_str(), 0755);
    Bytes entries;
    entries.put<int32_t>(2);
    for (uint16_t id : {10, 11})
        entries.put<uint16_t>(id).text("short", 20).text("the long name", 30).put<uint32_t>(77);
    write_file(dir_ + "/profile/data/tables/feed_entries_0.bin", entries.b);
    const EngineRun r = run_frames(R"(
local feed = engine.message_feed
feed:load(engine.file_devices)
local taken = {}
local function read(entry)
  local ok, text = pcall(function() return entry.id .. ' ' .. entry.long_name end)
  return ok and text or (text:gsub('^.-:%d+: ', ''))
end
function on_frame(frame)
  if frame == 1 then
    taken.first, taken.listed = feed:entry_at(1), feed.entries[2]
    print('taken', read(taken.first), read(taken.listed))
  elseif frame == 2 then
    feed:clear_entries()
  elseif frame == 3 then
    print('cleared', read(taken.first), read(taken.listed), feed:entry_count())
    feed:load(engine.file_devices)
    taken.loaded = feed:entry_at(2)
  elseif frame == 4 then
    feed:load(engine.file_devices)
  elseif frame == 5 then
    print('loaded again', read(taken.loaded), read(feed:entry_at(2)))
  elseif frame == 8 then
    print('survived')
    engine.stop()
  end
end
)",
                                   "10");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "taken\t10 the long name\t11 the long name");
    EXPECT_HAS(r.out, "cleared\tNamedEntry: object has been destroyed\tNamedEntry: object has been destroyed\t0");
    EXPECT_HAS(r.out, "loaded again\tNamedEntry: object has been destroyed\t11 the long name");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The data's listing table and tuning record are read at boot; a script-made region file request
// reads the data's region file through the engine's file read service. Without the files the
// table is empty, the record all zeros and the request holds no group.
TEST_F(EngineObjectsRun, TheDataTablesAndTheRegionFileAreReadFromTheData) {
    constexpr const char* kScript = R"(
local listings = engine.listings:list()
print('listings', #listings, listings[1] and listings[1].text_1, listings[1] and listings[1].number,
      pcall(engine.listings.params_for, engine.listings, 0) and engine.listings:params_for(0).param_a)
print('tuning', engine.tuning.pace_scale, engine.tuning.spin_scale)
print('catalogue', getmetatable(engine.catalogue) == CatalogueTable)
local field = RegionFileRequest():get('field')
local slip = field and field:get('slip')
print('regions', slip and string.format('%g %g %g %g, %d points', slip.height, slip.width, slip.x, slip.y,
                                         slip.points.count) or 'none')
)";
    const EngineRun empty = run_frames(kScript, "1");
    ASSERT_EQ(empty.status, 0) << empty.out << empty.err;
    EXPECT_HAS(empty.out, "listings\t0\tnil\tnil\tfalse");
    EXPECT_HAS(empty.out, "tuning\t0\t0");
    EXPECT_HAS(empty.out, "catalogue\ttrue");
    EXPECT_HAS(empty.out, "regions\tnone");

    for (const char* folder : {"/profile/data", "/profile/data/tables", "/profile/data/data", "/profile/data/ui"})
        mkdir((dir_ + folder).c_str(), 0755);
    Bytes listing;
    listing.put<uint8_t>(0).put<int32_t>(1).put<uint8_t>(7).put<uint8_t>(0).text("drive", 24).text("cover", 24);
    listing.put<uint8_t>(0).put<uint8_t>(0).put<uint8_t>(9);
    listing.put<int32_t>(1).put<uint16_t>(11).put<uint32_t>(0).put<uint16_t>(0).put<uint16_t>(0);
    write_file(dir_ + "/profile/data/tables/listing.bin", listing.b);
    Bytes tuning;
    tuning.put<uint8_t>(0).put(1.5f).put<uint32_t>(0).put<uint32_t>(0).put(2.5f);
    for (int i = 4; i < 16; ++i) tuning.put(0.0f);
    write_file(dir_ + "/profile/data/data/tuning.bin", tuning.b);
    Bytes regions;
    regions.put<uint8_t>(0).put<uint8_t>(1).put<uint8_t>(5).text("field", 5).put<uint8_t>(1).put<uint8_t>(4).text("slip", 4);
    regions.put(10.0f).put(20.0f).put(1.0f).put(2.0f).put<uint16_t>(2).put(3.0f).put(4.0f).put(5.0f).put(6.0f);
    write_file(dir_ + "/profile/data/ui/regions.bin", regions.b);
    const EngineRun r = run_frames(kScript, "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "listings\t1\tdrive\t9\t11");
    EXPECT_HAS(r.out, "tuning\t1.5\t2.5");
    EXPECT_HAS(r.out, "regions\t10 20 1 2, 2 points");
}

}  // namespace
