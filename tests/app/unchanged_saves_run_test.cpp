// The saved forms that write nothing when saved unchanged since their last load: the working record
// list and the graphic store. The bytes they last loaded came from whatever file the script read,
// so "unchanged" holds for that file alone: saved under another name, or after the file it was
// loaded from was deleted, the form writes its file; saved again under the name it was loaded
// from, with that file still holding the bytes, it leaves the file untouched.
#include <sys/stat.h>

#include "tests/app/engine_program.h"

namespace {

// The first run ("first") saves a form holding two values as A and as C. The second reads A and C
// (into buffers of their payloads' sizes, so the loaded bytes are the saved ones) into empty
// forms, saves the one loaded from A as A and as B, deletes C through the store, and saves the
// one loaded from C as C. Each save prints its result once it has finished.
constexpr const char* kScript = R"lua(
local mode, form = ...
local store, user = engine.user_files, engine.user
local function desc(name)
  local d = UserFileDescriptor()
  d.folder, d.file, d.tag = 'saved_' .. name, 'form', 0x574C5354
  return d
end
local forms = {
  working_list = {
    make = function(filled)
      local book = MatchRecordBook()
      if filled then local r = book:new_record() r.team1, r.team2 = 7, 8 end
      return {book = book, obj = book:working_list()}
    end,
    save = function(h, d) return h.obj:save(user, d, nil, 0, store) end,
    done = function(h) h.obj:poll(1 / 60) if h.obj.saving then return nil end return string.format('0x%x', h.obj.save_result) end,
  },
  graphic_store = {
    make = function(filled)
      local s = GraphicStore()
      if filled then s:add('first item') s:add('second item') end
      return {obj = s}
    end,
    save = function(h, d) return h.obj:save(user, d, UserFileBytes(), store) end,
    done = function(h) h.obj:update(1 / 60) if h.obj:is_writing() then return nil end return 'written' end,
  },
}
local f = forms[form]
local function payload_size(name)
  local file = io.open(engine.user_files_folder .. '/saved_' .. name .. '/form.usf', 'rb')
  if not file then return nil end
  local n = file:seek('end') file:close() return n - 8
end
local steps, step = {}, 1
local function add(fn) steps[#steps + 1] = fn end
local function save(h, name)
  add(function() print(name .. ' save started: ' .. tostring(f.save(h, desc(name)))) return true end)
  add(function() local r = f.done(h) if not r then return false end print(name .. ' saved: ' .. r) return true end)
end
local function wait_for(op, what)
  add(function()
    if not op[1]:update() then return false end
    print(what .. string.format(': state %d result 0x%x', op[1]:state(), op[1]:result()))
    return true
  end)
end
if mode == 'first' then
  local h = f.make(true)
  save(h, 'A') save(h, 'C')
else
  local from_a, from_c = f.make(false), f.make(false)
  for _, pair in ipairs({{from_a, 'A'}, {from_c, 'C'}}) do
    local h, name, read = pair[1], pair[2], {}
    add(function() read.bytes = UserFileBytes(payload_size(name)) read[1] = store:read(user, desc(name), read.bytes, nil, false) return true end)
    wait_for(read, name .. ' read')
    add(function() h.obj:load(read.bytes) return true end)
  end
  save(from_a, 'A')
  save(from_a, 'B')
  local deleted = {}
  add(function() deleted[1] = store:delete(user, desc('C')) return true end)
  wait_for(deleted, 'C deleted')
  add(function() print('C there after the delete: ' .. tostring(payload_size('C') ~= nil)) return true end)
  save(from_c, 'C')
end
function on_frame()
  if steps[step] then
    if steps[step]() then step = step + 1 end
  else
    print('survived')
    engine.stop()
  end
end
)lua";

struct Form {
    const char* name;
    const char* saved;  // what a finished save prints
};

class UnchangedSaves : public EngineProgram, public ::testing::WithParamInterface<Form> {};

// Before, the save compared the form's bytes with those it last loaded, whatever file it wrote:
// B was never written and C, deleted, stayed gone, each save answering success.
TEST_P(UnchangedSaves, ASaveUnderAnotherNameOrAfterADeleteWritesTheFile) {
    const Form& form = GetParam();
    write_file(dir_ + "/saves.lua", kScript);
    const std::string profile = dir_ + "/profile";
    const auto file = [&](const char* name) { return profile + "/saves/game/saved_" + std::string(name) + "/form.usf"; };
    const EngineRun first = run({"--frames", "2000", "--profile", profile, dir_ + "/saves.lua", "first", form.name});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const std::string saved = read_file(file("A"));
    ASSERT_FALSE(saved.empty()) << first.out << first.err;
    ASSERT_EQ(read_file(file("C")), saved);
    struct stat a_before {};
    ASSERT_EQ(stat(file("A").c_str(), &a_before), 0);

    const EngineRun r = run({"--frames", "2000", "--profile", profile, dir_ + "/saves.lua", "second", form.name});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"A read: state 3 result 0x0", "C read: state 3 result 0x0", "C deleted: state 3 result 0x0",
                             "C there after the delete: false", "survived"})
        EXPECT_HAS(r.out, line);
    for (const char* name : {"A", "B", "C"}) {
        EXPECT_HAS(r.out, std::string(name) + " save started: true");
        EXPECT_HAS(r.out, std::string(name) + " saved: " + form.saved);
    }
    EXPECT_EQ(read_file(file("B")), saved) << "the save as B wrote nothing";
    EXPECT_EQ(read_file(file("C")), saved) << "the save after the delete wrote nothing";
    // Saved unchanged under the name it was loaded from, A is the file it was: not written again.
    struct stat a_after {};
    ASSERT_EQ(stat(file("A").c_str(), &a_after), 0);
    EXPECT_EQ(a_after.st_ino, a_before.st_ino) << "A was written again";
    EXPECT_EQ(read_file(file("A")), saved);
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNoErrors);
}

INSTANTIATE_TEST_SUITE_P(Forms, UnchangedSaves,
                         ::testing::Values(Form{"working_list", "0x0"}, Form{"graphic_store", "written"}),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

}  // namespace
