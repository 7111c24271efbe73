// The working record list saved and loaded by a script in the running engine, through the
// engine's user file store: a save over the descriptor's size limit is refused, a read that
// cannot hold the file is not taken for it, and a save and a later load meet.
#include <algorithm>

#include "tests/app/engine_program.h"

namespace {

// Each step waits for the store's operation before it starts the next one.
constexpr const char* kScript = R"(
local store, user = engine.user_files, engine.user
local book = MatchRecordBook()
local list = book:working_list()
local copy = book:new_record()
copy.team1, copy.team2 = 31, 32
local function file(max_size)
  local d = UserFileDescriptor()
  d.folder, d.file, d.tag, d.max_size = "matches", "working", 0x574C5354, max_size
  return d
end
local small, large = file(1048576), file(4194304)
local other = MatchRecordBook():working_list()
local reading, bytes
local function read(size)
  bytes = UserFileBytes(size)
  reading = store:read(user, large, bytes, nil, false)
end
local function read_done()
  if not reading:update() then return false end
  print(string.format("read: state %d result 0x%x", reading:state(), reading:result()))
  return true
end
local steps = {
  function() print("save over the limit started: " .. tostring(list:save(user, small, nil, 0, store))) return true end,
  function()
    list:poll(1 / 60)
    if list.saving then return false end
    print(string.format("save over the limit: result 0x%x", list.save_result))
    return true
  end,
  function() read(8) return true end,
  read_done,
  function() print("save started: " .. tostring(list:save(user, large, nil, 0, store))) return true end,
  function()
    list:poll(1 / 60)
    if list.saving then return false end
    print(string.format("save: result 0x%x", list.save_result))
    return true
  end,
  function() read(1048576) return true end,
  read_done,
  function() other:load(bytes) print("after the failed read: " .. other.count .. " records") return true end,
  function() read(4194304) return true end,
  read_done,
  function()
    other:load(bytes)
    local r = other:find_by_slot(100)
    print(string.format("after the read: %d records, teams %d and %d", other.count, r.team1, r.team2))
    print("free places " .. other.free_count)
    other:close()
    print("closed: " .. other.count .. " records")
    return true
  end,
}
local step = 1
function on_frame()
  if steps[step] and steps[step]() then
    step = step + 1
    if not steps[step] then print("working list steps done") end
  end
end
)";

TEST_F(EngineProgram, WorkingListSavesWithinTheLimitAndLoadsOnlyWholeFiles) {
    write_file(dir_ + "/list.lua", kScript);
    const std::string profile = dir_ + "/profile";
    const EngineRun r = run({"--frames", "240", "--profile", profile, dir_ + "/list.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "working list steps done");
    // The 2.5 MB blob passes a 1 MiB limit: the request is refused (0x8000001), reported with the
    // file's name, and no file was written (0x100002: none).
    EXPECT_HAS(r.out, "save over the limit started: true");
    EXPECT_HAS(r.out, "save over the limit: result 0x8000001");
    EXPECT_HAS(r.err, "user file store: 'matches/working' is not written: ");
    EXPECT_HAS(r.err, " bytes are more than its limit of 1048576; the previous file is kept\n");
    EXPECT_HAS(r.out, "read: state 2 result 0x100002");
    EXPECT_HAS(r.out, "save started: true");
    EXPECT_HAS(r.out, "save: result 0x0");
    // A 1 MiB buffer cannot hold the file (0x8000001): the list loads nothing from it.
    EXPECT_HAS(r.out, "read: state 2 result 0x8000001");
    EXPECT_HAS(r.out, "after the failed read: 0 records");
    EXPECT_HAS(r.out, "read: state 3 result 0x0");
    EXPECT_HAS(r.out, "after the read: 1 records, teams 31 and 32");
    EXPECT_HAS(r.out, "free places 99");
    EXPECT_HAS(r.out, "closed: 0 records");
    const std::string saved = read_file(profile + "/saves/game/matches/working.usf");
    EXPECT_GT(saved.size(), 1048576u + 8u);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// A working list is a view into its book: a script that keeps only the list keeps the book, and the
// list reads the book's records after collections; once the list goes too, the book is collected.
TEST_F(EngineProgram, AWorkingListKeepsItsBookAlive) {
    write_file(dir_ + "/view.lua", R"(
local held = setmetatable({}, {__mode = "v"})
local book = MatchRecordBook()
local record = book:new_record()
record.team1 = 41
local list, property_list = book:working_list(), book.working
held.book = book
book, record = nil, nil
collectgarbage() collectgarbage() collectgarbage()
print("book kept by its list: " .. tostring(held.book ~= nil) .. ", records " .. list.count)
list = nil
collectgarbage() collectgarbage() collectgarbage()
print("book kept by the property's list: " .. tostring(held.book ~= nil))
property_list = nil
collectgarbage() collectgarbage() collectgarbage()
print("book after its lists went: " .. tostring(held.book ~= nil))
)");
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/view.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "book kept by its list: true, records 1");
    EXPECT_HAS(r.out, "book kept by the property's list: true");
    EXPECT_HAS(r.out, "book after its lists went: false");
}

// The book's other views, its records and a record's parts keep what they view into alive the
// same way: the member list, a record from the working records, and a record's side.
TEST_F(EngineProgram, BookAndRecordViewsKeepTheirOwnersAlive) {
    const EngineRun r = run_one_frame(std::string(kHoldingPrelude) + R"(
local book = MatchRecordBook()
book:new_record().team1 = 51
local member_list, record = book.list, book:working_records()[1]
held.book = book
book = nil
sweep()
print("book kept by its views: " .. alive("book") .. ", records " .. member_list.count ..
      ", team " .. record.team1)
member_list = nil
sweep()
print("book kept by its record: " .. alive("book"))
local side = record:side(1)
held.record = record
record = nil
sweep()
print("record kept by its side: " .. alive("record"))
side = nil
sweep()
print("after the views went: book " .. alive("book") .. ", record " .. alive("record"))
)");
    EXPECT_HAS(r.out, "book kept by its views: true, records 1, team 51");
    EXPECT_HAS(r.out, "book kept by its record: true");
    EXPECT_HAS(r.out, "record kept by its side: true");
    EXPECT_HAS(r.out, "after the views went: book false, record false");
}

}  // namespace
