// Files below a root folder: refused names touch nothing, names with sub-folders work, writes
// replace their target only whole, and reads fall back to the second folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/os/files.h"
#include "host/testing/os_faults.h"
#include "platform/files/folder_files.h"

namespace {

// Checks, on real temporary folders, the services that keep named files below a root folder. A
// name is first accepted or refused with a reason; an accepted one is opened, written and
// committed or closed, and only then does the target change. The helpers slurp and put go round
// the services, to look at the disk itself or to plant a file there. Injected faults cut writes
// short to show that the old file survives. The last test takes the layer and the async interface
// through the same rules.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Plants a file without the service's name check or temporary file. The folder must already exist,
// since ofstream creates none.
void put(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

class FolderFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X characters.
        char tmpl[] = "/tmp/folder_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The root is only named here, not created: the services have to make it on the first
        // write, and a refused name must leave it absent.
        root_ = dir_ + "/root";
        data_ = dir_ + "/data";
        ASSERT_TRUE(host::directory_create(data_.c_str()));
    }
    void TearDown() override {
        // Faults are lifted first, so they can neither disturb the removal nor reach the next
        // test.
        host::testing::reset_file_faults();
        host::remove_tree(dir_.c_str());
    }

    // Succeeds only if all the bytes were taken and the commit went through. The commit stands
    // first in the condition so that it also runs after a short write; the other way round, the
    // record would be left open.
    bool write(FileSystemService& fs, const char* name, const std::string& bytes) {
        FileRecord* f = fs.open(name, true, false, -1);
        if (!f) return false;
        const uint32_t n = fs.write(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return fs.commit(f) && n == bytes.size();
    }
    std::string read(FileSystemService& fs, const char* name) {
        FileRecord* f = fs.open(name, false, true, -1);
        if (!f) return "<none>";
        std::string bytes(static_cast<size_t>(fs.size(f)), '\0');
        bytes.resize(fs.read(f, bytes.data(), static_cast<uint32_t>(bytes.size())));
        fs.close(f);
        return bytes;
    }

    std::string dir_, root_, data_;
};

TEST(FolderFileNames, OnlyNamesInsideTheFolderAreAccepted) {
    struct Case {
        const char* name;
        // One reason is reported for each name, so the table also settles which rule wins when
        // several are broken: "p.grid.~tmp." is refused for its last dot, not as reserved, and
        // "a\\..\\b" for its backslashes, not as a parent step.
        FileNameCheck check;
    };
    // The rules apply to each step between slashes. A device name is compared without regard to
    // case, up to the first dot and without spaces before it, so "prn .log" is refused while
    // "my.con" passes. COM and LPT need exactly one digit from 1 to 9 or a superscript 1, 2 or 3,
    // in UTF-8 (C2 B9) or as a single byte (B3); "com0" and "com10" are ordinary names.
    const Case cases[] = {
        {"entries.bin", FileNameCheck::ok},
        {"library/entries.bin", FileNameCheck::ok},
        {"data/tables/byte_grid.bin", FileNameCheck::ok},
        {"..name", FileNameCheck::ok},
        {"name..", FileNameCheck::trailing_dot_or_space},
        {"name ", FileNameCheck::trailing_dot_or_space},
        {"folder./x", FileNameCheck::trailing_dot_or_space},
        {"a b.c", FileNameCheck::ok},
        {"", FileNameCheck::empty},
        {"/etc/passwd", FileNameCheck::absolute},
        {"..", FileNameCheck::parent_step},
        {"../escape", FileNameCheck::parent_step},
        {"a/../../escape", FileNameCheck::parent_step},
        {"a/./b", FileNameCheck::parent_step},
        {"a//b", FileNameCheck::empty_step},
        {"folder/", FileNameCheck::empty_step},
        {"a\\..\\b", FileNameCheck::bad_character},
        {"C:name", FileNameCheck::bad_character},
        {"tab\tname", FileNameCheck::bad_character},
        {"what?", FileNameCheck::bad_character},
        {"a*b", FileNameCheck::bad_character},
        {"<in", FileNameCheck::bad_character},
        {"out>", FileNameCheck::bad_character},
        {"pipe|x/y", FileNameCheck::bad_character},
        {"say\"hi\"", FileNameCheck::bad_character},
        {"p.grid.tmp", FileNameCheck::ok},
        {"p.grid.~tmp", FileNameCheck::reserved},
        {"a.~tmp/b", FileNameCheck::reserved},
        {"p.grid.~TMP", FileNameCheck::reserved},
        {"p.grid.~Tmp/x", FileNameCheck::reserved},
        {"p.grid.~tmp.", FileNameCheck::trailing_dot_or_space},
        // Devices in any case, with any extension, in any step.
        {"NUL", FileNameCheck::device_name},
        {"con.txt", FileNameCheck::device_name},
        {"Aux.tar.gz", FileNameCheck::device_name},
        {"prn .log", FileNameCheck::device_name},
        {"saves/com1", FileNameCheck::device_name},
        {"LPT9.bin", FileNameCheck::device_name},
        {"lpt5/x", FileNameCheck::device_name},
        {"COM\xC2\xB9", FileNameCheck::device_name},
        {"LPT\xC2\xB2", FileNameCheck::device_name},
        {"com\xC2\xB3.txt", FileNameCheck::device_name},
        {"lpt\xB3", FileNameCheck::device_name},
        {"CONIN$", FileNameCheck::device_name},
        {"conout$.txt", FileNameCheck::device_name},
        {"saves/Conin$ .log", FileNameCheck::device_name},
        {"com\xC2\xB4", FileNameCheck::ok},
        {"com\xC2\xB9x", FileNameCheck::ok},
        {"conin", FileNameCheck::ok},
        {"conout$x", FileNameCheck::ok},
        {"con$", FileNameCheck::ok},
        {"com0", FileNameCheck::ok},
        {"com10", FileNameCheck::ok},
        {"console", FileNameCheck::ok},
        {"nul_file", FileNameCheck::ok},
        {"my.con", FileNameCheck::ok},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderFiles::check_name(c.name), c.check) << c.name;
    EXPECT_EQ(FolderFiles::check_name(nullptr), FileNameCheck::empty);
    // Each character is fine by itself, so the length alone is the reason.
    EXPECT_EQ(FolderFiles::check_name(std::string(1001, 'x').c_str()), FileNameCheck::too_long);
}

TEST_F(FolderFilesTest, RefusedNamesTouchNoFile) {
    // The data folder is set as the second place to read from, so a refused read has to stay out
    // of that one as well.
    FolderFileSystemService fs("test", root_.c_str(), "", data_.c_str());
    for (const char* name : {"../escape", "a/../../escape", "/tmp/escape"}) {
        EXPECT_EQ(fs.open(name, true, false, -1), nullptr) << name;
        EXPECT_EQ(fs.open(name, false, true, -1), nullptr) << name;
    }
    // Not even the root was made for them.
    EXPECT_EQ(host::path_kind(root_.c_str()), host::PathKind::none);
    // This is where "../escape" would land if it were followed from the root; the next check looks
    // for a temporary file left beside it.
    EXPECT_EQ(host::path_kind((dir_ + "/escape").c_str()), host::PathKind::none);
    EXPECT_EQ(host::path_kind((dir_ + "/escape" + kTemporarySuffix).c_str()), host::PathKind::none);
}

TEST_F(FolderFilesTest, NamesWithFoldersAreWrittenWholeAndReadBack) {
    FolderFileSystemService fs("test", root_.c_str(), "games");
    // The third argument only comes back as the folder name; the files still go straight below the
    // root, as the path read by slurp shows.
    EXPECT_STREQ(fs.folder_name(), "games");
    EXPECT_EQ(read(fs, "library/entries.bin"), "<none>");
    // Neither the root nor "library" exists yet, so this write has to create both.
    ASSERT_TRUE(write(fs, "library/entries.bin", "first"));
    EXPECT_EQ(slurp(root_ + "/library/entries.bin"), "first");
    EXPECT_EQ(read(fs, "library/entries.bin"), "first");
    ASSERT_TRUE(write(fs, "library/entries.bin", "second, longer"));
    EXPECT_EQ(read(fs, "library/entries.bin"), "second, longer");
    // The temporary file must be gone once the commit has put it in the target's place.
    EXPECT_EQ(host::path_kind((root_ + "/library/entries.bin" + kTemporarySuffix).c_str()), host::PathKind::none);
}

TEST_F(FolderFilesTest, AFailedWriteKeepsThePreviousFile) {
    FolderFileSystemService fs("test", root_.c_str(), "");
    ASSERT_TRUE(write(fs, "slot.rec", "good record"));
    host::testing::FileFaults faults;
    faults.match = "slot.rec";
    // Only 3 of the replacement's 25 bytes get through, so the helper must report failure.
    faults.write_limit = 3;
    host::testing::set_file_faults(faults);
    EXPECT_FALSE(write(fs, "slot.rec", "a replacement that is cut"));
    host::testing::reset_file_faults();
    EXPECT_EQ(read(fs, "slot.rec"), "good record");
    // A failed write also cleans up after itself and leaves no temporary file.
    EXPECT_EQ(host::path_kind((root_ + "/slot.rec" + kTemporarySuffix).c_str()), host::PathKind::none);

    // A file in the way of a folder the name needs.
    ASSERT_TRUE(write(fs, "blocker", "x"));
    // "blocker" is a plain file and cannot serve as a folder, so the open already fails, before
    // there is anything to commit.
    EXPECT_EQ(fs.open("blocker/inside.bin", true, false, -1), nullptr);
}

// A file whose name is the target's with ".tmp" after it is a file of its own: writing the
// target leaves it as it was.
TEST_F(FolderFilesTest, AWriteLeavesEveryOtherFileAlone) {
    FolderFileSystemService fs("test", root_.c_str(), "");
    // Written first, so that it would be overwritten or moved away if the service used this name
    // for its own temporary file.
    ASSERT_TRUE(write(fs, "p.grid.tmp", "the script's own file"));
    ASSERT_TRUE(write(fs, "p.grid", "grid"));
    // The first write created the target and this one replaces it; neither may touch the
    // neighbour.
    ASSERT_TRUE(write(fs, "p.grid", "grid, again"));
    EXPECT_EQ(read(fs, "p.grid.tmp"), "the script's own file");
    EXPECT_EQ(read(fs, "p.grid"), "grid, again");
}

// A report shows a refused name escaped, on one line.
TEST(FolderFileNames, RefusedNamesAreReportedEscaped) {
    // The single quote is escaped too, because the report puts the name between single quotes.
    EXPECT_EQ(printable_file_name("a\nb\x7f\\c'd\te"), "a\\nb\\x7f\\\\c\\'d\\te");
    // The second argument limits the length: 4 characters are kept and "..." marks the cut.
    EXPECT_EQ(printable_file_name(std::string(300, 'x').c_str(), 4), "xxxx...");
    EXPECT_EQ(printable_file_name(nullptr), "");
    // The report goes to stderr, so capturing has to start before the name is refused.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FolderFiles::accept_name("grid", "line\nbreak"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "engine: grid: the file name 'line\\nbreak' is refused (a backslash, colon, one of ? * < > | \" or a control "
              "character); "
              "nothing was read or written\n");
}

