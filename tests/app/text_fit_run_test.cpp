// Fitting and wrapping texts from a script, with sizes and lengths no interface would use: the
// fit's walk down from its start size ends however large the start (a float's step above 2^20
// no longer moves it), a fit of millions of characters measures about ten sizes of the walk's
// thousand, and a wrap of a text of tens of thousands of breaks returns at once.
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, TextFitsAndWrapsOfAnySizeReturn) {
    write_file(dir_ + "/fit.lua", R"lua(
local env = engine.ui_environment
local text = UiText(env)
local box = UiTextBox(env)
local calls = {
  {'fit_text from 1.5e6', function() text:fit_text('a heading far too wide for its box', 'short', 1.5e6, 1, 1) end},
  {'fit_text from math.huge', function() text:fit_text('a heading', 'alt', math.huge, 1, 1) end},
  {'fit_text_to from 1.5e6', function() text:fit_text_to('a heading', 'alt', 1.5e6, 0.5, 0.5, 10) end},
  {'set_text_fit from math.huge', function() box:set_text_fit('a heading', 'alt', math.huge, 1, 1) end},
  {'a wrap of 70000 spaces', function() text:set_text('abcdefghij') text:set_text_wrapped(string.rep(' ', 70000)) end},
  {'a wrap of 20000 words', function() text:set_text('abcdefghij') text:set_text_wrapped(string.rep('word ', 20000)) end},
  {'fit_text of 4000000 characters from 65535',
   function() text:fit_text(string.rep('a', 4000000), '', 65535, 0.5, 0.5) end},
  {'fit_text of 4000000 characters and as long an alternative',
   function() text:fit_text(string.rep('a', 4000000), string.rep('b', 4000000), 65535, 0.5, 0.5) end},
  {'fit_text_to of 4000000 characters from 65535',
   function() text:fit_text_to(string.rep('a ', 2000000), 'alt', 65535, 0.5, 0.5, 400) end},
}
-- Ordinary fits keep their answers: a text that fits at the start is shown at the start size; a
-- start below the minimum goes straight to the alternative.
text:set_width(0, 1000)
text:fit_text('short', '', 1.25, 0.5, 0.5)
print('fits at the start: ' .. text.text .. ' ' .. text.scale)
text:fit_text('a text', 'alt', 0.25, 0.5, 0.5)
print('start below the minimum: ' .. text.text)
for _, call in ipairs(calls) do
  local ok, message = pcall(call[2])
  print(call[1] .. ' returned: ' .. tostring(ok) .. ' ' .. tostring(message))
end
)lua");
    const pid_t pid = start({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/fit.lua"});
    ASSERT_GT(pid, 0);
    // A call that never returns cannot be stopped by a signal the engine handles: the run gets
    // two minutes (the calls take milliseconds), then it is killed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool ended = false;
    int status = 0;
    while (!ended && std::chrono::steady_clock::now() < until) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::string out = read_file(dir_ + "/stdout.txt");
    ASSERT_TRUE(ended) << "the engine did not end:\n" << out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << read_file(dir_ + "/stderr.txt");
    for (const char* call : {"fit_text from 1.5e6", "fit_text from math.huge", "fit_text_to from 1.5e6",
                             "set_text_fit from math.huge", "a wrap of 70000 spaces", "a wrap of 20000 words",
                             "fit_text of 4000000 characters from 65535",
                             "fit_text of 4000000 characters and as long an alternative",
                             "fit_text_to of 4000000 characters from 65535"})
        EXPECT_HAS(out, std::string(call) + " returned: true nil");
    EXPECT_HAS(out, "fits at the start: short 1.25\n");
    EXPECT_HAS(out, "start below the minimum: alt\n");
    EXPECT_HAS(out, "clean shutdown");
}

}  // namespace
