#pragma once
// Shared fixture of the user file tests: a temporary profile folder, a storage root, users and a
// change source that the tests script.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/os/files.h"
#include "host/testing/os_faults.h"
#include "host/thread/thread.h"
#include "platform/files/user_file_store.h"

namespace user_file_test {

// A file that cannot be opened gives an empty string, so check for existence separately where that
// matters.
inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Bypasses the store, so the file gets no header. The parent folder must already exist.
inline void write_raw(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Needs four bytes from at onwards. The casts through unsigned char stop bytes of 0x80 and above
// from sign-extending; bytes 34 12 00 00 give 0x1234.
inline uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// Bit-at-a-time reflected CRC-32, independent of the table the store builds.
inline uint32_t crc32_bitwise(const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    // An empty string gives 0, as the starting value is inverted straight back.
    return ~c;
}

class FakeRoot : public UserFileStorageRoot {
public:
    explicit FakeRoot(const char* folder) : name_(folder) {}
    NameHandle* folder_name() const override { return name_.get(); }
    Name name_;
};

// Users built with the same id_byte share an identity, so give each its own when a change must
// reach just one.
class FakeUser : public UserFileUser {
public:
    explicit FakeUser(uint32_t number, uint8_t id_byte = 1) : id_(InputDeviceId::with_kind(4)), number_(number) {
        id_.identifier[0] = id_byte;
    }
    const InputDeviceId& identity() const override { return id_; }
    bool is_signed_in() const override { return signed_in; }
    uint64_t user_number() const override { return number_; }
    InputDeviceId id_;
    uint64_t number_;
    bool signed_in = true;
};

class FakeChanges : public DeviceChangeSource {
public:
    struct Change {
        InputDeviceId id;
        uint32_t now, before;
    };
    void subscribe(const InputDeviceId&, bool) override {}
    void start() override {}
    void advance(float) override {}
    // Hands out changes in the order they were pushed, one per call. When none is left it returns
    // false and leaves the outputs untouched.
    bool next_change(InputDeviceId* id, uint32_t* now, uint32_t* before) override {
        if (pending.empty()) return false;
        *id = pending.front().id;
        *now = pending.front().now;
        *before = pending.front().before;
        pending.pop_front();
        return true;
    }
    uintptr_t query(uintptr_t) override { return 0; }
    void stop() override { stopped = true; }
    void close() override { closed = true; }
    std::deque<Change> pending;
    bool stopped = false, closed = false;
};

class UserFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be a writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/user_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        profile_ = tmpl;
        host::set_user_profile_folder(profile_.c_str());
        store_ = new UserFileStore(&changes_, &root_, nullptr);
    }
    void TearDown() override {
        // The store goes first, while its folder, root and change source still exist; the folder
        // is removed last.
        delete store_;
        host::testing::reset_file_faults();
        host::set_user_profile_folder(nullptr);
        g_user_files_disabled = 0;
        host::remove_tree(profile_.c_str());
    }

    // The last part must match the name given to root_, so change both together.
    std::string store_folder() const { return profile_ + "/saves/store"; }
    std::string entry_path(const char* entry) const { return store_folder() + "/" + entry; }
    std::string data_path(const char* entry, const char* file) const { return entry_path(entry) + "/" + file + ".usf"; }

    static UserFileDescriptor descriptor(const char* entry, const char* file, uint32_t tag = 0x1234) {
        UserFileDescriptor d;
        UserFileDescriptor::set_name(d.entry_folder_name, entry);
        UserFileDescriptor::set_name(d.data_file_name, file);
        d.format_tag = tag;
        // A payload above 4096 bytes needs a higher limit set by the test.
        d.max_data_size = 4096;
        return d;
    }

    // Updates the store until the handle is final (bounded).
    void run(UserFileRequestHandle* h) {
        // Gives up after 5000 updates, about five seconds or more, so a stuck request fails the
        // test instead of hanging it.
        for (int i = 0; i < 5000 && !async_state_is_final(h->state()); ++i) {
            store_->update(0.016f);
            if (!async_state_is_final(h->state())) host::sleep_ms(1);
        }
        // A failed assertion here returns from run alone; the calling test continues.
        ASSERT_TRUE(async_state_is_final(h->state()));
    }
    // For requests whose handle is gone. It returns quietly at its bound, so callers check the
    // outcome themselves.
    void drain() {
        for (int i = 0; i < 5000 && store_->is_busy(); ++i) {
            store_->update(0.016f);
            host::sleep_ms(1);
        }
    }

    int32_t write(const UserFileDescriptor& d, const std::string& bytes, uint64_t* result = nullptr) {
        UserFileRequestHandle* h = store_->write_async(&user_, d, {bytes.data(), static_cast<uint32_t>(bytes.size())},
                                                       nullptr, {nullptr, 0}, true);
        run(h);
        int32_t s = h->state();
        if (result) *result = h->result();
        delete h;
        return s;
    }
    // The string's current size is the capacity offered to the store, so size it before the call.
    int32_t read(const UserFileDescriptor& d, std::string* bytes, uint64_t* result = nullptr) {
        UserFileRequestHandle* h = store_->read_async(&user_, d, bytes->data(), static_cast<uint32_t>(bytes->size()), false);
        run(h);
        int32_t s = h->state();
        if (result) *result = h->result();
        delete h;
        return s;
    }

    std::string profile_;
    FakeChanges changes_;
    FakeRoot root_{"store"};
    FakeUser user_{7};
    UserFileStore* store_ = nullptr;
};

}  // namespace user_file_test
