/*
 * Runs Lua chunks through the script fixture and checks the Text and Languages modules against the
 * global state that C++ shares with them. One known pair is loaded from bytes; after that, text,
 * number and truth evaluate an expression, and run_error gives the message of one that fails.
 * Several tests work from both sides, setting or reading a global in C++ around a script call.
 * That state outlives a test, so the teardown puts table, language and region back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files/async_file_script.h"
#include "platform/files/async_file_service.h"
#include "platform/files/folder_files.h"
#include "platform/text/language.h"
#include "platform/text/text_script.h"
#include "platform/text/text_table.h"
#include "tests/support/script_fixture.h"

namespace {

class TextScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        TextTable::unload();
        ScriptFixture::SetUp();
        // One pair: "title" -> "Cricket".
        static const unsigned char file[] = {1, 0, 0, 0, 5, 0, 0, 0, 't', 'i', 't', 'l', 'e',
                                             7, 0, 0, 0, 'C', 'r', 'i', 'c', 'k', 'e', 't'};
        // The 24 bytes are the pair count, the key length 5 with its letters, and the text length
        // 7 with its letters. Numbers take four bytes, lowest first, and the strings carry no
        // terminator.
        ASSERT_TRUE(TextTable::load_bytes(file, sizeof file, false));
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        TextTable::unload();
        g_language.current = kLanguageNone;
        // init_language can leave languages unavailable because of the region, so all are marked
        // available again for the next test.
        std::memset(g_language.available, 1, sizeof g_language.available);
        g_region = 0;
    }
    std::string missing(const char* fmt, const char* name) {
        char b[300];
        std::snprintf(b, sizeof b, fmt, name);
        return b;
    }
};

TEST_F(TextScriptTest, LookupWithAndWithoutArguments) {
    EXPECT_EQ(text("Text.lookup('title')"), "Cricket");
    EXPECT_EQ(text("Text.lookup('nope')"), missing(kTextMissingKeyFormat, "nope"));
    // An explicit nil counts as no arguments.
    EXPECT_EQ(text("Text.lookup('nope', nil)"), missing(kTextMissingKeyFormat, "nope"));
    EXPECT_EQ(text("Text.lookup('{who}', {who = 'Ann'})"), "Ann");
    // The braces lead to expansion even with an empty table, so the notice is the one for a
    // placeholder and not the one for a key.
    EXPECT_EQ(text("Text.lookup('{who}', {})"), missing(kTextMissingPlaceholderFormat, "who"));
    EXPECT_EQ(text("Text.lookup('{n} of {title}', {n = 3})"), "3 of Cricket");
    // Number keys are taken as their text.
    EXPECT_EQ(text("Text.lookup('{1}', {'first'})"), "first");
    EXPECT_TRUE(truth("Text.has('title')"));
    EXPECT_FALSE(truth("Text.has('nope')"));
    EXPECT_NE(run_error("Text.lookup({})").find("string"), std::string::npos);
    // A table is no text, so it is refused as an argument value as well as in place of the key.
    EXPECT_NE(run_error("Text.lookup('{x}', {x = {}})").find("string"), std::string::npos);
}

TEST_F(TextScriptTest, ReturnedTextIsACopy) {
    // Both lookups run before either result is read. If a script received the shared result slot
    // instead of a copy, first would now read "other".
    run("first = Text.lookup('title'); second = Text.lookup('{a}', {a = 'other'})");
    EXPECT_EQ(text("first"), "Cricket");
    EXPECT_EQ(text("second"), "other");
}

// The proxy itself is empty, so a binding that walked its raw entries would find no "who". The
// pair is reachable only through __pairs.
TEST_F(TextScriptTest, ProxyObjectsGiveTheirPairs) {
    run(R"(
        local data = {who = 'Bea'}
        proxy = setmetatable({}, {__pairs = function(self) return next, data, nil end})
    )");
    EXPECT_EQ(text("Text.lookup('{who}', proxy)"), "Bea");
}

// A lookup whose arguments fail part way (a value that is no text) raises the script error and
// leaves nothing behind: the pairs already taken into the argument map are released.
TEST_F(TextScriptTest, FailedArgumentsReleaseTheirNames) {
    run(R"(
        function failing_lookup(n)
            local proxy = setmetatable({}, {__pairs = function(self)
                local step = 0
                return function()
                    step = step + 1
                    if step == 1 then return 'probe_key_' .. n, 'probe_value_' .. n end
                    if step == 2 then return 'probe_bad_' .. n, true end
                    return nil
                end, self, nil
            end})
            return Text.lookup('{x}', proxy)
        end
    )");
    // The first failing call comes before the count, so names that stay in the pool after one such
    // call are already included. Each later call uses fresh key and value names, so a pair that
    // was not released would raise the count.
    EXPECT_NE(run_error("failing_lookup(1)").find("string"), std::string::npos);
    const size_t names = StringPool::instance().size();
    for (int n = 2; n < 6; ++n) run_error("failing_lookup(" + std::to_string(n) + ")");
    EXPECT_EQ(StringPool::instance().size(), names);
}

TEST_F(TextScriptTest, ContextFunctions) {
    // The doubled backslash reaches Lua as \1, a byte of value 1, repeated to the 64 bytes of the
    // context value.
    run("Text.set_context(true, string.rep('\\1', 64), 'ctx', 9)");
    EXPECT_TRUE(truth("Text.substitute_names()"));
    EXPECT_EQ(text("Text.context_name()"), "ctx");
    EXPECT_EQ(number("Text.context_number()"), 9);
    EXPECT_EQ(number("#Text.context_value()"), 64);
    // Checks the last byte, which a copy that stopped early would miss.
    EXPECT_EQ(g_text_context_value[63], 1);
    run("Text.set_context(false, '', 'x', 0)");
    EXPECT_FALSE(truth("Text.substitute_names()"));
    EXPECT_EQ(text("Text.fixed_choice()"), text("Text.fixed_choice(false)"));
}

TEST_F(TextScriptTest, LanguageModule) {
    // The region has to be set before init_language, which works out the available languages from
    // it.
    g_region = 2;
    init_language();
    EXPECT_EQ(number("Languages.count()"), 12);
    EXPECT_EQ(text("Languages.configured()"), kLanguageDefaultText);
    EXPECT_TRUE(truth("Languages.set_number(257)"));  // low byte 1
    EXPECT_EQ(g_language.current, 1);
    // There are 12 languages, numbered 0 to 11. 268 is 256 + 12, so its low byte is the first
    // number past the end.
    EXPECT_FALSE(truth("Languages.set_number(268)"));  // low byte 12
    EXPECT_FALSE(truth("Languages.set_number(10)"));   // excluded in region 2
    EXPECT_TRUE(truth("Languages.set(Language.German)"));
    EXPECT_TRUE(truth("Languages.get() == Language.German"));
    EXPECT_FALSE(truth("Languages.is_east_asian()"));
    EXPECT_TRUE(truth("Languages.set(Language.Chinese)"));
    EXPECT_TRUE(truth("Languages.is_east_asian()"));
    // A plain number is refused here even if it would name a language; set_number is the call that
    // takes numbers.
    EXPECT_NE(run_error("Languages.set(3)").find("Language"), std::string::npos);
    EXPECT_NE(run_error("Languages.save(nil, Language.English, 'x')").find("AsyncFileService expected"), std::string::npos);
}

TEST_F(TextScriptTest, LanguageFileRoundTripThroughTheFileService) {
    char folder[] = "/tmp/language-file-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    {
        FolderFileInterface files("files", folder);
        AsyncFileService service(&files);
        push_async_file_service(L, &service);
        lua_setglobal(L, "service");
        // Nothing completes an operation by itself here: the loop calls update until finished is
        // true and raises an error after about 30 seconds. The read starts only after the save is
        // done, or it could find no file.
        run(R"(
            local function wait(op)
              -- The service's worker may be slow to run on a loaded machine: wait on time, not on a count.
              local deadline = os.time() + 30
              repeat if op:finished() then return op end op:update() until os.time() > deadline
              error('the file operation did not finish')
            end
            saved = wait(Languages.save(service, Language.Polish, 'language.bin')):state()
            target = AsyncReadTarget()
            wait(service:read('language.bin', target))
            read_back = Languages.read(target)
        )");
        EXPECT_TRUE(truth("read_back == Language.Polish"));
        // The service is a C++ local of this block. Script references to it are dropped and
        // collected before the block ends and destroys it.
        run("service = nil target = nil");
        collect();
    }
    // rmdir removes only an empty folder, so the file goes first.
    std::remove((std::string(folder) + "/language.bin").c_str());
    ::rmdir(folder);
}

}  // namespace
