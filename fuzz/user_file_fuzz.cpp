// User files: the data file (header, tag word, masking, CRC) and the info file, read through the
// store's real readers from a file holding the input (in the temporary folder, which is memory on
// the machines that run these). An accepted file is written back with the store's writers and
// read again to the same payload or the same texts and stamp.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/os/files.h"
#include "platform/files/user_file_format.h"

namespace {

// Both tag values have bit 31 clear and differ in their low four bits, which the seed names below
// depend on.
constexpr uint32_t kTag = 0x51A7E001u;
constexpr uint32_t kOtherTag = 0x51A7E002u;
constexpr uint32_t kCapacity = 4096;

// The folder is made once, on first use, and its name carries the process id, so fuzzing processes
// running side by side do not overwrite each other's files. An empty TMPDIR counts as unset.
const std::string& folder() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/user_file_fuzz." + std::to_string(getpid());
        host::directory_create(p.c_str());
        return p;
    }();
    return path;
}

std::string path_of(const char* name) { return folder() + "/" + name; }

void put_file(const std::string& path, const uint8_t* data, size_t size) {
    host::File* f = host::file_open(path.c_str(), host::FileAccess::write, host::FileCreate::create_always);
    fuzz::expect(f != nullptr, "cannot write the input file");
    uint32_t put = 0;
    // An empty input skips the write and leaves the newly created file at zero bytes, so the
    // readers meet that case too. A short write stops the run: otherwise the reader would be
    // judged on bytes that are not the input.
    fuzz::expect(size == 0 || (host::file_write(f, data, static_cast<uint32_t>(size), &put) && put == size),
                 "cannot write the input file");
    host::file_close(f);
}

UserFileDescriptor descriptor() {
    UserFileDescriptor d;
    d.format_tag = kTag;
    d.accepted_tag_count = 1;
    d.accepted_tags[0] = kOtherTag;
    return d;
}

// Built from pointer and length, so a zero byte inside a name takes part in the comparison. A name
// without text gives an empty string and so equals an empty one.
std::string text(const Name& n) { return n.get() ? std::string(n.get()->c_str(), n.get()->length()) : std::string(); }

void data_file(const uint8_t* data, size_t size) {
    const std::string input = path_of("input.usf");
    put_file(input, data, size);
    static uint8_t payload[kCapacity];
    const UserFileDescriptor d = descriptor();
    if (!user_file_result_ok(user_file_read_data(input.c_str(), d, payload, kCapacity))) return;
    // Eight bytes of a data file are not payload. The lower bound is tested first because size - 8
    // is unsigned and would wrap for a shorter file; it also covers the four tag bytes copied
    // below.
    fuzz::expect(size >= 8 && size - 8 <= kCapacity, "an accepted data file has a payload the buffer cannot hold");
    const uint32_t n = static_cast<uint32_t>(size - 8);
    uint32_t tag;
    std::memcpy(&tag, data, 4);
    // The writer gets the tag without the masked bit, so a masked input and its plain twin are
    // written back with the same tag.
    tag &= ~kUserFileMaskedBit;
    // The commit is handed just the final path, while the data goes to that path plus ".tmp"; the
    // two names must stay in step.
    const std::string temp = path_of("again.usf.tmp"), final_path = path_of("again.usf");
    fuzz::expect(user_file_result_ok(user_file_write_data(temp.c_str(), tag, payload, n)) &&
                     user_file_result_ok(user_file_commit(final_path.c_str())),
                 "an accepted payload cannot be written");
    static uint8_t again[kCapacity];
    fuzz::expect(user_file_result_ok(user_file_read_data(final_path.c_str(), d, again, kCapacity)),
                 "a written data file does not read");
    // Just the n payload bytes are compared: both buffers are static, and what lies past n may
    // come from an earlier input.
    fuzz::expect(std::memcmp(payload, again, n) == 0, "a written data file reads to another payload");
}

