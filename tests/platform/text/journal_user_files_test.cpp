// The journal's file store over the user file store: a read clears the whole buffer first, so
// the bytes after the file read as 0 whatever the buffer held before.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/text/journal_user_files.h"
#include "tests/platform/user_file_test_support.h"

namespace {

using user_file_test::UserFileFixture;

class JournalUserFiles : public UserFileFixture {};

TEST_F(JournalUserFiles, AReadClearsEveryByteOfTheBuffer) {
    UserFileJournalStore journal_store(store_);
    JournalFileSpec target{};
    target.data_file_name = "events";
    target.entry_folder_name = "journal";
    target.max_data_size = 4096;
    // Three whole 4 KiB blocks and a partial one: the second block and the tail dirty, the
    // others already 0.
    constexpr uint32_t kCapacity = 3 * 4096 + 100;
    std::vector<uint8_t> buffer(kCapacity, 0);
    std::memset(buffer.data() + 4096 + 17, 0xAB, 9);
    std::memset(buffer.data() + 3 * 4096, 0xCD, 100);
    buffer[4095] = 1;
    uint32_t size = 0;
    AsyncOperation* read = journal_store.read_async(&user_, target, buffer.data(), kCapacity, &size);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, kCapacity);
    size_t nonzero = 0;
    for (uint8_t b : buffer) nonzero += b != 0;
    EXPECT_EQ(nonzero, 0u);
    run(static_cast<UserFileRequestHandle*>(read));
    delete read;
}

}  // namespace
