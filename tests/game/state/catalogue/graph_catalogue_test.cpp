/*
 * Tests a catalogue of graph slots through its script interface, and the saving of a slot's header
 * to disk. The catalogue keeps built-in slots, whose ids are their indices, apart from library
 * slots, whose ids start at 1024, and lookups and listings draw on both. Saving goes through a
 * file service found in a registry: the header is written first and a local time stamp follows
 * only if that worked. The save tests therefore fix the clock, the time zone and the working
 * directory, which are shared by the whole process and must be put back afterwards.
 */
#include "game/state/catalogue/graph_catalogue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/records/schema_members.h"
#include "host/os/time.h"
#include "host/testing/clock_control.h"
#include "platform/services/service_registry.h"
#include "records/layouts/schema_blob.h"
#include "script/binding/file_system.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_id_table_class;

namespace {

// `first` goes into link.ref_a, which list_ids compares with its last argument. A slot with -1
// there counts as a match for whichever value is asked for.
void add_library_slot(IdTable& t, int32_t id, const char* name, int32_t first) {
    GraphSlot s;
    s.construct();
    s.id = id;
    s.set_name(name);
    s.link.ref_a = first;
    t.library.append_copy(s);
    // The array holds its own copy, so the graph of this local slot has to be released here.
    s.release_graph();
}

void add_builtin(IdTable& t, const char* name) {
    GraphSlot* s = t.builtins.append();
    ASSERT_NE(s, nullptr);
    // The id is set after the append, when count already includes the new slot, so the first one
    // gets 0.
    s->id = t.builtins.count - 1;
    s->set_name(name);
}

class GraphCatalogueScript : public ScriptFixture {
protected:
    IdTable* table = nullptr;
    // The base SetUp goes first because it provides the Lua state. The script creates the table
    // and Lua owns it, so `table` is valid only while the global `cat` keeps it alive.
    void SetUp() override {
        ScriptFixture::SetUp();
        run("cat = IdTable()");
        lua_getglobal(L, "cat");
        table = static_cast<IdTable*>(LuaBinding::to_native(L, &g_id_table_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        ASSERT_NE(table, nullptr);
        for (const char* n : {"zero", "one", "two"}) add_builtin(*table, n);
        // The ids are added out of order on purpose: listings must return them in storage order,
        // not sorted.
        add_library_slot(*table, 1030, "later", 7);
        add_library_slot(*table, 1024, "first user", -1);
        add_library_slot(*table, 1031, "foreign", 9);
        add_library_slot(*table, 1032, "mine", 7);
    }
};

TEST_F(GraphCatalogueScript, LookupsAndListings) {
    EXPECT_EQ(text("cat:slot_name(1024)"), "first user");
    EXPECT_EQ(text("cat:slot_name(2)"), "two");
    // An id past the built-ins, a negative one and an unused library id all give nil and raise no
    // error.
    EXPECT_TRUE(truth("cat:slot_name(5) == nil and cat:slot_name(-1) == nil and cat:slot_name(1100) == nil"));
    // The flags select, in order, library slots matching the last argument, built-ins, and library
    // slots that don't match. For 7 the matches are 1030 and 1032, plus 1024 with its -1.
    EXPECT_EQ(text("table.concat(cat:list_ids(true, false, false, 7), ',')"), "1030,1024,1032");
    EXPECT_EQ(text("table.concat(cat:list_ids(false, true, false, 7), ',')"), "0,1,2");
    EXPECT_EQ(text("table.concat(cat:list_ids(false, false, true, 7), ',')"), "1031");
    // Built-ins are listed before library slots, although their flag comes second.
    EXPECT_EQ(text("table.concat(cat:list_ids(true, true, false, 9), ',')"), "0,1,2,1024,1031");
    EXPECT_EQ(text("cat:slot(1032).name"), "mine");
    EXPECT_EQ(text("cat:slot(1).name"), "one");
    EXPECT_TRUE(truth("cat:slot(3) == nil and cat:slot(-4) == nil"));
    EXPECT_TRUE(truth("cat.is_builtin_id(1023) and not cat.is_builtin_id(1024)"));
    EXPECT_TRUE(truth("cat.builtins:at(0).name == 'zero' and cat.builtins:at(-1) == nil and cat.builtins:at(3) == nil"));
    EXPECT_EQ(number("cat.library:count()"), 4);
    // Destroying twice is harmless; the catalogue destroys its built-ins on collection.
    GraphSlotArray::destroy(table->builtins);
    GraphSlotArray::destroy(table->builtins);
    EXPECT_TRUE(truth("cat.builtins:at(0) == nil"));
    // Dropping the last script reference lets collect() finalise the table, so `table` must not be
    // used after this.
    run("cat = nil");
    collect();
}

// A temporary profile folder as the working directory of one test.
class ProfileFolder {
public:
    ProfileFolder() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/catalogue_profile_XXXXXX";
        dir_ = mkdtemp(pattern);
        previous_ = std::filesystem::current_path();
        // The save code opens its files by relative name, so they land in this folder.
        std::filesystem::current_path(dir_);
    }
    ~ProfileFolder() {
        // Has to come before remove_all, or the process would be left in a deleted working
        // directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    // A missing file reads as an empty string, the same as an empty file.
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir_ + "/" + name); }

private:
    std::string dir_;
    std::filesystem::path previous_;
};

class HeaderSave : public testing::Test {
protected:
    void SetUp() override {
        // The value is copied because setenv may invalidate the pointer from getenv. had_tz tells
        // an unset variable from an empty one, so that TearDown can restore either.
        if (const char* tz = std::getenv("TZ")) saved_tz = tz, had_tz = true;
        setenv("TZ", "UTC", 1);
        tzset();
        // 2026-12-27 08:30:15.75 UTC.
        host::testing::set_clock(host::unix_seconds_to_file_time(1798360215) + 7500000);
        slot.construct();
        slot.id = 1030;
        slot.link.linked = 1, slot.link.ref_a = 4, slot.link.ref_b = 5, slot.link.document_id = 0x400010;
    }
    void TearDown() override {
        host::testing::reset_clock();
        slot.release_graph();
        if (had_tz) {
            setenv("TZ", saved_tz.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Makes the C library read the restored zone; without it, later tests would still run in
        // UTC.
        tzset();
    }
    std::string saved_tz;
    bool had_tz = false;
    GraphSlot slot;
    HostFileSystem files;
};

TEST_F(HeaderSave, WritesTheHeaderBlobAndTheLocalTimeStamp) {
    ProfileFolder folder;
    ServiceRegistry environment;
    environment.set(SaveFile::kFileServiceName, static_cast<FileSystem*>(&files));
    EXPECT_TRUE(SaveFile::write_with_timestamp(nullptr, &environment, slot));
    const std::string blob = folder.read("graph_header_1030.bin");
    ASSERT_FALSE(blob.empty());
    // Loading the blob back checks the stored values without tying the test to the exact bytes.
    GraphicHeader back;
    back.init();
    const SchemaRecordType header{graphic_header_schema::kLayout, nullptr, nullptr, graphic_header_schema::read};
    EXPECT_EQ(SchemaBlob::load(header, &back, RecordBlob{reinterpret_cast<const uint8_t*>(blob.data()),
                                                         static_cast<uint32_t>(blob.size())})
                  .status,
              SchemaLoadStatus::Loaded);
    EXPECT_EQ(back.document_id, 0x400010);
    EXPECT_EQ(back.ref_b, 5);
    // The clock stands at 15.75 seconds, as 7500000 steps of 100 ns are 0.75 s. The stamp cuts the
    // fraction off and doesn't round up to 16.
    EXPECT_EQ(folder.read("graph_header_time.txt"), "2026-12-27 08:30:15");  // unterminated, whole seconds
}

TEST_F(HeaderSave, NoServiceOrFailedOpenWritesNothing) {
    ProfileFolder folder;
    ServiceRegistry empty;
    // A registry without the file service and no registry at all both fail before a file is
    // created.
    EXPECT_FALSE(SaveFile::write_with_timestamp(nullptr, &empty, slot));
    EXPECT_FALSE(SaveFile::write_with_timestamp(nullptr, nullptr, slot));
    EXPECT_FALSE(folder.exists("graph_header_1030.bin") || folder.exists("graph_header_time.txt"));
    // The header file's name is taken by a folder: its open fails, and no stamp follows.
    std::filesystem::create_directory("graph_header_1030.bin");
    ServiceRegistry environment;
    environment.set(SaveFile::kFileServiceName, static_cast<FileSystem*>(&files));
    EXPECT_FALSE(SaveFile::write_with_timestamp(nullptr, &environment, slot));
    EXPECT_FALSE(folder.exists("graph_header_time.txt"));
}

}  // namespace