TEST_F(FolderFilesTest, ReadsFallBackWritesGoToTheRoot) {
    // Needed because put does not create folders.
    ASSERT_TRUE(host::directory_create((data_ + "/tables").c_str()));
    put(data_ + "/tables/grid.bin", "shipped");
    put(data_ + "/only_shipped.bin", "from the data");
    FolderFileSystemService fs("test", root_.c_str(), "", data_.c_str());
    EXPECT_EQ(read(fs, "tables/grid.bin"), "shipped");
    // The edited copy goes below the root and hides the shipped one from now on, while the shipped
    // file itself keeps its bytes.
    ASSERT_TRUE(write(fs, "tables/grid.bin", "edited"));
    EXPECT_EQ(read(fs, "tables/grid.bin"), "edited");
    EXPECT_EQ(slurp(data_ + "/tables/grid.bin"), "shipped");
    // The fallback is decided file by file: the root exists by now, yet a name it lacks is still
    // found in the data folder.
    EXPECT_EQ(read(fs, "only_shipped.bin"), "from the data");
}

TEST_F(FolderFilesTest, TheOtherViewsShareTheRules) {
    FolderFileLayer layer("layer", root_.c_str());
    EXPECT_EQ(layer.open("../escape", 1, 0, -1), nullptr);
    FileHandle* h = layer.open("graphs/header.bin", 1, 0, -1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(layer.write(h, "abcdef", 6), 6);
    layer.close(h);
    h = layer.open("graphs/header.bin", 0, 1, -1);
    ASSERT_NE(h, nullptr);
    // Zeroed and larger than the content: the read asks for 8 bytes and gets 6, and the zeros left
    // over end the string for the comparison.
    char got[8] = {};
    EXPECT_EQ(layer.size(h), 6);
    EXPECT_EQ(layer.read(h, got, 8), 6);
    EXPECT_STREQ(got, "abcdef");
    layer.close(h);

    FolderFileInterface files("async", root_.c_str());
    AsyncFileRequest request{};
    std::snprintf(request.path, sizeof request.path, "%s", "bundles/user.bundle");
    // The last argument announces the size. Exactly 4 bytes follow, so close puts the file in
    // place.
    AsyncFileStream* s = files.open(request, true, false, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->leaves_partial_file());
    EXPECT_EQ(s->write("abcd", 4), 4u);
    s->close();
    EXPECT_EQ(slurp(root_ + "/bundles/user.bundle"), "abcd");
    // Fewer bytes than announced: the target stays as it was.
    s = files.open(request, true, false, 10);
    ASSERT_NE(s, nullptr);
    // Only 2 of the 10 announced bytes arrive, and close has to discard them.
    s->write("xy", 2);
    s->close();
    EXPECT_EQ(slurp(root_ + "/bundles/user.bundle"), "abcd");
    // The request still holds the bundle's path, so this removes the file just checked.
    EXPECT_TRUE(files.remove(request));
    EXPECT_EQ(host::path_kind((root_ + "/bundles/user.bundle").c_str()), host::PathKind::none);
    // Removing follows the same name rules as opening, so a step out of the root is refused by
    // both.
    std::snprintf(request.path, sizeof request.path, "%s", "../x");
    EXPECT_EQ(files.open(request, false, true, -1), nullptr);
    EXPECT_FALSE(files.remove(request));
}

}  // namespace
