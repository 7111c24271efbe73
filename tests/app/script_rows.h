// Tables of script rows run by one engine process: each row is the body of a function that the
// script calls under pcall, printing "row N: returned V" or "row N: error MESSAGE".
#pragma once

#include <iterator>
#include <string>

#include <gtest/gtest.h>

struct ScriptRow {
    const char* what;
    const char* code;      // the body of a function; its first result is printed
    const char* expected;  // a part of the error message; null: the call returns normally
    const char* result = nullptr;  // when it returns: its first result, as text
};

// The rows as the entries of a Lua table constructor, one function per row (an array of rows or
// a vector of them).
template <class Rows>
std::string script_row_functions(const Rows& rows) {
    std::string text;
    for (const ScriptRow& row : rows) text += "  function() " + std::string(row.code) + " end,\n";
    return text;
}

// The rows as a Lua table `rows` and the loop that calls each under pcall and prints its outcome
// ("row N: returned V" or "row N: error MESSAGE"), running `after_each` (Lua) after every row.
template <class Rows>
std::string script_rows_run(const Rows& rows, const char* after_each = "") {
    return "local rows = {\n" + script_row_functions(rows) +
           "}\n"
           "for i, f in ipairs(rows) do\n"
           "  local ok, v = pcall(f)\n"
           "  print(('row %d: %s %s'):format(i, ok and 'returned' or 'error', tostring(v)))\n" +
           after_each + "end\n";
}

// Rows driven across frames: a row's `setup` runs in the entry script's first frame, its `harm`
// in the second and its `use` in the third (each the body of a function given the row's own table
// `s`, under pcall), so that what the engine does between frames (its scene and interface steps)
// runs between them. The use prints its outcome as the rows above do; a setup or harm that raised
// prints "failed in setup: ..." or "failed in harm: ..." in its place (which no row expects). The
// script ends the run after frame `stop_frame` (the third by default; later frames run the engine's
// steps after the uses).
struct FrameRow {
    const char* what;
    const char* setup;
    const char* harm;
    const char* use;
    const char* expected;  // a part of the error message; null: the use returns normally
    const char* result = nullptr;
};

template <size_t N>
std::string frame_row_script(const FrameRow (&rows)[N], int stop_frame = 3) {
    std::string text = "local rows = {\n";
    for (const FrameRow& row : rows)
        text += "  {function(s) " + std::string(row.setup) + " end,\n   function(s) " + row.harm +
                " end,\n   function(s) " + row.use + " end},\n";
    text += "}\nlocal stop_frame = " + std::to_string(stop_frame) + "\n";
    text += R"lua(local states, phases = {}, {'setup', 'harm', 'use'}
function on_frame(frame)
  if frame == stop_frame and frame > 3 then engine.stop() end
  if frame > 3 then return end
  for i, row in ipairs(rows) do
    states[i] = states[i] or {}
    local s = states[i]
    if not s.failed then
      local ok, result = pcall(row[frame], s)
      if not ok and frame < 3 then s.failed = 'failed in ' .. phases[frame] .. ': ' .. tostring(result) end
      if frame == 3 then print('row ' .. i .. ': ' .. (ok and 'returned ' or 'error ') .. tostring(result)) end
    elseif frame == 3 then
      print('row ' .. i .. ': ' .. s.failed)
    end
  end
  if frame == stop_frame then engine.stop() end
end
)lua";
    return text;
}

// Checks every row's printed outcome in the run's output: an error holding the row's expected
// text, or a normal return of its result.
template <class Rows>
void expect_script_rows(const std::string& out, const Rows& rows) {
    int i = 0;
    for (const auto& row : rows) {
        ++i;
        const std::string tag = "row " + std::to_string(i) + ": ";
        const size_t at = out.find(tag);
        ASSERT_NE(at, std::string::npos) << row.what << "\n" << out;
        // A row's text runs to the next row (an error message may span lines).
        const size_t next = out.find("\nrow ", at);
        const std::string line =
            out.substr(at + tag.size(), next == std::string::npos ? std::string::npos : next - at - tag.size());
        if (row.expected) {
            EXPECT_EQ(line.rfind("error ", 0), 0u) << row.what << ": " << line;
            EXPECT_NE(line.find(row.expected), std::string::npos) << row.what << ": " << line;
        } else {
            EXPECT_EQ(line.substr(0, line.find('\n')), "returned " + std::string(row.result)) << row.what << ": " << line;
        }
    }
}
