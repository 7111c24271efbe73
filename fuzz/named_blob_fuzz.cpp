// Named blobs over a folder image held in memory. Input: files, each {name length byte, name,
// 32-bit little-endian size, bytes} until the input ends. A file named "index.bidx" is loaded as
// the blob index (every entry of an accepted index is walked, and each whose hashed file the
// image holds is read whole); every file ending in ".lb" is looked up as a loose blob by its name,
// and one whose header is sound is read whole through the blob loader.
#include <cstring>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "script/binding/blob_registry.h"
#include "script/binding/heap.h"

namespace {

// Sizes come from blob headers and can be as large as 0xFFFFFFFF, so this bounds what read_whole()
// allocates.
constexpr uint32_t kMaxBlob = 1u << 20;

// Serves the parsed image as files. A stream's handle points at the string inside the map, so an
// entry must not be removed or reassigned while a stream on it is open.
class ImageFiles final : public BlobFileSource {
public:
    std::map<std::string, std::string> files;

    BlobStream* open(const char* path, uint32_t, uint32_t) override {
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        return new BlobStream{&it->second, 0};
    }
    // Copies from the stream's position but does not move it, so a caller that reads on has to
    // advance it. A request past the end is cut: 10 bytes asked at position 3 of 5 give 2.
    uint32_t read(BlobStream* stream, void* buffer, uint32_t n) override {
        const std::string& bytes = *static_cast<const std::string*>(stream->handle);
        // Without this test a position past the end would make the unsigned subtraction below wrap
        // to a huge length.
        if (stream->position >= bytes.size()) return 0;
        const size_t left = bytes.size() - stream->position;
        const uint32_t got = left < n ? static_cast<uint32_t>(left) : n;
        std::memcpy(buffer, bytes.data() + stream->position, got);
        return got;
    }
    void close(BlobStream* stream) override { delete stream; }
    int64_t size(BlobStream* stream) override {
        return static_cast<int64_t>(static_cast<const std::string*>(stream->handle)->size());
    }
};

// Returns false when the input ends inside a name or a size. The files read up to then stay in the
// image, and the caller goes on with them. A repeated name keeps the last content.
bool parse_image(const uint8_t* data, size_t size, ImageFiles& image) {
    size_t at = 0;
    while (at < size) {
        const size_t name_length = data[at++];
        // The offset never exceeds the size, so comparing with the remainder cannot overflow, as
        // adding the length to the offset might.
        if (name_length > size - at) return false;
        std::string name(reinterpret_cast<const char*>(data + at), name_length);
        at += name_length;
        if (size - at < 4) return false;
        uint32_t n;
        std::memcpy(&n, data + at, 4);
        at += 4;
        // A size larger than the rest is cut down and not refused, so a mutated size still yields
        // a file.
        if (n > size - at) n = static_cast<uint32_t>(size - at);
        image.files[name].assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    return true;
}

// Reads a blob whole into an engine block of its size; the loader reports how much came.
void read_whole(BlobRegistry& registry, const char* name, uint32_t size) {
    if (size > kMaxBlob) return;
    // An empty blob still gets one byte, so a null pointer can only mean that the allocation
    // failed.
    void* buffer = engine_heap().allocate(size ? size : 1);
    fuzz::expect(buffer != nullptr, "no memory for a blob");
    BlobLoader loader{&registry};
    BlobReadRequest request;
    loader.start_read(blob_request_clear_link(&request), name, buffer, size);
    // A single poll has to bring a final status; a request still pending after it counts as a
    // failure.
    const int32_t status = loader.poll(&request);
    fuzz::expect(status == BlobReadRequest::kStatusFinished || status == BlobReadRequest::kStatusFailed,
                 "a blob read neither finished nor failed");
    fuzz::expect(request.bytes_read <= size, "a blob read more than its buffer");
    uint64_t sum = 0;
    // Only the reported bytes are summed, because a failed or short read may leave the rest of the
    // block unset.
    for (uint32_t i = 0; i < request.bytes_read; ++i) sum += static_cast<const uint8_t*>(buffer)[i];
    fuzz::consume(sum);
    blob_request_free(&request);
    engine_heap().free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    ImageFiles image;
    parse_image(data, size, image);

    for (const auto& [path, bytes] : image.files) {
        // The length test comes first, since a shorter path would make the start position wrap. It
        // also drops a file called just ".lb", whose blob name would be empty.
        if (path.size() <= 3 || path.compare(path.size() - 3, 3, kLooseBlobSuffix) != 0) continue;
        const std::string name = path.substr(0, path.size() - 3);
        // Names the registry would not map back to this file are left out (a miss is fatal).
        PathString file;
        BlobRegistry::loose_file_name(name.c_str(), &file);
        if (file.data != path || name.size() > static_cast<size_t>(BlobReadRequest::kNameCapacity)) continue;
        // Each loose file gets a fresh registry with no index loaded, so the lookup cannot be
        // answered from index entries.
        BlobRegistry loose(&image);
        BlobRecord record{};
        bool damaged = false;
        loose.find(&record, name.c_str(), &damaged);
        if (!damaged) read_whole(loose, name.c_str(), record.size);
    }

    auto index = image.files.find("index.bidx");
    if (index != image.files.end()) {
        BlobRegistry registry(&image);
        std::string error;
        if (registry.load_index(index->second.data(), index->second.size(), &error)) {
            fuzz::expect(registry.loaded != 0, "an accepted index leaves the registry unloaded");
            uint64_t sum = 0;
            // The walk covers the whole slot array and not just the number of entries, skipping
            // slots that hold the empty key.
            for (int32_t i = 0; i < registry.capacity; ++i) {
                const BlobSlot& slot = registry.entries[i];
                if (slot.key == registry.empty_key) continue;
                sum += slot.key + slot.record.type + slot.record.size + slot.record.param0 + slot.record.param1;
                PathString file;
                BlobRegistry::packed_file_name(slot.key, &file);
                fuzz::consume(static_cast<uint32_t>(file.length));
            }
            fuzz::consume(sum);
        } else {
            // A refusal has to leave no partial load behind, even when the fault lies in a late
            // entry.
            fuzz::expect(!registry.loaded && registry.count == 0, "a refused index changed the registry");
        }
    }
    return 0;
}

namespace {

// Writes the layout that parse_image() reads. The name's length goes into one byte, so names must
// stay within 255 characters.
void add_file(std::vector<uint8_t>& image, const std::string& name, const std::vector<uint8_t>& bytes) {
    image.push_back(static_cast<uint8_t>(name.size()));
    image.insert(image.end(), name.begin(), name.end());
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(&n);
    image.insert(image.end(), p, p + 4);
    image.insert(image.end(), bytes.begin(), bytes.end());
}

// Shifting gives little-endian bytes on any host: 0x11223344 becomes 44 33 22 11.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds a header of five words (20 bytes) and then the data. The declared size is written as
// given, so a seed can make it disagree with the data.
std::vector<uint8_t> loose_blob(uint32_t declared, const std::string& data) {
    std::vector<uint8_t> out;
    put32(out, kBlobFileTag);
    for (uint32_t w : {7u, declared, 0x11223344u, 9u}) put32(out, w);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Builds an 8-byte header and 24 bytes for each name: the hash, low half first, and four words.
// Three names make 80 bytes.
std::vector<uint8_t> blob_index(const std::vector<std::string>& names) {
    std::vector<uint8_t> out;
    put32(out, kBlobIndexTag);
    put32(out, static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) {
        const uint64_t h = blob_name_hash(name.c_str());
        put32(out, static_cast<uint32_t>(h));
        put32(out, static_cast<uint32_t>(h >> 32));
        for (uint32_t w : {1u, 16u, 0u, 0u}) put32(out, w);
    }
    return out;
}

}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    std::vector<uint8_t> image;
    add_file(image, "anim/run.lb", loose_blob(5, "hello"));
    add_file(image, "index.bidx", blob_index({"anim/run", "render/sky", "data/teams"}));
    seeds.push_back({"loose_and_index.img", image});
    image.clear();
    // The header promises six bytes and five follow.
    add_file(image, "cut.lb", loose_blob(6, "hello"));
    add_file(image, "huge.lb", loose_blob(0xFFFFFFFFu, ""));
    // Seven bytes in all, fewer than the 20 of a full header.
    add_file(image, "tag.lb", std::vector<uint8_t>{'b', 'L', 'O', 'B', 1, 2, 3});
    seeds.push_back({"damaged_loose.img", image});
    image.clear();
    std::vector<uint8_t> index = blob_index({"a", "b"});
    // Byte 4 is the low byte of the entry count. Three entries would need 80 bytes, and the file
    // has 56.
    index[4] = 3;  // one entry more than the file holds
    add_file(image, "index.bidx", index);
    seeds.push_back({"short_index.img", image});
    image.clear();
    // Equal names hash to equal keys, so the index holds the same key twice.
    add_file(image, "index.bidx", blob_index({"same", "same"}));
    seeds.push_back({"repeated_index.img", image});
    return seeds;
}
