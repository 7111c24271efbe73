// User file bundles read from a bundle file held in memory. Input: the bundle file's bytes. Every
// entry of an accepted bundle is decompressed whole into a buffer of its recorded plain size.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/files/user_file_format.h"
#include "script/binding/compress.h"
#include "script/binding/heap.h"
#include "script/binding/modules/user_file_bundle.h"

namespace {

// Runs a bundle file held in memory through the bundle reader and unpacks its entries. One string
// plays the whole file system: the interface owns it, and each opened stream holds a pointer to
// it. Accepted entries are checked for names and packed size before their bytes are decompressed,
// while a refused file must leave the bundle without entries. The seeds take the opposite way,
// from added entries to serialized bytes.
constexpr uint32_t kMaxPlain = 1u << 22;

// Every request reaches the same string, whatever it names. The object must outlive its streams,
// which point into it.
class OneFile final : public AsyncFileInterface {
public:
    std::string bytes;
    class Stream final : public AsyncFileStream {
    public:
        explicit Stream(std::string* b) : bytes_(b) {}
        int64_t size() override { return static_cast<int64_t>(bytes_->size()); }
        // A position at or past the end gives 0, and that test also keeps the subtraction below
        // from wrapping. With 10 bytes, position 8 and n = 4, two bytes are copied. The position
        // itself is not moved here.
        uint32_t read(void* buffer, uint32_t n) override {
            const size_t at = static_cast<size_t>(position);
            if (at >= bytes_->size()) return 0;
            const uint32_t got = static_cast<uint32_t>(std::min<size_t>(n, bytes_->size() - at));
            std::memcpy(buffer, bytes_->data() + at, got);
            return got;
        }
        // Adds at the end whatever the position is, so writes must come in file order.
        uint32_t write(const void* data, uint32_t n) override {
            bytes_->append(static_cast<const char*>(data), n);
            return n;
        }
        // The stream frees itself, so it must come from new and must not be touched after this
        // call.
        bool close() override {
            delete this;
            return true;
        }

    private:
        std::string* bytes_;
    };
    // Opening for writing empties the string at once; opening for reading leaves it alone. The
    // caller holds the stream until it closes it.
    AsyncFileStream* open(const AsyncFileRequest&, bool write, bool, int64_t) override {
        if (write) bytes.clear();
        return new Stream(&bytes);
    }
    bool remove(const AsyncFileRequest&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    OneFile file;
    file.bytes.assign(reinterpret_cast<const char*>(data), size);
    UserFileBundle bundle;
    bundle.init(&file);
    if (bundle.read_file()) {
        for (int32_t i = 0; i < bundle.count(); ++i) {
            const UserFileBundleEntry* e = bundle.entry(i);
            // The pointer is tested first, and the equal sizes matter because packed_size is
            // passed below as the length of the packed data.
            fuzz::expect(e->packed && static_cast<uint32_t>(e->packed->size) == e->packed_size, "packed bytes of another size");
            fuzz::expect(e->folder_name && e->file_name && e->owner_name, "an entry without its names");
            // The plain size comes from the file, so entries claiming more than 4 MiB are skipped
            // before anything is allocated for them.
            if (e->plain_size > kMaxPlain) continue;
            // An empty entry still asks for one byte, so a null result can only mean that
            // allocation failed.
            void* plain = engine_heap().allocate(e->plain_size ? e->plain_size : 1);
            fuzz::expect(plain != nullptr, "no memory for an entry");
            // Goes in as the room available and is compared afterwards as the length produced.
            uint32_t n = e->plain_size;
            const int32_t r = uncompress_bytes(static_cast<uint8_t*>(plain), &n, e->packed->data, e->packed_size);
            // Failing to decompress is an accepted outcome; only a success must fit the room.
            fuzz::expect(r != kCompressOk || n <= e->plain_size, "decompressed past the room");
            engine_heap().free(plain);
        }
    } else {
        fuzz::expect(bundle.count() == 0, "a refused file added entries");
    }
    bundle.clear();
    bundle.entries.release();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    auto bundle_of = [](const std::string& owner, int entries) {
        OneFile file;
        UserFileBundle b;
        b.init(&file);
        for (int k = 0; k < entries; ++k) {
            // Each entry is a run of one letter: for three entries, 200 of a, 250 of b and 300 of
            // c.
            std::string text(200 + 50 * k, static_cast<char>('a' + k));
            ByteBuffer bytes;
            bytes.init();
            bytes.assign(text.data(), static_cast<uint32_t>(text.size()));
            UserFileDescriptor d;
            UserFileDescriptor::set_name(d.entry_folder_name, ("slot" + std::to_string(k)).c_str());
            UserFileDescriptor::set_name(d.data_file_name, "data");
            b.add(static_cast<uint8_t>(k), bytes, d);
        }
        Name name(owner.c_str(), static_cast<uint32_t>(owner.size()));
        ByteBuffer out;
        out.init();
        b.serialize(name.get(), &out);
        // The bytes are copied out before the buffer that holds them is released.
        std::vector<uint8_t> v(out.data, out.data + out.size);
        out.release();
        b.clear();
        b.entries.release();
        return v;
    };
    seeds.push_back({"empty.bundle", bundle_of("", 0)});
    seeds.push_back({"three.bundle", bundle_of("player", 3)});
    // A valid two-entry bundle without its last 7 bytes, so the reader meets the end of the file
    // early.
    std::vector<uint8_t> cut = bundle_of("player", 2);
    cut.resize(cut.size() - 7);
    seeds.push_back({"cut.bundle", cut});
    return seeds;
}
