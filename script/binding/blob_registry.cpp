/*
 * Finds data blobs by name and opens them for reading, in one of two modes. Before an index is
 * loaded, each name leads to its own loose file, whose header supplies the record; once load_index
 * succeeds, records come from an open-addressed hash table and the data from files named after the
 * hash. File access goes through a replaceable source, of which FolderBlobFiles is the one for a
 * plain folder. BlobLoader opens a stream through the registry and fills the caller's buffer
 * before it returns, leaving the stream with the request until blob_request_free closes it. A
 * mutex guards table lookups against the table being replaced.
 */
#include "script/binding/blob_registry.h"

#include <cinttypes>
#include <cstring>
#include <new>

#include "host/os/files.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/int_hash_map.h"

// Lookups and packed file names both use this hash, so the keys stored in an index must have been
// made with the same function.
uint64_t blob_name_hash(const char* name) { return hash_name_lower64(name, std::strlen(name)); }

namespace {

// Folds the upper half of the key into the lower before the remainder, so both halves affect the
// slot. Key 0x0000000100000005 folds to 4, which is slot 4 of 7. The capacity must be above zero.
uint32_t start_slot(uint64_t key, int32_t capacity) {
    return static_cast<uint32_t>((key >> 32) ^ key) % static_cast<uint32_t>(capacity);
}

// Assembles the value with the lowest byte first, whatever the host's byte order or the pointer's
// alignment: bytes 01 02 00 00 give 513.
uint32_t read_u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Reads exactly n bytes, advancing the stream; false on a short read.
bool read_exact(BlobFileSource* files, BlobStream* stream, void* buffer, uint32_t n) {
    uint32_t got = files->read(stream, buffer, n);
    // Advanced by what really arrived, so the position is right after a short read too.
    stream->position += got;
    return got == n;
}

BlobStream* open_loose(BlobFileSource* files, const char* name) {
    if (!files) fatal_error("blob registry: a loose blob was asked for with no file source");
    PathString path;
    BlobRegistry::loose_file_name(name, &path);
    BlobStream* stream = files->open(path.data, 0, 1);
    if (!stream) fatal_error("blob registry: a loose blob file cannot be opened");
    return stream;
}

// Reads the loose header into out; fatal (stream closed) when the file is short or the tag wrong.
// A record that declares more data than follows the header (readers size their buffers by it) is
// fatal as well. A caller that gives `oversized` refuses damaged files itself: for it each of
// these is reported there (the record zeroed for a short or wrongly tagged file) instead.
void read_loose_header(BlobFileSource* files, BlobStream* stream, BlobRecord* out, bool* oversized = nullptr) {
    unsigned char header[kBlobFileHeaderSize];
    if (!read_exact(files, stream, header, kBlobFileHeaderSize) || read_u32(header) != kBlobFileTag) {
        // A caller that passes the flag keeps the stream open and closes it itself; without the
        // flag the stream is closed here before the fatal error.
        if (oversized) {
            *out = {};
            *oversized = true;
            return;
        }
        files->close(stream);
        fatal_error("blob registry: a loose blob file is short or has the wrong tag");
    }
    std::memcpy(out, header + 4, sizeof(BlobRecord));
    const int64_t file_size = files->size(stream);
    // The first test keeps the unsigned subtraction from wrapping when the file is shorter than a
    // header or its size is negative. With 100 bytes after the header, a declared size of 100 fits
    // and 101 does not.
    const bool fits = file_size >= kBlobFileHeaderSize &&
                      out->size <= static_cast<uint64_t>(file_size) - kBlobFileHeaderSize;
    if (oversized) {
        *oversized = !fits;
    } else if (!fits) {
        files->close(stream);
        fatal_error("blob registry: a loose blob declares more data than its file holds");
    }
}

// Looks at whole components between slashes: "a/../b" is refused, while "a..b/c" passes because no
// component is exactly two dots.
bool path_escapes(const char* path) {
    if (path[0] == '/') return true;
    for (const char* p = path; *p;) {
        const char* end = std::strchr(p, '/');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

FolderBlobFiles::FolderBlobFiles(const char* folder) : folder_(folder ? folder : "") {}

BlobStream* FolderBlobFiles::open(const char* path, uint32_t, uint32_t) {
    if (!path || !*path || path_escapes(path)) return nullptr;
    std::string full = folder_.empty() ? std::string(path) : folder_ + host::kPathSeparator + path;
    host::File* file = host::file_open(full.c_str(), host::FileAccess::read, host::FileCreate::open_existing);
    if (!file) return nullptr;
    auto* stream = new (std::nothrow) BlobStream{file, 0};
    // No stream exists to own the file if its allocation failed, so the handle is closed here and
    // the caller gets null.
    if (!stream) host::file_close(file);
    return stream;
}

uint32_t FolderBlobFiles::read(BlobStream* stream, void* buffer, uint32_t n) {
    uint32_t total = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // One file_read may deliver less than was asked, so this repeats until the buffer is full. A
    // result below n therefore means the end of the file or a read error, and callers treat it as
    // a short read.
    while (total < n) {
        uint32_t got = 0;
        if (!host::file_read(static_cast<host::File*>(stream->handle), bytes + total, n - total, &got) || got == 0)
            break;
        total += got;
    }
    return total;
}

int64_t FolderBlobFiles::size(BlobStream* stream) { return host::file_size(static_cast<host::File*>(stream->handle)); }

void FolderBlobFiles::close(BlobStream* stream) {
    if (!stream) return;
    host::file_close(static_cast<host::File*>(stream->handle));
    delete stream;
}

// ---------------------------------------------------------------------------------------------

BlobReadRequest* blob_request_clear_link(BlobReadRequest* request) {
    // Zeroes the whole request, ownership flags included, and releases nothing. On a request that
    // still owns a buffer or stream, call blob_request_free first.
    std::memset(static_cast<void*>(request), 0, sizeof(BlobReadRequest));
    return request;
}

void blob_request_free(BlobReadRequest* request) {
    // Only what the request owns is released. The buffer given to start_read stays with its
    // caller, as start_read does not set this flag.
    if (request->buffer_owned) {
        engine_heap().free(request->buffer);
        request->buffer = nullptr;
    }
    if (request->stream_owned) {
        if (request->files) request->files->close(request->stream);
        request->stream = nullptr;
    }
}

// constinit guarantees initialisation at compile time, so initialisers of other static objects can
// already use it.
constinit DataBlobFiles g_data_blob_files{};

// ---------------------------------------------------------------------------------------------

BlobRegistry::~BlobRegistry() { engine_heap().free(entries); }

void BlobRegistry::packed_file_name(uint64_t hash, PathString* out) {
    out->init();
    // The top byte becomes a folder and the other 56 bits the file name, both padded with zeros:
    // 0x0123456789abcdef gives "01/23456789abcdef.pb". This spreads the files over at most 256
    // folders.
    out->format("%02" PRIx64 "/%014" PRIx64 ".pb", hash >> 56, static_cast<uint64_t>(hash & 0x00FFFFFFFFFFFFFFull));
}

void BlobRegistry::loose_file_name(const char* name, PathString* out) {
    out->init();
    out->append(name);
    out->append(kLooseBlobSuffix);
}

// The returned slot lies inside the table, so callers hold the lock until they have copied the
// record.
const BlobSlot* BlobRegistry::probe(uint64_t key) const {
    // The empty key marks unused slots, so searching for it would match one of them and report a
    // blob that is not there.
    if (capacity <= 0 || key == empty_key) return nullptr;
    uint32_t i = start_slot(key, capacity);
    // The bound on n ends the search even in a table without an empty slot.
    for (int32_t n = 0; n < capacity; ++n) {
        const BlobSlot& s = entries[i];
        if (s.key == key) return &s;
        if (s.key == empty_key) return nullptr;
        i = (i + 1 == static_cast<uint32_t>(capacity)) ? 0 : i + 1;
    }
    return nullptr;
}

BlobRecord* BlobRegistry::find(BlobRecord* out, const char* name, bool* oversized) {
    if (oversized) *oversized = false;
    if (loaded) {
        const uint64_t key = blob_name_hash(name);
        bool found = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (const BlobSlot* s = probe(key)) {
                *out = s->record;
                found = true;
            }
        }
        // Raised after the guarded block, so the lock is no longer held when the fatal error is
        // reported.
        if (!found) fatal_error("blob registry: a blob name is not in the loaded registry");
        return out;
    }
    BlobStream* stream = open_loose(files, name);
    read_loose_header(files, stream, out, oversized);
    files->close(stream);
    return out;
}

// The caller owns the returned stream. A packed file is returned unread, while a loose one has
// already been read past its header, so the next read starts at the data.
BlobStream* BlobRegistry::open_stream(const BlobReadRequest& request, BlobRecord* out) {
    const char* name = request.name;
    if (loaded) {
        const uint64_t key = blob_name_hash(name);
        bool found = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (const BlobSlot* s = probe(key)) {
                *out = s->record;
                found = true;
            }
        }
        if (!found || !files) fatal_error("blob registry: a blob name is not in the loaded registry, or there is no file source");
        PathString path;
        packed_file_name(key, &path);
        BlobStream* stream = files->open(path.data, 0, 1);
        if (!stream) fatal_error("blob registry: a packed blob file cannot be opened");
        return stream;
    }
    BlobStream* stream = open_loose(files, name);
    // No flag is passed, so a damaged loose file is fatal here, whereas find can report it to its
    // caller.
    read_loose_header(files, stream, out);
    return stream;
}

// Builds a larger table and moves the entries across; n must not be less than the current count.
// Each entry is placed afresh, because its starting slot depends on the capacity. Pointers to old
// slots are invalid afterwards.
bool BlobRegistry::reserve(int32_t n) {
    if (n <= 0) return false;
    const int32_t c = int_hash_capacity_for(n);
    auto* fresh = static_cast<BlobSlot*>(engine_heap().allocate(static_cast<size_t>(c) * sizeof(BlobSlot)));
    // Returns before the old table is touched, so a failed allocation leaves the registry usable.
    if (!fresh) return false;
    for (int32_t i = 0; i < c; ++i) {
        fresh[i].key = empty_key;
        fresh[i].record = {};
    }
    for (int32_t i = 0; i < capacity; ++i) {
        if (entries[i].key == empty_key) continue;
        uint32_t j = start_slot(entries[i].key, c);
        while (fresh[j].key != empty_key) j = (j + 1 == static_cast<uint32_t>(c)) ? 0 : j + 1;
        fresh[j] = entries[i];
    }
    engine_heap().free(entries);
    entries = fresh;
    capacity = c;
    limit = n;
    return true;
}

// For a missing key this returns a free slot that is already counted but still marked empty. The
// caller must write the key into it before the next lookup or growth, or the entry is lost.
BlobSlot* BlobRegistry::find_slot(const uint64_t* key, bool* found) {
    *found = false;
    if (capacity > 0) {
        uint32_t i = start_slot(*key, capacity);
        for (int32_t n = 0; n < capacity; ++n) {
            BlobSlot& s = entries[i];
            if (s.key == *key) {
                *found = true;
                return &s;
            }
            if (s.key == empty_key) {
                if (count < limit) {
                    count += 1;
                    return &s;
                }
                break;
            }
            i = (i + 1 == static_cast<uint32_t>(capacity)) ? 0 : i + 1;
        }
    }
    int32_t grown;
    if (grow_step == 0) fatal_error("blob registry: the fixed-size registry is full");
    // A negative step doubles the limit, with 1 as the least: 0 becomes 1, and 8 becomes 16. A
    // positive step is added to the limit.
    if (grow_step < 0) grown = limit * 2 > 1 ? limit * 2 : 1;
    else grown = limit + grow_step;
    if (!reserve(grown)) throw std::bad_alloc();  // the registry as it was
    uint32_t i = start_slot(*key, capacity);
    while (entries[i].key != empty_key) i = (i + 1 == static_cast<uint32_t>(capacity)) ? 0 : i + 1;
    count += 1;
    return &entries[i];
}

bool BlobRegistry::load_index(const void* bytes, size_t size, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    const auto* p = static_cast<const unsigned char*>(bytes);
    if (!p || size < kBlobIndexHeaderSize) return fail("blob index: shorter than its header");
    if (read_u32(p) != kBlobIndexTag) return fail("blob index: wrong tag");
    const uint32_t n = read_u32(p + 4);
    // The first test keeps the table size within 31 bits, which also makes the cast to int32_t
    // below lossless. The second demands an exact fit, so both cut-off indexes and trailing bytes
    // are refused; two entries need 48 bytes after the header.
    if (n > 0x7FFFFFFFu / kBlobIndexEntrySize || static_cast<uint64_t>(n) * kBlobIndexEntrySize !=
                                                       size - kBlobIndexHeaderSize)
        return fail("blob index: entry count does not match its size");

    // Build into a fresh registry table first, so a refused index leaves this one unchanged.
    BlobRegistry fresh(files);
    // Reserving room for all n entries at once means find_slot does not have to grow during the
    // loop. An empty index skips this because reserve refuses 0, and it leaves a table in which no
    // name is found.
    if (n > 0 && !fresh.reserve(static_cast<int32_t>(n))) return fail("blob index: out of memory");
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char* e = p + kBlobIndexHeaderSize + static_cast<size_t>(i) * kBlobIndexEntrySize;
        const uint64_t key = static_cast<uint64_t>(read_u32(e)) | static_cast<uint64_t>(read_u32(e + 4)) << 32;
        if (key == empty_key) return fail("blob index: an entry has the reserved key");
        bool found = false;
        BlobSlot* s = fresh.find_slot(&key, &found);
        if (found) return fail("blob index: repeated name hash");
        s->key = key;
        s->record = {read_u32(e + 8), read_u32(e + 12), read_u32(e + 16), read_u32(e + 20)};
    }
    // Parsing needed no lock, as it worked on a private table. The old table is freed under the
    // lock, so no lookup can still be reading it.
    std::lock_guard<std::mutex> guard(lock);
    engine_heap().free(entries);
    entries = fresh.entries;
    capacity = fresh.capacity;
    limit = fresh.limit;
    count = fresh.count;
    // The table now belongs to this registry; without this line the destructor of fresh would free
    // it.
    fresh.entries = nullptr;
    loaded = 1;
    return true;
}

