// The store's script classes, driven from Lua in a temporary profile folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "host/os/files.h"
#include "host/thread/thread.h"
#include "platform/files/user_file_script.h"
#include "script/binding/heap.h"
#include "tests/support/script_fixture.h"

namespace {

// The least a user has to provide: an identity, signed in, with a fixed number. It needs no
// constructor arguments, so a script can make one with TestUser().
class ScriptUser : public UserFileUser {
public:
    ScriptUser() : id_(InputDeviceId::with_kind(4)) {}
    const InputDeviceId& identity() const override { return id_; }
    bool is_signed_in() const override { return true; }
    uint64_t user_number() const override { return 5; }
    InputDeviceId id_;
};

// Registered with the user file user class as its base, which lets a TestUser be passed wherever
// the store's script methods expect a user.
LuaBoundClass g_script_user_class;
const LuaClassSpec kScriptUserSpec{.name = "TestUser", .bound = &g_script_user_class, .base = &g_user_file_user_class,
                                   .size_of = lua_size_of<ScriptUser>, .construct = lua_construct_default<ScriptUser>,
                                   .destruct = lua_destruct<ScriptUser>};
LUA_REGISTER_CLASS(kScriptUserSpec);

// The handle returned belongs to the name member, so the root has to outlive the store that asks
// for it. The fixture holds it as a member and deletes the store in TearDown.
class Root : public UserFileStorageRoot {
public:
    NameHandle* folder_name() const override { return name.get(); }
    Name name{"scripted"};
};

class UserFileScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/user_script_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        profile_ = tmpl;
        // Set before the store is made, so that its files go to the temporary folder and not to
        // the real profile.
        host::set_user_profile_folder(profile_.c_str());
        store_ = new UserFileStore(nullptr, &root_, nullptr);
        push_user_file_store(L, store_);
        lua_setglobal(L, "store");
        run("user = TestUser() "
            "function desc(folder, file) local d = UserFileDescriptor() d.folder = folder d.file = file "
            "d.tag = 0x42 d.max_size = 1024 return d end");
    }
    // The order matters: garbage is collected while the store still runs, the store is shut down,
    // the script side is torn down, and only then is the store deleted, since script values may
    // refer to it until that point.
    void TearDown() override {
        collect();
        store_->shutdown();
        ScriptFixture::TearDown();
        delete store_;
        host::set_user_profile_folder(nullptr);
        host::remove_tree(profile_.c_str());
    }
    // Runs frames until the script handle in `name` is finished.
    void finish(const char* name) {
        // The store moves its requests on in update, so each round runs the handle's update and,
        // if it is not finished, one store frame. The loop gives up after 5000 rounds; the
        // assertion then fails, but it leaves only this helper, not the calling test.
        for (int i = 0; i < 5000 && !truth(std::string(name) + ":update()"); ++i) {
            store_->update(0);
            host::sleep_ms(1);
        }
        ASSERT_TRUE(truth(std::string(name) + ":finished()"));
    }

    std::string profile_;
    Root root_;
    UserFileStore* store_ = nullptr;
};

TEST_F(UserFileScript, RefusedBufferSizeLeavesNothingAllocated) {
    EXPECT_EQ(text("UserFileBytes('abc'):text()"), "abc");
    // Collected twice because Lua frees an object that has a finalizer only in a cycle after the
    // one that ran the finalizer.
    collect();
    collect();
    const int64_t before = engine_heap().live_blocks();
    // 400 refused constructions, each caught by pcall so the loop goes on. Losing even one block
    // per attempt would far exceed the limit of 20 checked below.
    run("for i = 1, 200 do pcall(UserFileBytes, -1) pcall(UserFileBytes, 2^40) end");
    collect();
    collect();
    EXPECT_LT(engine_heap().live_blocks() - before, 20);
    EXPECT_NE(run_error("UserFileBytes(-1)").find("size out of range"), std::string::npos);
    EXPECT_NE(run_error("UserFileBytes({})").find("number expected"), std::string::npos);
}

TEST_F(UserFileScript, WriteReadRoundTrip) {
    run("w = store:write(user, desc('slot', 'game'), UserFileBytes('hello world'), nil, UserFileBytes(), true)");
    finish("w");
    EXPECT_EQ(number("w:state()"), kAsyncSucceeded);
    run("dest = UserFileBytes(11) r = store:read(user, desc('slot', 'game'), dest, nil, false)");
    finish("r");
    EXPECT_EQ(number("r:state()"), kAsyncSucceeded);
    EXPECT_EQ(text("dest:text()"), "hello world");
    // A nil previous buffer writes even when nothing changed.
    run("w2 = store:write(user, desc('slot', 'game'), UserFileBytes('hello world'), nil, UserFileBytes(), true)");
    // True as soon as the write is requested, before any store frame has run.
    EXPECT_TRUE(truth("store:pending_changes()"));
    finish("w2");
    EXPECT_EQ(number("w2:state()"), kAsyncSucceeded);
    EXPECT_FALSE(truth("store:busy()"));
    EXPECT_FALSE(truth("store:query()"));
}

