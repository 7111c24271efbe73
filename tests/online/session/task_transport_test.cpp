// The listing a task-queue host writes into its session document: what a search reads back, and
// the texts of other members or other builds it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/session/task_transport.h"

namespace {

// The listing is written to text, pinned piece by piece, then parsed into a second object, so a
// change made alike to writer and parser still fails on the pinned text.
TEST(TaskSessionListing, ReadsBackWhatItWrites) {
    TaskSessionListing l;
    l.version = 1;
    l.kind_key = -559038737;
    l.port = 47262;
    // The products pass 255 from i = 29 on (261 becomes 5), so the cast wraps them; bytes 0 to 3
    // are 00 09 12 1b, the run looked for below.
    for (int i = 0; i < 32; ++i) l.identity[i] = static_cast<uint8_t>(i * 9);
    l.name = "Amy O'Neil\t \"x\"";
    const std::string text = format_task_listing(l);
    // Pinned: the word, the numbers in decimal, identity and name in hexadecimal.
    EXPECT_EQ(text.substr(0, 24), "taskq 1 -559038737 47262");
    EXPECT_NE(text.find(" 0009121b"), std::string::npos) << text;
    // The name has 15 characters, so 30 hexadecimal digits and the space before them make 31.
    EXPECT_EQ(text.substr(text.size() - 31), " 416d79204f274e65696c0920227822") << text;
    TaskSessionListing back;
    ASSERT_TRUE(parse_task_listing(text.c_str(), &back)) << text;
    EXPECT_EQ(back.version, 1);
    EXPECT_EQ(back.kind_key, -559038737);
    EXPECT_EQ(back.port, 47262);
    EXPECT_EQ(std::memcmp(back.identity, l.identity, 32), 0);
    EXPECT_EQ(back.name, l.name);

    l.name.clear();
    ASSERT_TRUE(parse_task_listing(format_task_listing(l).c_str(), &back));
    EXPECT_EQ(back.name, "");
    l.name = std::string(200, 'n');
    ASSERT_TRUE(parse_task_listing(format_task_listing(l).c_str(), &back));
    EXPECT_EQ(back.name, std::string(127, 'n')) << "a long name is cut to what a listing carries";
}

TEST(TaskSessionListing, RefusesTextsThatAreNoListing) {
    const std::string id(64, 'a');
    EXPECT_FALSE(parse_task_listing(nullptr, nullptr));
    // Numbers sit just past their range: port 0 and 65536, a key of 2^32. Cutting two digits from
    // the identity leaves 31 bytes, and "zz" restores the length but not the digits. "4" is half a
    // byte, and "4100" puts a zero byte in the name.
    const std::string kRefused[] = {
        "",
        "{\"value_number\":0}",
        "taskq 1 5 47262",
        ("taskq 1 5 0 " + id + " 41"),
        ("taskq 1 5 65536 " + id + " 41"),
        ("taskq 256 5 80 " + id + " 41"),
        ("taskq 1 4294967296 80 " + id + " 41"),
        ("taskq 1 5 80 " + id.substr(2) + " 41"),
        ("taskq 1 5 80 " + id.substr(2) + "zz 41"),
        ("taskq 1 5 80 " + id + " 4"),
        ("taskq 1 5 80 " + id + " 4100"),
        ("taskq 1 5 80 " + id + " 41 extra"),
        ("lobby 1 5 80 " + id + " 41"),
    };
    for (const std::string& text : kRefused) {
        TaskSessionListing out;
        // A marker value: a parser that filled in fields before it refused would overwrite the 9.
        out.port = 9;
        EXPECT_FALSE(parse_task_listing(text.c_str(), &out)) << text;
        EXPECT_EQ(out.port, 9) << "a refused text leaves the listing alone";
    }
}

}  // namespace
