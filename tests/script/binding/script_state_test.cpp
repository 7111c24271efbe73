// The script machine as the engine builds it: interpreter only, no FFI, 64-bit object layout.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/script_fixture.h"

namespace {

class ScriptMachine : public ScriptFixture {};

TEST_F(ScriptMachine, LiteralsOfTheForeignFunctionInterfaceAreMalformedNumbers) {
    for (const char* code : {"return 1LL", "return 0x1ULL", "return 1i", "return 12ull + 1"}) {
        std::string error = run_error(code);
        EXPECT_NE(error.find("malformed number"), std::string::npos) << code << ": " << error;
    }
    // Neither the literal nor anything else brings the FFI library in.
    EXPECT_TRUE(truth("package.loaded.ffi == nil"));
    EXPECT_TRUE(truth("not pcall(require, 'ffi')"));
    EXPECT_TRUE(truth("package.loaded.ffi == nil"));
}

TEST_F(ScriptMachine, TheTraceCompilerCannotBeSwitchedOn) {
    EXPECT_NE(run_error("jit.on()").find("disabled"), std::string::npos);
    EXPECT_TRUE(truth("not jit.status()"));
}

TEST_F(ScriptMachine, StringBuffersHaveNoForeignReferences) {
    EXPECT_TRUE(truth("require('string.buffer').new():put('ab'):tostring() == 'ab'"));
    EXPECT_TRUE(truth("require('string.buffer').new().ref == nil"));
}

TEST_F(ScriptMachine, DumpedBytecodeCarriesTheTwoSlotFrameFlag) {
    // Header: ESC 'L' 'J', version 2, then the flags; 0x08 marks the 64-bit object layout and
    // 0x04 would mark FFI constants.
    run("return string.dump(function(x) return x + 1 end)", 1);
    size_t size = 0;
    const char* dump = lua_tolstring(L, -1, &size);
    ASSERT_GE(size, 5u);
    EXPECT_EQ(std::string(dump, 4), std::string("\x1bLJ\x02", 4));
    EXPECT_EQ(static_cast<unsigned char>(dump[4]) & 0x08, 0x08);
    EXPECT_EQ(static_cast<unsigned char>(dump[4]) & 0x04, 0);
    lua_pop(L, 1);
    EXPECT_TRUE(truth("load(string.dump(function(x) return x * 3 end))(5) == 15"));
}

}  // namespace