void info_file(const uint8_t* data, size_t size) {
    const std::string input = path_of("info.usf");
    put_file(input, data, size);
    const UserFileDescriptor d = descriptor();
    UserFileInfo info;
    uint64_t code = 0;
    if (!user_file_read_info(input.c_str(), d, &info, &code)) return;
    // The info reader answers twice, by its return value and by the code; the two must agree.
    fuzz::expect(user_file_result_ok(code), "an accepted info file reports a failure");
    const std::string temp = path_of("info_again.usf.tmp"), final_path = path_of("info_again.usf");
    fuzz::expect(user_file_result_ok(user_file_write_info(temp.c_str(), info)) &&
                     user_file_result_ok(user_file_commit(final_path.c_str())),
                 "an accepted info record cannot be written");
    UserFileInfo again;
    fuzz::expect(user_file_read_info(final_path.c_str(), d, &again, &code), "a written info file does not read");
    // Values are compared, not file bytes, so an accepted file may differ from its rewritten form
    // as long as it reads the same.
    fuzz::expect(again.stamp == info.stamp && again.format_tag == info.format_tag && text(again.text1) == text(info.text1) &&
                     text(again.text2) == text(info.text2) && text(again.text3) == text(info.text3) &&
                     text(again.text4) == text(info.text4),
                 "a written info file reads to other values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // The limit of 8192 bytes is well above the largest data file that fits, 4096 + 8 = 4104, so
    // files too big for the buffer still reach the reader.
    if (size > 2 * kCapacity) return 0;
    data_file(data, size);
    info_file(data, size);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    auto read_back = [](const std::string& path) {
        std::vector<uint8_t> bytes(static_cast<size_t>(host::path_file_size(path.c_str())));
        host::File* f = host::file_open(path.c_str(), host::FileAccess::read, host::FileCreate::open_existing);
        uint32_t got = 0;
        if (f) host::file_read(f, bytes.data(), static_cast<uint32_t>(bytes.size()), &got);
        host::file_close(f);
        // Cut to the bytes really read, so a short read leaves no zero tail in the seed.
        bytes.resize(got);
        return bytes;
    };
    std::string payload = "a saved game: batting order, overs bowled, the scorecard so far";
    // The text has 63 characters, so the 40 added make 103 and the masked range ends inside the
    // payload.
    payload += std::string(40, 'x');  // past the 64 masked bytes
    const std::string temp = path_of("seed.usf.tmp"), final_path = path_of("seed.usf");
    for (uint32_t tag : {kTag, kTag | kUserFileMaskedBit, kOtherTag}) {
        user_file_write_data(temp.c_str(), tag, payload.data(), static_cast<uint32_t>(payload.size()));
        user_file_commit(final_path.c_str());
        std::vector<uint8_t> bytes = read_back(final_path);
        // The name holds bit 31 and the low four bits of the tag: kTag gives data_0_1 and
        // kOtherTag data_0_2.
        const std::string stem = "data_" + std::to_string(tag >> 31) + "_" + std::to_string(tag & 0xF);
        seeds.push_back({stem + ".usf", bytes});
        // The intact copy is already stored. Flipping one payload bit and leaving the CRC as
        // written gives a seed for the mismatch path.
        bytes[20] ^= 1;
        seeds.push_back({stem + "_crc.usf", bytes});
    }
    UserFileInfo info;
    info.stamp = 0x0123456789ABCDEFll;
    info.format_tag = kTag;
    info.text1 = Name("Test match");
    info.text2 = Name("Day 3");
    info.text3 = Name("");
    info.text4 = Name("profile");
    // The data seeds' paths are used again, which is fine because their bytes are already in
    // memory.
    user_file_write_info(temp.c_str(), info);
    user_file_commit(final_path.c_str());
    std::vector<uint8_t> bytes = read_back(final_path);
    seeds.push_back({"info.usf", bytes});
    std::vector<uint8_t> long_text = bytes;
    long_text[8] = 0xFF;  // a text length past the record
    seeds.push_back({"info_long_text.usf", long_text});
    seeds.push_back({"info_cut.usf", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)});
    return seeds;
}