bool BlobRegistry::load_index_file(const char* path, std::string* error) {
    if (!files) {
        if (error) *error = "blob index: no file source";
        return false;
    }
    BlobStream* stream = files->open(path, 0, 1);
    if (!stream) {
        if (error) *error = std::string("blob index: cannot open ") + path;
        return false;
    }
    // An index is 24 bytes an entry: one past this bound is no index of a game's blobs, and is not
    // read.
    constexpr int64_t kLargestIndexFile = int64_t{64} << 20;
    if (const int64_t size = files->size(stream); size > kLargestIndexFile) {
        files->close(stream);
        if (error) *error = std::string("blob index: ") + path + " is " + std::to_string(size) + " bytes, more than the " +
                            std::to_string(kLargestIndexFile) + " bytes an index may be";
        return false;
    }
    std::string bytes;
    char chunk[4096];
    for (;;) {
        uint32_t got = files->read(stream, chunk, sizeof chunk);
        stream->position += got;
        bytes.append(chunk, got);
        // A chunk that is not full marks the end, so an 8192-byte file takes two full reads and an
        // empty one. If a read error cuts the data short, the entry count check in load_index
        // refuses it.
        if (got < sizeof chunk) break;
    }
    files->close(stream);
    return load_index(bytes.data(), bytes.size(), error);
}

// ---------------------------------------------------------------------------------------------

void BlobLoader::start_read(BlobReadRequest* request, const char* name, void* buffer, uint32_t size) {
    request->buffer = buffer;
    request->size = size;
    request->bytes_read = 0;
    // Set before anything can go wrong, so the early return below already reports a failure. That
    // return happens before a stream is opened.
    request->status = BlobReadRequest::kStatusFailed;
    const size_t length = std::strlen(name);
    if (length > static_cast<size_t>(BlobReadRequest::kNameCapacity) || (size > 0 && !buffer)) return;
    std::memcpy(request->name, name, length + 1);

    BlobRecord record;
    BlobStream* stream = registry->open_stream(*request, &record);
    request->stream = stream;
    request->files = registry->files;
    // The stream stays open after the read and belongs to the request. A request used again must
    // be freed first, since its stream pointer is overwritten here.
    request->stream_owned = 1;
    uint32_t got = size > 0 ? registry->files->read(stream, buffer, size) : 0;
    stream->position += got;
    request->bytes_read = got;
    // A short read counts as failed, but bytes_read still says how much of the buffer was filled.
    // A size of 0 finishes without reading.
    request->status = got == size ? BlobReadRequest::kStatusFinished : BlobReadRequest::kStatusFailed;
}
