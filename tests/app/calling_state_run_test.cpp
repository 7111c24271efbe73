// Callbacks on the calling thread, in the running engine: a coroutine that makes a bound call which
// runs a script function back (a scripted node's handler, a draw node's handler, a computed struct
// field's function) has that function run on the coroutine's own thread, so the function's error
// and its yield reach the coroutine, and the main thread's stack is left as it was.
#include <sys/stat.h>

#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

// `within(f)` runs f in a new coroutine and gives what its resume gave, as text; the handlers note
// the thread they run on in `seen`.
constexpr const char* kPrelude = R"lua(
local function within(f)
  local co = coroutine.create(f)
  local ok, e = coroutine.resume(co)
  return co, tostring(ok) .. ' ' .. tostring(e)
end
local function ran_on(co) return tostring(seen == co) end
local function node_with(handler) return ScriptedUiNode(engine.ui_environment, {OnUpdate = handler}) end
)lua";

const ScriptRow kCallingRows[] = {
    {"a scripted node's handler runs on the coroutine that updates the node",
     "local n = node_with(function() seen = coroutine.running() end) "
     "local co = within(function() n:update(0.5) end) return ran_on(co)",
     nullptr, "true"},
    {"a scripted node's handler error reaches the coroutine",
     "local n = node_with(function() error('the handler says no') end) "
     "local _, r = within(function() local x = 0.25 n:update(0.5) return 'finished' end) "
     "return r:match('^false .*the handler says no$') and 'its own error' or r",
     nullptr, "its own error"},
    {"a scripted node's handler yield is the coroutine's error",
     "local n = node_with(function() coroutine.yield('from the handler') end) "
     "local _, r = within(function() n:update(0.5) return 'finished' end) "
     "return r:match('^false .*attempt to yield across C%-call boundary$') and 'a yield across the call' or r",
     nullptr, "a yield across the call"},
    {"a draw node's handler runs on the coroutine",
     "local n = ScriptDrawNode(engine.ui_environment) "
     "function ScriptDrawNode.OnUpdate(self, dt) seen = coroutine.running() end "
     "local co = within(function() n:update(0.5) end) ScriptDrawNode.OnUpdate = nil return ran_on(co)",
     nullptr, "true"},
    // A struct item's document takes its caption from its kind's computed field when it is
    // submitted: the function runs on the coroutine that submits, and its error fails that submit.
    {"a computed field's function runs on the coroutine that reads the field",
     "local request = StructItemDocStoreSubmit(StructItemDocStoreSettings(), 1) "
     "local co, r = within(function() request:start({'post', 'items'}, StructItemRecord(), 0, engine.save_context) end) "
     "return tostring(r:find('on ' .. tostring(co), 1, true) ~= nil)",
     nullptr, "true"},
    {"a computed field's error reaches the coroutine",
     "local request = StructItemDocStoreSubmit(StructItemDocStoreSettings(), 1) "
     "local _, r = within(function() request:start({'post', 'items'}, StructItemRecord(), 0, engine.save_context) end) "
     "return r:match('^false .*no caption today') and 'its own error' or r",
     nullptr, "its own error"},
};

TEST_F(EngineProgram, CallbacksRunOnTheThreadThatMadeTheBoundCall) {
    const std::string scripts = dir_ + "/profile/data/scripts";
    ASSERT_EQ(std::system(("mkdir -p '" + scripts + "'").c_str()), 0);
    write_file(scripts + "/struct_kinds.lua", R"(return {kinds = {{Item = {
  number = {type = 'integer', width = 2},
  name = function(value, index) return 'item' end,
  caption = function(value, index)
    -- The configuration's functions see its own environment, not the script's globals: the thread
    -- the caption runs on is told in its error.
    error('no caption today on ' .. tostring(coroutine.running()))
  end,
}}}})");
    std::string script = std::string(kPrelude) + "local rows = {\n" + script_row_functions(kCallingRows) + R"lua(}
for i, row in ipairs(rows) do
  seen = nil
  local ok, result = pcall(row)
  print('row ' .. i .. ': ' .. (ok and 'returned ' or 'error ') .. tostring(result))
end
)lua";
    const EngineRun r = run_one_frame(script);
    expect_script_rows(r.out, kCallingRows);
}

}  // namespace
