/*
 * Exercises the host's operating system layer against the real platform: files and folders, time
 * conversion, UTF-8 and UTF-16 text, and page memory. The file tests work in a temporary folder
 * that their fixture creates and removes, and use injected faults for failures that are hard to
 * provoke. The time and text tests compare with fixed vectors, while the page tests ask the
 * kernel, through mincore and /proc/self/smaps, what really happened to the memory.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/os/files.h"
#include "host/os/page_memory.h"
#include "host/os/time.h"
#include "host/os/utf16.h"
#include "host/testing/os_faults.h"

namespace {

// Gives each test its own new folder, so fixed names such as "t" or "four" cannot collide between
// tests or runs.
class HostFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/host_os_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // Faults are cleared before the folder is removed, so an injected failure cannot disturb
        // the cleanup or reach the next test.
        host::testing::reset_file_faults();
        host::remove_tree(dir_.c_str());
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    std::string dir_;
};

TEST_F(HostFiles, WriteReadRoundTripAndSize) {
    std::string p = path("a.bin");
    host::File* f = host::file_open(p.c_str(), host::FileAccess::write, host::FileCreate::create_always);
    ASSERT_NE(f, nullptr);
    uint32_t put = 0;
    EXPECT_TRUE(host::file_write(f, "hello", 5, &put));
    EXPECT_EQ(put, 5u);
    host::file_close(f);
    f = host::file_open(p.c_str(), host::FileAccess::read, host::FileCreate::open_existing);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(host::file_size(f), 5);
    // The zero fill supplies the terminator that the string comparison needs, since file_read
    // delivers only the five bytes.
    char buf[16] = {};
    uint32_t got = 0;
    EXPECT_TRUE(host::file_read(f, buf, sizeof buf, &got));
    EXPECT_EQ(got, 5u);
    EXPECT_STREQ(buf, "hello");
    // Reading at the end of the file is a success with a count of 0, so callers must detect the
    // end by the count and not by the return value.
    EXPECT_TRUE(host::file_read(f, buf, 8, &got));
    EXPECT_EQ(got, 0u);
    host::file_close(f);
}

TEST_F(HostFiles, MissingFileAndFolderErrors) {
    EXPECT_EQ(host::file_open(path("none").c_str(), host::FileAccess::read, host::FileCreate::open_existing), nullptr);
    EXPECT_EQ(host::last_error(), host::kErrorFileNotFound);
    EXPECT_TRUE(host::directory_create(path("d").c_str()));
    // Creating a folder that exists is a failure with its own code, which lets a caller tell it
    // from a real error.
    EXPECT_FALSE(host::directory_create(path("d").c_str()));
    EXPECT_EQ(host::last_error(), host::kErrorAlreadyExists);
    EXPECT_EQ(host::path_kind(path("d").c_str()), host::PathKind::directory);
    EXPECT_EQ(host::path_kind(path("none").c_str()), host::PathKind::none);
}

TEST_F(HostFiles, MoveReplacesTarget) {
    // Each file holds its own name as content: "t.tmp" is 5 bytes and "t" is 1. A size of 5 after
    // the move therefore proves that the target now has the source's content.
    for (const char* name : {"t.tmp", "t"}) {
        host::File* f = host::file_open(path(name).c_str(), host::FileAccess::write, host::FileCreate::create_always);
        uint32_t put;
        host::file_write(f, name, static_cast<uint32_t>(std::strlen(name)), &put);
        host::file_close(f);
    }
    EXPECT_TRUE(host::file_move_replace(path("t.tmp").c_str(), path("t").c_str()));
    EXPECT_EQ(host::path_file_size(path("t").c_str()), 5);
    EXPECT_EQ(host::path_kind(path("t.tmp").c_str()), host::PathKind::none);
}

TEST_F(HostFiles, FindListsPrefixMatchesWithDotEntries) {
    host::directory_create(path("save1").c_str());
    host::directory_create(path("save2").c_str());
    host::directory_create(path("other").c_str());
    host::FindItem item;
    int count = 0, dots = 0;
    // An empty prefix matches everything: three folders plus "." and ".." make 5 entries, 2 of
    // them starting with a dot.
    host::FindHandle* h = host::find_first(dir_.c_str(), "", &item);
    ASSERT_NE(h, nullptr);
    // find_first has already filled in the first item, so the body must run before find_next is
    // called; a plain while loop would lose that entry.
    do {
        ++count;
        if (item.name[0] == '.') ++dots;
    } while (host::find_next(h, &item));
    host::find_close(h);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(dots, 2);
    count = 0;
    // The prefix also applies to the dot entries, so only save1 and save2 remain.
    h = host::find_first(dir_.c_str(), "save", &item);
    ASSERT_NE(h, nullptr);
    do {
        EXPECT_TRUE(item.is_directory);
        ++count;
    } while (host::find_next(h, &item));
    host::find_close(h);
    EXPECT_EQ(count, 2);
}

// Only a regular file opens, for reading or writing, and no open waits: a FIFO nobody writes, a
// folder, a device and a socket fail with the platform's bad-file-type error (222) and say what
// stands there; a link to nothing is a missing file that says it is a link. A read open with a
// bound refuses a larger file (223) with its size and the bound, before a byte is read.
TEST_F(HostFiles, OnlyARegularFileOpensWithoutWaitingAndWithinItsBound) {
    // No process holds the other end of this FIFO, so a plain blocking open would hang the test.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    ASSERT_TRUE(host::directory_create(path("folder").c_str()));
    ASSERT_EQ(symlink(path("gone").c_str(), path("dangling").c_str()), 0);
    host::File* f = host::file_open(path("four").c_str(), host::FileAccess::write, host::FileCreate::create_always);
    uint32_t put = 0;
    ASSERT_TRUE(host::file_write(f, "abcd", 4, &put));
    host::file_close(f);
    ASSERT_EQ(symlink(path("four").c_str(), path("link").c_str()), 0);
    // Each row gives a path, how to open it, the size bound, the expected error and the expected
    // text. The bound is inclusive: the 4-byte file is refused at 3 and opens at 4, also through a
    // link.
    const struct {
        std::string path;
        host::FileAccess access;
        int64_t bound;
        uint32_t error;  // 0: opens
        const char* said;
    } rows[] = {
        {path("fifo"), host::FileAccess::read, -1, 222, "is a FIFO, not a regular file"},
        {path("fifo"), host::FileAccess::write, -1, 222, "is a FIFO, not a regular file"},
        {path("folder"), host::FileAccess::read, -1, 222, "is a folder, not a regular file"},
        {path("folder"), host::FileAccess::write, -1, 222, "is a folder, not a regular file"},
        {"/dev/zero", host::FileAccess::read, -1, 222, "is a device, not a regular file"},
        {path("dangling"), host::FileAccess::read, -1, 2, "is a symbolic link to nothing"},
        {path("none"), host::FileAccess::read, -1, 2, "is missing"},
        {path("four"), host::FileAccess::read, 3, 223, "is 4 bytes, more than the 3 bytes it may be"},
        {path("four"), host::FileAccess::read, 4, 0, ""},
        {path("link"), host::FileAccess::read, 4, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path + " " + row.said);
        // Write rows use create_always, so they also show that asking for creation does not get
        // past the file type check.
        const host::FileCreate create =
            row.access == host::FileAccess::write ? host::FileCreate::create_always : host::FileCreate::open_existing;
        host::File* opened = host::file_open(row.path.c_str(), row.access, create, row.bound);
        EXPECT_EQ(opened != nullptr, row.error == 0);
        if (opened) {
            // Both rows that open lead to the same file, directly or by the link, and it holds the
            // 4 bytes "abcd".
            EXPECT_EQ(host::file_size(opened), 4);
            host::file_close(opened);
            continue;
        }
        EXPECT_EQ(host::last_error(), row.error);
        char said[160];
        // The failure record belongs to the latest failed open, so it is described before the next
        // row opens anything.
        host::describe_open_failure(host::last_open_failure(), said, sizeof said);
        EXPECT_STREQ(said, row.said);
    }
}

TEST_F(HostFiles, RemoveTreeDoesNotFollowSymlinks) {
    std::string outside = path("outside");
    host::directory_create(outside.c_str());
    host::File* f = host::file_open((outside + "/keep").c_str(), host::FileAccess::write, host::FileCreate::create_always);
    host::file_close(f);
    std::string tree = path("tree");
    host::directory_create(tree.c_str());
    host::directory_create((tree + "/inner").c_str());
    // The link sits one level down, so the check covers the recursive part of remove_tree and not
    // just its top folder.
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/inner/link").c_str()), 0);
    // path_kind looks at the link itself: although it points to a folder, it is reported as a
    // file.
    EXPECT_EQ(host::path_kind((tree + "/inner/link").c_str()), host::PathKind::file);
    // Zero means success. The tree goes, link included, while the file behind the link survives.
    EXPECT_EQ(host::remove_tree(tree.c_str()), 0u);
    EXPECT_EQ(host::path_kind(tree.c_str()), host::PathKind::none);
    EXPECT_EQ(host::path_kind((outside + "/keep").c_str()), host::PathKind::file);
}

TEST_F(HostFiles, InjectedFaults) {
    host::testing::FileFaults faults;
    // The match is only the last part of the full path, so the fault does not need to know the
    // temporary folder's name.
    faults.match = "limited";
    faults.write_limit = 3;
    host::testing::set_file_faults(faults);
    host::File* f = host::file_open(path("limited").c_str(), host::FileAccess::write, host::FileCreate::create_always);
    uint32_t put = 0;
    // A short write still returns true: 6 bytes are asked for, 3 are written, and only the count
    // shows it. Callers must compare the count with what they asked for.
    EXPECT_TRUE(host::file_write(f, "abcdef", 6, &put));  // short, as a full disk can be
    EXPECT_EQ(put, 3u);
    host::file_close(f);
    // A countdown of 0 makes the very next matching open for writing fail; the one after it goes
    // through.
    faults.fail_open_write = 0;
    faults.write_limit = -1;
    host::testing::set_file_faults(faults);
    EXPECT_EQ(host::file_open(path("limited").c_str(), host::FileAccess::write, host::FileCreate::create_always), nullptr);
    EXPECT_EQ(host::last_error(), host::kErrorAccessDeniedCode);
    f = host::file_open(path("limited").c_str(), host::FileAccess::write, host::FileCreate::create_always);
    EXPECT_NE(f, nullptr);  // the countdown fault fired once
    host::file_close(f);
}

TEST_F(HostFiles, ProfileFolderOverrideAndXdg) {
    char buf[512];
    host::set_user_profile_folder(dir_.c_str());
    ASSERT_TRUE(host::user_profile_folder(buf, sizeof buf));
    EXPECT_EQ(std::string(buf), dir_);
    // Passing null drops the override, so the lookup below goes back to the environment.
    host::set_user_profile_folder(nullptr);
    const char* old = getenv("XDG_DATA_HOME");
    // The text is copied because setenv may invalidate the pointer that getenv returned. After
    // that, the old pointer serves only to tell whether the variable was set.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/data/x", 1);
    ASSERT_TRUE(host::user_profile_folder(buf, sizeof buf));
    EXPECT_STREQ(buf, "/data/x/cricket-engine");
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

// A file time counts units of 100 nanoseconds from 1601-01-01 UTC. The expected value adds up the
// Unix seconds times 10000000, the 789 milliseconds as 7890000 units, and the distance from 1601
// to 1970.
TEST(HostTime, FileTimeVectors) {
    // 2000-03-01 12:34:56.789 UTC: 951914096 Unix seconds (computed by hand: 30 years, 7 leap
    // days, plus Jan and Feb 2000).
    host::SystemTime st{2000, 3, 0, 1, 12, 34, 56, 789};
    // The third field of the source time is the day of the week. It is left at 0 although the date
    // is a Wednesday, so the conversion must not depend on it; the way back fills in 3.
    int64_t ft = 0;
    ASSERT_TRUE(host::system_time_to_file_time(st, &ft));
    EXPECT_EQ(ft, 951914096LL * 10000000 + 7890000 + 116444736000000000LL);
    // Going to whole seconds drops the 789 milliseconds instead of rounding up.
    EXPECT_EQ(host::file_time_to_unix_seconds(ft), 951914096);
    host::SystemTime back{};
    ASSERT_TRUE(host::file_time_to_system_time(ft, &back));
    EXPECT_EQ(back.year, 2000);
    EXPECT_EQ(back.month, 3);
    EXPECT_EQ(back.day, 1);
    EXPECT_EQ(back.day_of_week, 3);  // a Wednesday
    EXPECT_EQ(back.milliseconds, 789);
    host::SystemTime epoch{};
    ASSERT_TRUE(host::file_time_to_system_time(0, &epoch));
    EXPECT_EQ(epoch.year, 1601);
    EXPECT_EQ(epoch.day_of_week, 1);  // 1601-01-01 was a Monday
    int64_t now = host::file_time_now();
    // The two clocks are read one after the other, so a second boundary may fall between them; the
    // tolerance of 2 absorbs that.
    EXPECT_NEAR(static_cast<double>(host::file_time_to_unix_seconds(now)), static_cast<double>(time(nullptr)), 2.0);
}

TEST(HostTime, LocalRoundTripsWithUtc) {
    // This rule gives UTC+1 in winter and UTC+2 from the last Sunday of March to the last Sunday
    // of October, whatever zone the machine is set to.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // tzset makes the C library take up the changed TZ value at once.
    tzset();
    host::SystemTime summer{2024, 7, 0, 1, 12, 0, 0, 0};
    int64_t utc, local, again;
    host::system_time_to_file_time(summer, &utc);
    host::file_time_utc_to_local(utc, &local);
    // The first of July falls in summer time, so local time is ahead by two hours: 2 * 3600 *
    // 10000000 = 72000000000 units.
    EXPECT_EQ(local - utc, 2LL * 3600 * 10000000);
    host::file_time_local_to_utc(local, &again);
    EXPECT_EQ(again, utc);
    unsetenv("TZ");
    tzset();
}

TEST(HostUtf16, ConversionsBothWays) {
    const char* text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e-acute, euro, emoji
    char16_t wide[8];
    // The count is in 16-bit units without the terminator: one each for the first three characters
    // and two for the emoji's surrogate pair, 5 in all. The loop below also compares index 5, so
    // the terminator must have been written.
    EXPECT_EQ(host::utf8_to_utf16(text, std::strlen(text), wide, 8), 5u);
    const char16_t expected[] = {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(wide[i], expected[i]) << i;
    char back[16];
    // The way back gives 1 + 2 + 3 + 4 = 10 bytes.
    EXPECT_EQ(host::utf16_to_utf8(wide, 5, back, sizeof back), std::strlen(text));
    EXPECT_STREQ(back, text);
    // A lone surrogate becomes U+FFFD; a short buffer never splits a character.
    const char16_t lone[] = {0xD800, 0x41};
    // U+FFFD takes 3 bytes in UTF-8 and the A takes 1, which makes 4.
    EXPECT_EQ(host::utf16_to_utf8(lone, 2, back, sizeof back), 4u);
    EXPECT_STREQ(back, "\xEF\xBF\xBD" "A");
    // The result is the full length needed, 10, even when the buffer is too small. Three bytes
    // hold the A and the terminator, but not the two-byte e-acute as well, so the output stops
    // after the A.
    EXPECT_EQ(host::utf16_to_utf8(wide, 5, back, 3), 10u);
    EXPECT_STREQ(back, "A");
    // A lead byte whose second byte is missing becomes one replacement character instead of being
    // dropped.
    EXPECT_EQ(host::utf8_to_utf16("\xC3", 1, wide, 8), 1u);
    EXPECT_EQ(wide[0], 0xFFFD);
}

// Fresh pages are not backed until touched, read as zero, and a write lands only where made.
TEST(HostPages, ZeroedPagesTakeMemoryOnlyWhereWritten) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // The extra 100 bytes make the mapping end in a ninth, partly used page, which is why the
    // residency array has 9 entries.
    const size_t size = 8 * page + 100;
    auto* p = static_cast<unsigned char*>(host::map_zeroed_pages(size));
    ASSERT_NE(p, nullptr);
    unsigned char resident[9] = {};
    ASSERT_EQ(mincore(p, size, resident), 0);
    // mincore reports residency in the lowest bit of each byte. This check has to come before any
    // access, since even a read can bring pages in.
    for (unsigned char r : resident) EXPECT_EQ(r & 1, 0);
    p[3 * page] = 7;
    // The last requested byte lies in page 8, the partly used one.
    p[size - 1] = 9;
    size_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += p[i] != 0;
    EXPECT_EQ(sum, 2u);
    // The sum has read every page, so residency is now checked only for the two that were written,
    // 3 and 8.
    ASSERT_EQ(mincore(p, size, resident), 0);
    EXPECT_EQ(resident[3] & 1, 1);
    EXPECT_EQ(resident[8] & 1, 1);
    host::release_pages(p, size);
    // A size of zero yields null and not an empty mapping, so there is nothing to release.
    EXPECT_EQ(host::map_zeroed_pages(0), nullptr);
}

// The VmFlags line of the mapping of /proc/self/smaps that holds `address`; empty when none does.
std::string mapping_flags(const void* address) {
    std::FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return {};
    const auto at = reinterpret_cast<uintptr_t>(address);
    char line[512];
    // Remembers whether the field lines being read belong to the wanted mapping; each new range
    // line sets it again, with the end address excluded.
    bool inside = false;
    std::string flags;
    while (std::fgets(line, sizeof line, f)) {
        // Two successful conversions mark a range line. A field such as "Anonymous:" does begin
        // with a hex digit, but stops at the missing dash after one.
        unsigned long begin = 0, end = 0;
        // A mapping's first line is its range; a line of its fields begins with a name and a colon.
        if (std::sscanf(line, "%lx-%lx ", &begin, &end) == 2) inside = at >= begin && at < end;
        else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            // Skipping the 8 characters of "VmFlags:" leaves the space before the first flag, so a
            // search for " hg" works at any position and cannot match in the middle of a flag.
            flags = line + 8;
            break;
        }
    }
    std::fclose(f);
    return flags;
}

// A reservation advised for large pages keeps the advice on the part later committed (which reads
// as zero) and on the part still reserved.
TEST(HostPages, LargePageAdviceStaysOnCommittedPages) {
    // Without this kernel folder the advice leaves no flag to look for, so the test is skipped and
    // not failed.
    if (access("/sys/kernel/mm/transparent_hugepage", F_OK) != 0) GTEST_SKIP() << "no large pages on request here";
    constexpr size_t kTwoMiB = size_t(2) << 20;
    // Reserves four steps of 2 MiB, aligned to the step, because a large page can only back a
    // range that starts on such a boundary.
    auto* base = static_cast<unsigned char*>(host::reserve_pages(4 * kTwoMiB, kTwoMiB));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % kTwoMiB, 0u);
    // The advice is given before the commit, so the checks below show whether it survives the
    // change to writable memory.
    host::advise_huge_pages(base, 4 * kTwoMiB);
    ASSERT_TRUE(host::commit_pages(base, kTwoMiB));
    // Both ends are read before the write, while the committed part must still be all zero.
    EXPECT_EQ(base[0], 0);
    EXPECT_EQ(base[kTwoMiB - 1], 0);
    base[0] = 1;  // the first write backs the step
    const std::string committed = mapping_flags(base);
    // Two steps in, at 4 MiB, lies beyond the committed 2 MiB. This part must keep the advice but
    // not be writable.
    const std::string reserved = mapping_flags(base + 2 * kTwoMiB);
    EXPECT_NE(committed.find(" hg"), std::string::npos) << committed;
    EXPECT_NE(committed.find(" wr"), std::string::npos) << committed;
    EXPECT_NE(reserved.find(" hg"), std::string::npos) << reserved;
    EXPECT_EQ(reserved.find(" wr"), std::string::npos) << reserved;
    // The release covers the whole reservation, including the three steps that were never
    // committed.
    host::release_pages(base, 4 * kTwoMiB);
}

}  // namespace
