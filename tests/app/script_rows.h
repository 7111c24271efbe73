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

// Checks every row's printed outcome in the run's output: an error holding the row's expected
// text, or a normal return of its result.
template <class Rows>
void expect_script_rows(const std::string& out, const Rows& rows) {
    int i = 0;
    for (const ScriptRow& row : rows) {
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