// From a script a bad name raises an error in the call itself, where the C++ store hands back a
// failed handle. Nothing is queued, so the store is not busy afterwards.
TEST_F(UserFileScript, UnsafeNamesRaiseAClearError) {
    for (const char* call : {"store:write(user, desc('..', 'x'), UserFileBytes('a'), nil, UserFileBytes(), true)",
                             "store:read(user, desc('ok', '../../x'), UserFileBytes(4), nil, false)",
                             "store:delete(user, desc('a/b', 'x'))", "store:restore(user, desc('', 'x'))"}) {
        std::string error = run_error(std::string("return ") + call);
        EXPECT_NE(error.find("unsafe user file name"), std::string::npos) << call << ": " << error;
    }
    EXPECT_FALSE(truth("store:busy()"));
    EXPECT_NE(run_error("return user_files.user_folder_path('../up')").find("unsafe"), std::string::npos);
    EXPECT_NE(run_error("return store:write(user, 42, UserFileBytes('a'), nil, UserFileBytes(), true)")
                  .find("UserFileDescriptor expected"),
              std::string::npos);
}

TEST_F(UserFileScript, ListingFromScripts) {
    for (const char* folder : {"save000", "save001"}) {
        // The stamp depends on the last digit of the folder name: save000 gets 3 and save001 gets
        // 8, so sorting has something to order by.
        run(std::string("local d = desc('") + folder + "', 'game') d.write_info = true d.text2 = '" + folder +
            "' d.stamp = Int64Value(" + (folder[6] == '0' ? "3" : "8") + ") "
            "w = store:write(user, d, UserFileBytes('data'), nil, UserFileBytes(), true)");
        finish("w");
    }
    run("l = UserFileList() "
        "local d = UserFileDescriptor() d.folder = 'save' d.file = '' d.tag = 0x42 d.max_size = 2048 "
        "d:add_folder_part('') "
        "h = store:list(user, d, 0, 1024, UserFileBytes(), l)");
    finish("h");
    EXPECT_EQ(number("l:count()"), 2);
    // 000 and 001 are taken, so the next free number is 002, kept as text with its leading zeros.
    EXPECT_EQ(text("l.next_number"), "002");
    EXPECT_EQ(number("l.required_kib"), 2);
    run("l:sort()");
    // Sorting puts the larger stamp first, so save001 with 8 comes before save000 with 3.
    EXPECT_EQ(text("l:at(1).folder"), "save001");
    EXPECT_EQ(text("l:at(1).stamp"), "8");
    EXPECT_TRUE(truth("l:at(1).fits"));
    EXPECT_EQ(number("#l.entries"), 2);
    // Counts the returned values: a failed find returns nothing at all, not even nil.
    EXPECT_EQ(number("select('#', l:find('nothing'))"), 0);
    // The second result of find is the position, counted from 1 in the sorted list.
    EXPECT_EQ(number("select(2, l:find('save000'))"), 2);
    EXPECT_EQ(number("l:count_without_marker()"), 2);
    EXPECT_NE(run_error("return l:at(3)").find("index outside"), std::string::npos);
    run("e = l:at(1) l:remove(1) collectgarbage()");
    EXPECT_EQ(text("e.folder"), "save001");  // an entry value is a copy and outlives its removal
    EXPECT_EQ(number("#UserFileList().entries"), 0);
}

TEST_F(UserFileScript, DroppedHandlesAndBuffersStaySafe) {
    // The destination buffer and the handle are dropped at once; the job must not write into freed
    // memory, and the bytes may be collected only after the job is gone.
    run("store:read(user, desc('none', 'x'), UserFileBytes(64), nil, false) collectgarbage() collectgarbage()");
    // Nothing was written to slot/game in this test, so the text read back further down can only
    // have come through the backup and the restore.
    run("local b = UserFileBytes('backed up') bk = store:backup(user, desc('slot', 'game'), b) b = nil collectgarbage()");
    finish("bk");
    EXPECT_EQ(number("bk:state()"), kAsyncSucceeded);
    run("rs = store:restore(user, desc('slot', 'game'))");
    finish("rs");
    run("dest = UserFileBytes(9) r = store:read(user, desc('slot', 'game'), dest, nil, true)");
    finish("r");
    EXPECT_EQ(text("dest:text()"), "backed up");
    run("da = store:delete_all(user)");
    finish("da");
    EXPECT_EQ(number("da:state()"), kAsyncSucceeded);
}

