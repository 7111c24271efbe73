// Animation controllers in the running engine: a script makes one over a clip bank's library,
// requests the bank's clips by name, hands it to a phase-match node that takes it over, and gets
// it back from the node; wrong constructor arguments are script errors naming the expected class
// and the argument's position.
#include "tests/app/scene_files.h"

namespace {

// The bank holds one clip, 'raise'.
constexpr const char* kRequests =
    "local bank = engine.clip_banks:open('clips/arm.bank')\n"
    "local lib = bank.library\n"
    "local function new(description)\n"
    "  return AnimController(7, lib, 'bowler', 'arm', EntityWorld(), EntityObjectMap(), description)\n"
    "end\n"
    "local c = new({clips = {'raise', 'missing'}})\n"
    "print(string.format('made: entity %d, %s of %s, raise %s, missing %s, %d active, %d queued, own library %s',\n"
    "      c.entity, c.name, c.clip_set, tostring(c:state('raise')), tostring(c:state('missing')), c.active_count,\n"
    "      c.queued_count, tostring(c.library == lib)))\n"
    "local w = new({})\n"
    "w:request('RAISE', false)\n"
    "local waiting = string.format('%s %d/%d', tostring(w:state('raise')), w.active_count, w.queued_count)\n"
    "w:request('raise', false)\n"
    "w:request('raise')\n"
    "w:request('raise', true)\n"
    "print(string.format('waiting: %s, then %s %d/%d', waiting, tostring(w:state('raise')), w.active_count, w.queued_count))\n";

// The script makes two controllers. The first is given its clip names in the description; the
// second starts with none and makes four requests. 'RAISE' with false is queued and then found as
// 'raise', so names match whatever their case, and the later requests for the same clip must not
// add a second entry to either count.
TEST_F(SceneRun, AControllerMadeOverABanksLibraryLoadsItsClipsByName) {
    // The bank has to be on disk before the run, since the script's first line opens it by this
    // path.
    write_data("clips/arm.bank", arm_clip_bank());
    // The script neither calls engine.stop nor defines on_frame, so the frame count "1" is what
    // ends the run.
    const EngineRun r = run_script(kRequests, "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Two names go in but only one clip counts: 'missing' is not in the bank, so its state is nil
    // and it appears neither as active nor as queued, and it raises no error.
    EXPECT_HAS(r.out, "made: entity 7, bowler of arm, raise active, missing nil, 1 active, 0 queued, own library true");
    // A clip requested without loading waits; loading it moves it from the queue, once.
    EXPECT_HAS(r.out, "waiting: queued 0/1, then active 1/0");
}

// Each call prints its error; a script error ends the chunk, so each runs in its own pcall.
constexpr const char* kErrors =
    "local bank = engine.clip_banks:open('clips/arm.bank')\n"
    "local lib, world, map = bank.library, EntityWorld(), EntityObjectMap()\n"
    "local cases = {\n"
    "  {'entity', function() return AnimController('x', lib, 'a', 'b', world, map, {}) end},\n"
    "  {'library', function() return AnimController(1, world, 'a', 'b', world, map, {}) end},\n"
    "  {'name', function() return AnimController(1, lib, {}, 'b', world, map, {}) end},\n"
    "  {'clip set', function() return AnimController(1, lib, 'a', nil, world, map, {}) end},\n"
    "  {'world', function() return AnimController(1, lib, 'a', 'b', map, map, {}) end},\n"
    "  {'objects', function() return AnimController(1, lib, 'a', 'b', world, world, {}) end},\n"
    "  {'description', function() return AnimController(1, lib, 'a', 'b', world, map) end},\n"
    "  {'clips', function() return AnimController(1, lib, 'a', 'b', world, map, {clips = {'raise', 4}}) end},\n"
    "}\n"
    "for _, case in ipairs(cases) do\n"
    "  local ok, err = pcall(case[2])\n"
    "  print('error ' .. case[1] .. ': ' .. tostring(ok) .. ' ' .. tostring(err))\n"
    "end\n"
    "collectgarbage() collectgarbage()\n"
    "print('after errors: ' .. AnimController(1, lib, 'a', 'b', world, map, {}).name)\n";

// Each case in the script spoils one argument and keeps the others valid, so the reported position
// can only come from that one. The description case leaves its argument out altogether, and the
// message is still expected to say nil.
TEST_F(SceneRun, WrongControllerArgumentsAreScriptErrorsNamingClassAndPosition) {
    write_data("clips/arm.bank", arm_clip_bank());
    const EngineRun r = run_script(kErrors, "1");
    // The constructor errors are all caught by pcall, so status 0 is expected here too; another
    // status means something failed outside those calls.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // `which` repeats the label the script prints for the case. Most labels have two rows, one for
    // the position and one for the types, which leaves the wording between them free. The clips
    // case has one row, because its message names the list entry instead: clips[2] is the 4 in
    // {'raise', 4}, counted from 1 as Lua does, and it is refused rather than turned into a
    // string.
    const struct {
        const char* which;
        const char* message;
    } cases[] = {
        {"entity", "bad argument #1"},           {"entity", "number expected, got string"},
        {"library", "bad argument #2"},          {"library", "ClipLibrary expected, got EntityWorld"},
        {"name", "bad argument #3"},             {"name", "string expected, got table"},
        {"clip set", "bad argument #4"},         {"clip set", "string expected, got nil"},
        {"world", "bad argument #5"},            {"world", "EntityWorld expected, got EntityObjectMap"},
        {"objects", "bad argument #6"},          {"objects", "EntityObjectMap expected, got EntityWorld"},
        {"description", "bad argument #7"},      {"description", "table expected, got nil"},
        {"clips", "clips[2] must be a clip name, got number"},
    };
    for (const auto& c : cases) {
        // The word false is pcall's result, so a constructor that wrongly accepted its arguments
        // prints true and the prefix is not found.
        const std::string prefix = std::string("error ") + c.which + ": false ";
        const size_t at = r.out.find(prefix);
        // This must stop the test: substr with npos as its start would throw on the next line.
        ASSERT_NE(at, std::string::npos) << c.which << "\n" << r.out;
        // The search covers only this case's line, so text printed by a neighbouring case cannot
        // satisfy it. If no newline follows, the huge count makes substr run to the end of the
        // output.
        EXPECT_NE(r.out.substr(at, r.out.find('\n', at) - at).find(c.message), std::string::npos)
            << c.which << ": " << c.message << "\n" << r.out;
    }
    // The same library, world and map serve one more controller after the failed calls have been
    // collected, so a failed construction must leave them usable.
    EXPECT_HAS(r.out, "after errors: a");
}

// The blend selectors read their six leading arguments as the controller does, each selector
// with the same wrong values; a good call goes through and reads its axes from the table.
constexpr const char* kSelectorErrors =
    "local lib, world, map = engine.clip_banks:open('clips/arm.bank').library, EntityWorld(), EntityObjectMap()\n"
    "local wrong = {\n"
    "  {'entity', {'x', lib, 'a', 'b', world, map, {}}},\n"
    "  {'library', {1, world, 'a', 'b', world, map, {}}},\n"
    "  {'library number', {1, 5, 'a', 'b', world, map, {}}},\n"
    "  {'library userdata', {1, io.stdout, 'a', 'b', world, map, {}}},\n"
    "  {'name', {1, lib, {}, 'b', world, map, {}}},\n"
    "  {'clip set', {1, lib, 'a', nil, world, map, {}}},\n"
    "  {'world', {1, lib, 'a', 'b', map, map, {}}},\n"
    "  {'objects', {1, lib, 'a', 'b', world, world, {}}},\n"
    "  {'objects table', {1, lib, 'a', 'b', world, {}, {}}},\n"
    "  {'description', {1, lib, 'a', 'b', world, map, nil}},\n"
    "}\n"
    "for _, class in ipairs({BlendSelector1D, BlendSelector2D}) do\n"
    "  for _, case in ipairs(wrong) do\n"
    "    local ok, err = pcall(class.create, unpack(case[2], 1, 7))\n"
    "    local which = class == BlendSelector2D and '2 ' or '1 '\n"
    "    print('error ' .. which .. case[1] .. ': ' .. tostring(ok) .. ' ' .. tostring(err))\n"
    "  end\n"
    "end\n"
    "collectgarbage() collectgarbage()\n"
    "local one = BlendSelector1D.create(1, lib, 'a', 'b', world, map, {'Z'})\n"
    "local two = BlendSelector2D.create(1, lib, 'a', 'b', world, map, {'y', 'X'})\n"
    "print('made: ' .. one:axis() .. ' ' .. table.concat({two:axes()}, ' '))\n";

// The script runs ten wrong argument lists against both classes, twenty errors in all. It unpacks
// with explicit bounds 1 to 7 because some lists hold nil, and the length of a Lua table with
// holes is not reliable.
TEST_F(SceneRun, WrongBlendSelectorArgumentsAreScriptErrorsNamingClassAndPosition) {
    write_data("clips/arm.bank", arm_clip_bank());
    const EngineRun r = run_script(kSelectorErrors, "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The brackets in `message` pin the whole type text. A value of an engine class is reported by
    // class name, as EntityWorld, while io.stdout, a userdata from Lua's own library, is reported
    // only as userdata.
    const struct {
        const char* which;
        const char* position;
        const char* message;
    } cases[] = {
        {"entity", "bad argument #1", "(number expected, got string)"},
        {"library", "bad argument #2", "(ClipLibrary expected, got EntityWorld)"},
        {"library number", "bad argument #2", "(ClipLibrary expected, got number)"},
        {"library userdata", "bad argument #2", "(ClipLibrary expected, got userdata)"},
        {"name", "bad argument #3", "(string expected, got table)"},
        {"clip set", "bad argument #4", "(string expected, got nil)"},
        {"world", "bad argument #5", "(EntityWorld expected, got EntityObjectMap)"},
        {"objects", "bad argument #6", "(EntityObjectMap expected, got EntityWorld)"},
        {"objects table", "bad argument #6", "(EntityObjectMap expected, got table)"},
        {"description", "bad argument #7", "(table expected, got nil)"},
    };
    // These match the '1 ' and '2 ' the script puts before each label. One table serves both, so
    // the two selectors must report the same positions and types.
    for (const char* selector : {"1", "2"}) {
        for (const auto& c : cases) {
            // The colon after the label keeps 'library' from matching the 'library number' and
            // 'library userdata' lines.
            const std::string prefix = std::string("error ") + selector + " " + c.which + ": false ";
            const size_t at = r.out.find(prefix);
            ASSERT_NE(at, std::string::npos) << selector << " " << c.which << "\n" << r.out;
            const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
            EXPECT_NE(line.find(c.position), std::string::npos) << selector << " " << c.which << ": " << line;
            EXPECT_NE(line.find(c.message), std::string::npos) << selector << " " << c.which << ": " << line;
        }
    }
    // The axis letters come back as numbers, in the order given and whatever their case: 'Z' gives
    // 2, and {'y', 'X'} gives 1 then 0.
    EXPECT_HAS(r.out, "made: 2 1 0");
}

// The node takes the controller over: the controller's value then reaches the node's controller
// and keeps the node alive, the node hands the same controller back, and a second node is refused
// it. Dropping both and collecting destroys the controller once (the run ends cleanly).
constexpr const char* kPhaseNode =
    "local bank = engine.clip_banks:open('clips/arm.bank')\n"
    "local c = AnimController(3, bank.library, 'keeper', 'arm', EntityWorld(), EntityObjectMap(), {})\n"
    "local node = PhaseMatchNode.create('feet', bank.library, AnimGraph(), c, {check_first = true})\n"
    "local ok, err = pcall(PhaseMatchNode.create, 'again', bank.library, AnimGraph(), c, {})\n"
    "print('second node: ' .. tostring(ok) .. ' ' .. tostring(err))\n"
    "local back = node:controller()\n"
    "back:request('raise')\n"
    "print(string.format('node %s: controller %s entity %d, raise %s through the first value', node:name(),\n"
    "      back.name, back.entity, tostring(c:state('raise'))))\n"
    "node, back = nil, nil\n"
    "collectgarbage() collectgarbage()\n"
    "print('node kept by its controller: ' .. c.name .. ' ' .. tostring(c:state('raise')))\n"
    "local other = PhaseMatchNode.create('arms', bank.library, AnimGraph(),\n"
    "    AnimController(4, bank.library, 'other', 'arm', EntityWorld(), EntityObjectMap(), {clips = {'raise'}}), {})\n"
    "collectgarbage() collectgarbage()\n"
    "print('controller kept by its node: ' .. other:controller().name .. ' ' .. tostring(other:controller():state('raise')))\n"
    "c, other = nil, nil\n"
    "collectgarbage() collectgarbage()\n"
    "print('collected')\n";

// The controller starts with an empty description, so any clip state seen later comes from a
// request made through the node's value.
TEST_F(SceneRun, APhaseMatchNodeTakesOverAScriptMadeControllerAndHandsItBack) {
    write_data("clips/arm.bank", arm_clip_bank());
    const EngineRun r = run_script(kPhaseNode, "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "second node: false");
    // Argument 4 of PhaseMatchNode.create is the controller, after the name, library and graph.
    EXPECT_HAS(r.out, "bad argument #4");
    EXPECT_HAS(r.out, "the controller already belongs to a node");
    // The request went through `back` and the state is read through `c`, so both values must reach
    // one controller and not a copy.
    EXPECT_HAS(r.out, "node feet: controller keeper entity 3, raise active through the first value");
    // By now `node` and `back` are nil and collected, leaving `c` as the script's only way to the
    // controller.
    EXPECT_HAS(r.out, "node kept by its controller: keeper active");
    // The reverse case: this controller was made inside the create call, so no script variable
    // ever held it and only the node can have kept it through the collection.
    EXPECT_HAS(r.out, "controller kept by its node: other active");
    // Printed after the last references are dropped and collected, so it appears only if
    // destroying both pairs did not end the script. The script collects twice because Lua frees a
    // userdata with a finalizer only in the cycle after the finalizer has run.
    EXPECT_HAS(r.out, "collected");
}

}  // namespace
