// Byte layouts of data and info files, reading rules and the names a store accepts.
#include <sys/stat.h>

#include "user_file_test_support.h"

using namespace user_file_test;

namespace {

TEST(UserFileCrc, MatchesTheStandardCheckValue) {
    EXPECT_EQ(user_file_crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(user_file_crc32("", 0), 0u);
    // Stepping by 7, which is odd, visits all 256 byte values within the first 256 bytes, so each
    // entry of a lookup table would be exercised. The result is compared with a bit-by-bit
    // computation.
    std::string bytes(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    EXPECT_EQ(user_file_crc32(bytes.data(), 300), crc32_bitwise(bytes));
}

class UserFileFormat : public UserFileFixture {};

TEST_F(UserFileFormat, DataFileHeaderAndMaskByteForByte) {
    // masked is the number of leading payload bytes that are XORed. A payload of up to 64 bytes is
    // masked whole; of 100 bytes, the last 36 are stored as they are.
    struct Case {
        size_t size;
        size_t masked;
    } cases[] = {{0, 0}, {10, 10}, {64, 64}, {100, 64}};
    for (const Case& c : cases) {
        std::string payload(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i) payload[i] = static_cast<char>(0x30 + i);
        UserFileDescriptor d = descriptor("slot", "data", 0x00ABCDEF);
        ASSERT_EQ(write(d, payload), kAsyncSucceeded) << c.size;
        std::string file = read_file(data_path("slot", "data"));
        ASSERT_EQ(file.size(), 8 + c.size);
        // The stored tag is the descriptor's 0x00ABCDEF with the top bit set. That bit tells a
        // reader that the file is masked; a file without it is read as plain bytes, as
        // UnmaskedAndTruncatedFiles shows.
        EXPECT_EQ(le32(file, 0), 0x80ABCDEFu);
        // The checksum covers the payload before masking and is then masked itself, so a reader
        // has to unmask both before comparing.
        EXPECT_EQ(le32(file, 4), crc32_bitwise(payload) ^ kUserFileChecksumMask);
        for (size_t i = 0; i < c.size; ++i) {
            unsigned char expect = static_cast<unsigned char>(payload[i]) ^ (i < c.masked ? kUserFileByteMask : 0);
            ASSERT_EQ(static_cast<unsigned char>(file[8 + i]), expect) << c.size << " at " << i;
        }
    }
}

TEST_F(UserFileFormat, InfoFileLayout) {
    UserFileDescriptor d = descriptor("slot", "data", 0x55);
    UserFileDescriptor::set_name(d.text1, "one");
    UserFileDescriptor::set_name(d.text2, "two!");
    UserFileDescriptor::set_name(d.text3, "");
    UserFileDescriptor::set_name(d.text4, "four4");
    d.stamp = 0x0102030405060708LL;
    d.write_info = 1;
    ASSERT_EQ(write(d, "x"), kAsyncSucceeded);
    std::string info = read_file(entry_path("slot") + "/info.usf");
    std::string record;
    // Builds one text as it lies on disk: its length in four bytes, lowest first, then the
    // characters without a terminator. An empty text is four zero bytes.
    auto piece = [&](const std::string& t) {
        uint32_t n = static_cast<uint32_t>(t.size());
        record.append({static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16), static_cast<char>(n >> 24)});
        record += t;
    };
    // The fourth text comes first on disk, ahead of texts one to three, so the order of the fields
    // in the descriptor is no guide to the record. Here the record is 16 bytes of lengths, 12 of
    // text and 8 of stamp: 36 bytes, and 44 with the header.
    piece("four4");
    piece("one");
    piece("two!");
    piece("");
    record += std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8);
    ASSERT_EQ(info.size(), 8 + record.size());
    EXPECT_EQ(le32(info, 0), 0x55u);  // the info header carries the tag unmasked
    EXPECT_EQ(le32(info, 4), crc32_bitwise(record));
    EXPECT_EQ(info.substr(8), record);
}

// An info record that does not fit fails the whole write, and no data file is left behind, so a
// data file cannot appear without the info that was asked for.
TEST_F(UserFileFormat, InfoRecordTooLargeWritesNothing) {
    UserFileDescriptor d = descriptor("slot", "data");
    UserFileDescriptor::set_name(d.text1, std::string(2100, 'a').c_str());
    d.write_info = 1;
    uint64_t result = 0;
    EXPECT_EQ(write(d, "payload", &result), kAsyncFailed);
    EXPECT_EQ(result, static_cast<uint64_t>(kUserFileInfoTooLarge));
    EXPECT_EQ(host::path_kind(data_path("slot", "data").c_str()), host::PathKind::none);
}

TEST_F(UserFileFormat, ReadRules) {
    UserFileDescriptor d = descriptor("slot", "data", 0x10);
    ASSERT_EQ(write(d, "abcdef"), kAsyncSucceeded);

    std::string exact(6, '?');
    EXPECT_EQ(read(d, &exact), kAsyncSucceeded);
    EXPECT_EQ(exact, "abcdef");

    std::string roomy(10, '?');  // the tail of a larger buffer is left alone
    EXPECT_EQ(read(d, &roomy), kAsyncSucceeded);
    EXPECT_EQ(roomy, "abcdef????");

    // One byte short of the six stored: the read fails instead of delivering the first five.
    std::string tight(5, '?');
    uint64_t result = 0;
    EXPECT_EQ(read(d, &tight, &result), kAsyncFailed);
    EXPECT_EQ(result, static_cast<uint64_t>(kUserFileTooLarge));

    // Only the tag differs, 0x11 against the stored 0x10. The mismatch is reported without
    // touching the caller's buffer.
    UserFileDescriptor other = descriptor("slot", "data", 0x11);
    std::string untouched(6, '?');
    EXPECT_EQ(read(other, &untouched, &result), kAsyncFailed);
    EXPECT_EQ(result, static_cast<uint64_t>(kUserFileBadTag));
    EXPECT_EQ(untouched, "??????");
    // A descriptor may accept several tags. Entry 0 keeps what descriptor() put there, and entry 1
    // adds the tag the file really has.
    other.accepted_tag_count = 2;
    other.accepted_tags[1] = 0x10;
    EXPECT_EQ(read(other, &untouched), kAsyncSucceeded);

    std::string file = read_file(data_path("slot", "data"));
    // Byte 9 is the second payload byte, after the 8-byte header. The tag stays intact, so the
    // read gets as far as the checksum and fails there.
    file[9] ^= 1;
    write_raw(data_path("slot", "data"), file);
    EXPECT_EQ(read(d, &exact, &result), kAsyncFailed);
    EXPECT_EQ(result, static_cast<uint64_t>(kUserFileBadChecksum));

    EXPECT_EQ(read(descriptor("missing", "data", 0x10), &exact, &result), kAsyncFailed);
    EXPECT_EQ(result, static_cast<uint64_t>(kUserFileCannotOpen));
}

TEST_F(UserFileFormat, UnmaskedAndTruncatedFiles) {
    UserFileDescriptor d = descriptor("slot", "data", 0x10);
    // This write makes the folder and the file; the raw writes below replace the file's bytes.
    ASSERT_EQ(write(d, "seed"), kAsyncSucceeded);
    std::string plain = "plain";
    uint32_t crc = crc32_bitwise(plain);
    // A header by hand: tag 0x10 without the top bit, then the checksum unmasked, lowest byte
    // first.
    std::string file = {0x10, 0, 0, 0, static_cast<char>(crc), static_cast<char>(crc >> 8), static_cast<char>(crc >> 16),
                        static_cast<char>(crc >> 24)};
    write_raw(data_path("slot", "data"), file + plain);
    std::string out(5, '?');
    EXPECT_EQ(read(d, &out), kAsyncSucceeded);
    EXPECT_EQ(out, "plain");
    // A file shorter than its header is a failure, never an empty success.
    write_raw(data_path("slot", "data"), std::string("\x10\x00\x00", 3));
    uint64_t result = 0;
    EXPECT_EQ(read(d, &out, &result), kAsyncFailed);
    EXPECT_NE(static_cast<uint32_t>(result), 0u);
}

TEST_F(UserFileFormat, NamesThatWouldLeaveTheStoreAreRefused) {
    const char* bad[] = {"..", ".", "../escape", "a/b", "/tmp/abs", "a\\b", ""};
    for (const char* name : bad) {
        // Each bad name is tried as the folder with a good file name, then as the file in a good
        // folder, since either part alone could change the path.
        for (int field = 0; field < 2; ++field) {
            UserFileDescriptor d = field == 0 ? descriptor(name, "data") : descriptor("slot", name);
            uint64_t result = 0;
            EXPECT_EQ(write(d, "evil", &result), kAsyncFailed) << name;
            EXPECT_EQ(result, static_cast<uint64_t>(kUserFileUnsafeName)) << name;
            std::string buf(4, 0);
            EXPECT_EQ(read(d, &buf, &result), kAsyncFailed) << name;
            EXPECT_EQ(result, static_cast<uint64_t>(kUserFileUnsafeName)) << name;
        }
        // The request is refused through its handle, not by a null return, and the caller still
        // owns that handle and deletes it.
        UserFileRequestHandle* h = store_->delete_async(&user_, descriptor(name, "data"));
        run(h);
        EXPECT_EQ(h->result(), static_cast<uint64_t>(kUserFileUnsafeName)) << name;
        delete h;
    }
    // The storage root's folder name is held to the same rule.
    FakeRoot bad_root("../out");
    // This store is separate from the fixture's, so the loop below has to call its update itself
    // until the request is final.
    UserFileStore other(nullptr, &bad_root, nullptr);
    UserFileRequestHandle* h = other.write_async(&user_, descriptor("slot", "data"), {"x", 1}, nullptr, {nullptr, 0}, true);
    for (int i = 0; i < 5000 && !async_state_is_final(h->state()); ++i) {
        other.update(0);
        host::sleep_ms(1);
    }
    EXPECT_EQ(h->result(), static_cast<uint64_t>(kUserFileUnsafeName));
    delete h;
    // These are the places where "../out" and "../escape" would have landed had the names been
    // joined to the path.
    EXPECT_EQ(host::path_kind((profile_ + "/out").c_str()), host::PathKind::none);
    EXPECT_EQ(host::path_kind((profile_ + "/saves/escape.usf").c_str()), host::PathKind::none);
    EXPECT_EQ(host::path_kind((profile_ + "/saves/escape").c_str()), host::PathKind::none);
}

TEST_F(UserFileFormat, MakeDirectoriesCreatesMissingLevelsOutermostFirst) {
    std::string deep = profile_ + "/a/b/c";
    make_directories(deep.c_str());
    EXPECT_EQ(host::path_kind(deep.c_str()), host::PathKind::directory);
    make_directories(deep.c_str());  // existing: nothing to do
    EXPECT_EQ(host::path_kind(deep.c_str()), host::PathKind::directory);
}

// Cutting a long name could make two names share one file, so the write fails with the host's own
// error code.
TEST_F(UserFileFormat, OverlongPathsAreRefusedNotCut) {
    std::string name(250, 'n');
    uint64_t result = 0;
    EXPECT_EQ(write(descriptor("slot", name.c_str()), "bytes", &result), kAsyncFailed);
    EXPECT_EQ(result, user_file_error_code(host::kErrorFilenameTooLong));
}

}  // namespace