// Requests whose handle and bytes a script drops at once still work on the bytes they were given:
// the buffers freed by the collection are filled with other bytes before the jobs run.
TEST_F(UserFileScript, DroppedOrForgottenRequestsNeverUseCollectedBytes) {
    // Gives the read below 16 real bytes to deliver; a read that found no file would write nothing
    // and prove nothing.
    run("w = store:write(user, desc('slot', 'game'), UserFileBytes('0123456789abcdef'), nil, UserFileBytes(0), false)");
    finish("w");
    // After the collections, new buffers of the same sizes, 16 and 9 bytes, are allocated so that
    // they are likely to land in the freed blocks. A job still holding an old address would then
    // read or overwrite Z's.
    run("local b = UserFileBytes('backed up') store:backup(user, desc('slot', 'game'), b) b = nil "
        "local d = UserFileBytes(16) local r = store:read(user, desc('slot', 'game'), d, nil, false) "
        "store:forget(r) r = nil d = nil collectgarbage() collectgarbage() "
        "junk = {} for i = 1, 64 do junk[i] = UserFileBytes(string.rep('Z', 16)) "
        "junk[64 + i] = UserFileBytes('ZZZZZZZZZ') end");
    // No handle is left to wait on, so the store is run until it has no work.
    for (int i = 0; i < 5000 && store_->is_busy(); ++i) {
        store_->update(0);
        host::sleep_ms(1);
    }
    // Any character other than Z means that the forgotten read wrote into a buffer it no longer
    // had.
    run("bad = 0 for i = 1, 128 do if junk[i]:text():find('[^Z]') then bad = bad + 1 end end");
    EXPECT_EQ(number("bad"), 0);
    // Reads the backup folder directly. Had the backup used its collected source, Z's would come
    // back here.
    run("dest = UserFileBytes(9) r = store:read(user, desc('slot.bak', 'game'), dest, nil, true)");
    finish("r");
    EXPECT_EQ(text("dest:text()"), "backed up");
}

}  // namespace

#include "platform/files/async_file_script.h"
#include "platform/files/folder_files.h"

namespace {

// The service works through the file interface, so the interface is made first and deleted last,
// and both outlive the script side.
class AsyncFileScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        char tmpl[] = "/tmp/async_script_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        files_ = new FolderFileInterface("files", folder_.c_str());
        service_ = new AsyncFileService(files_);
        push_async_file_service(L, service_);
        lua_setglobal(L, "files");
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        delete service_;
        delete files_;
        host::remove_tree(folder_.c_str());
    }
    // Here the handle's own update is enough, with no service frame to run. Running out of rounds
    // is not reported; the state check after the call catches it.
    void finish(const char* name) {
        for (int i = 0; i < 5000 && !truth(std::string(name) + ":update()"); ++i) host::sleep_ms(1);
    }
    std::string folder_;
    FolderFileInterface* files_ = nullptr;
    AsyncFileService* service_ = nullptr;
};

TEST_F(AsyncFileScript, WriteThenReadIntoATarget) {
    // The doubled backslash leaves \7 for Lua, which turns it into the single byte 7.
    run("w = files:write('lang.bin', UserFileBytes('\\7'))");
    finish("w");
    EXPECT_EQ(number("w:state()"), kAsyncSucceeded);
    // The target is given no size: the read makes its bytes as long as the file.
    run("t = AsyncReadTarget() r = files:read('lang.bin', t)");
    finish("r");
    EXPECT_EQ(number("r:state()"), kAsyncSucceeded);
    EXPECT_EQ(number("t.bytes:size()"), 1);
    EXPECT_EQ(number("string.byte(t.bytes:text())"), 7);
    // A dropped read of a missing file, and a target dropped while its read runs, are both safe.
    run("files:read('missing', AsyncReadTarget()) collectgarbage() collectgarbage()");
    // A path leading out of the folder gives a handle that ends as failed, where the user file
    // store raises an error.
    run("m = files:read('../outside', AsyncReadTarget())");
    finish("m");
    EXPECT_EQ(number("m:state()"), kAsyncFailed);
    async_file_query(service_, "lang.bin");
    AsyncOperation* op = async_file_write_byte(service_, 3, "other.bin");
    // The operation belongs to the caller, who updates it until it reports that it is done and
    // only then deletes it.
    for (int i = 0; i < 5000 && !op->update(0); ++i) host::sleep_ms(1);
    EXPECT_EQ(op->state(), kAsyncSucceeded);
    delete op;
}

}  // namespace
