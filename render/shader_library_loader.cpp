/*
 * Starts reads of shader and vertex-format libraries, polls them and registers the finished ones,
 * and serializes such libraries into a header part and a data part. A load runs from begin_load,
 * which links a record into the loader's list, through finish_loads, which hands the filled
 * buffers to complete, to the cleanup function registered with the arena. Records belong to the
 * arena and may outlive their loader, so each carries its own copy of the device and file service.
 * The writers collect input through their add calls, and build lays it out in growing byte
 * streams, patching links once the target positions are known.
 */
#include "render/shader_library_loader.h"

#include <algorithm>
#include <cstring>

#include "script/binding/arena.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"

// State of one load, allocated in the caller's arena and linked into the loader's pending_ list.
// The header buffer comes from the same arena and is not freed here, while the data buffer comes
// from the engine heap and has to be freed explicitly.
struct LibraryLoadRecord {
    uint8_t* header;
    void* owner_table;
    uint8_t* header_buffer;
    uint8_t* data_buffer;
    uint32_t header_size;
    uint32_t data_size;
    FileReadRequest request;
    // Negative means no library is registered. Zero is a valid slot, so the zeroed record must be
    // given -1 before cleanup can run.
    int32_t slot;
    uint8_t done;
    LibraryLoadRecord* prev;
    LibraryLoadRecord* next;
    // Null once the record is unlinked or the loader's destructor has walked over it.
    ShaderBlobLoader* loader;
    LibraryLoaderOwner owner;
};

namespace {

// Clearing the pointer lets a later cleanup call this again after the data was already released on
// completion or failure.
void free_data(LibraryLoadRecord* r) {
    if (r->data_buffer) engine_heap().free(r->data_buffer);
    r->data_buffer = nullptr;
}

void close_request(LibraryLoadRecord* r) {
    r->request.buffer.reset();
    if (r->request.handle && r->owner.files) r->owner.files->close(&r->request);
}

}  // namespace

// The prev and next links stay intact, so the remaining records can still unlink from one another
// when their arenas end.
ShaderBlobLoader::~ShaderBlobLoader() {
    // Records live in their arenas; they only forget this loader.
    for (LibraryLoadRecord* r = pending_; r; r = r->next) r->loader = nullptr;
}

const char* ShaderBlobLoader::type_info() { return "ShaderBlobLoader"; }

bool ShaderBlobLoader::begin_load(ArenaScope* arena, const char* name) {
    BlobSizes sizes{};
    // A missing arena, a missing file service or an unknown name ends here, before anything is
    // allocated or registered.
    if (!arena || !owner_.files || !owner_.files->find_blob(name, &sizes)) return false;
    auto* r = static_cast<LibraryLoadRecord*>(arena->allocate(sizeof(LibraryLoadRecord), 8));
    if (!r) return false;
    std::memset(r, 0, sizeof(*r));
    r->slot = -1;
    r->owner = owner_;
    r->loader = this;
    // Selected by the flag that the vertex-format constructor sets; the cleanup function below
    // follows the same choice.
    r->owner_table = vertex_formats_ ? static_cast<void*>(&owner_.device->vertex_format_libraries)
                                     : static_cast<void*>(&owner_.device->shader_libraries);
    // Registered before the buffers exist, so the zeroed pointers and the slot of -1 must already
    // be in place. The arena takes a plain function, hence the choice by flag instead of a virtual
    // call.
    arena->add_cleanup(r, vertex_formats_ ? &VertexFormatLibraryLoader::unload : &ShaderBlobLoader::cleanup);
    r->header_size = sizes.header_size;
    r->data_size = sizes.data_size;
    // At least 16 bytes are requested, so an empty header part still gets a real buffer and null
    // can only mean that the allocation failed.
    r->header_buffer = static_cast<uint8_t*>(arena->allocate(std::max(16u, sizes.header_size), 16));
    r->data_buffer = sizes.data_size ? static_cast<uint8_t*>(engine_heap().allocate(sizes.data_size, 16)) : nullptr;
    // A null data buffer counts as a failure only when the library has a data part; header-only
    // libraries go on with null.
    if (!r->header_buffer || (sizes.data_size && !r->data_buffer)) {
        free_data(r);
        r->done = 1;
        return false;
    }
    r->header = r->header_buffer;
    owner_.files->start_read_parts(&r->request, name, r->header_buffer, sizes.header_size, r->data_buffer, sizes.data_size);
    // New records go to the front, so the list runs from the newest load to the oldest.
    r->next = pending_;
    if (pending_) pending_->prev = r;
    pending_ = r;
    return true;
}

bool ShaderBlobLoader::complete(LibraryLoadRecord* r) {
    ShaderLibraryParts parts{r->header_buffer, r->header_size, r->data_buffer, r->data_size};
    // The slot is passed by address into the record, where cleanup later finds it to release the
    // library.
    ShaderLibrary* lib = ShaderLibrary::create_shaders(owner_.device, &r->slot, parts);
    // The render system adopts a library only while it has none and only from its own device;
    // later loads leave that choice alone.
    if (lib && !g_render_system.shader_library && g_render_system.device == owner_.device) g_render_system.shader_library = lib;
    // The bytecode is no longer needed once the shader objects exist.
    free_data(r);
    return lib != nullptr;
}

// Unlike the shader version, this leaves data_buffer allocated until unload runs.
bool VertexFormatLibraryLoader::complete(LibraryLoadRecord* r) {
    ShaderLibraryParts parts{r->header_buffer, r->header_size, r->data_buffer, r->data_size};
    // The data part stays: its strings are the element names of the library.
    return load_vertex_format_library(owner_.device, &r->slot, parts) != nullptr;
}

// Finished records stay linked until their arena cleanup, so each poll walks them again and skips
// them by done. Because the walk goes from newest to oldest, last_slot_ ends on the earliest
// started load when several succeed in one poll.
void ShaderBlobLoader::finish_loads() {
    for (LibraryLoadRecord* r = pending_; r; r = r->next) {
        if (r->done) continue;
        const int32_t status = owner_.files->status(r->request.handle);
        if (status == kFileReadDone) {
            // A finished read whose library cannot be created leaves last_slot_ as it was, yet is
            // still closed and marked done below, so it is not tried again.
            if (complete(r)) last_slot_ = r->slot;
        } else if (status == kFileReadFailed) {
            free_data(r);
        } else {
            // Any other status means the read is still under way; the record is left untouched for
            // the next poll.
            continue;
        }
        close_request(r);
        r->done = 1;
    }
}

uint32_t ShaderBlobLoader::pending_count() const {
    uint32_t n = 0;
    for (const LibraryLoadRecord* r = pending_; r; r = r->next) n += r->done ? 0 : 1;
    return n;
}

void ShaderBlobLoader::cleanup(void* user) {
    auto* r = static_cast<LibraryLoadRecord*>(user);
    // The device comes from the record's own copy because the loader may be gone by now. Loads
    // that failed or never completed still have slot -1 and skip the release.
    if (r->slot >= 0) ShaderLibrary::release(r->owner.device, r->slot);
    r->slot = -1;
    free_data(r);
    unlink_record(r);
    close_request(r);
}

void VertexFormatLibraryLoader::unload(void* user) {
    auto* r = static_cast<LibraryLoadRecord*>(user);
    // The library has to go before free_data, since its element names point into the data buffer.
    if (r->slot >= 0) unload_vertex_format_library(r->owner.device, r->slot);
    r->slot = -1;
    free_data(r);
    unlink_record(r);
    close_request(r);
}

// Takes the record out of the list before its arena memory disappears. Neighbours may live in
// other arenas, so both sides are patched, and the list head moves only if the loader still exists
// and the record is first.
void ShaderBlobLoader::unlink_record(LibraryLoadRecord* r) {
    if (r->prev) r->prev->next = r->next;
    if (r->next) r->next->prev = r->prev;
    if (r->loader && r->loader->pending_ == r) r->loader->pending_ = r->next;
    r->prev = r->next = nullptr;
    r->loader = nullptr;
}

// ---- Writers ----

namespace {

// Growing byte stream used for both file parts. Places are kept as offsets from the start, not
// pointers, because any append may move the storage.
struct Bytes {
    std::vector<uint8_t> b;
    size_t pos() const { return b.size(); }
    // Pads with zeros to a multiple of the given size, counted from the start of the stream.
    void align(size_t a) {
        while (b.size() % a) b.push_back(0);
    }
    // Returns the offset of zero-filled space to be patched later. Fields left unpatched stay 0,
    // which is how absent lists appear in the output.
    size_t reserve(size_t n) {
        size_t at = b.size();
        b.resize(at + n, 0);
        return at;
    }
    size_t put(const void* p, size_t n) {
        size_t at = reserve(n);
        if (n) std::memcpy(b.data() + at, p, n);
        return at;
    }
    size_t u32(uint32_t v) { return put(&v, 4); }
    void set_u32(size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
    // Stores the signed distance from the field itself to the target: a field at 0x30 leading to
    // 0x80 holds 0x50. Targets written before the field give negative values.
    void set_rel(size_t field, size_t target) {
        int32_t r = static_cast<int32_t>(static_cast<int64_t>(target) - static_cast<int64_t>(field));
        std::memcpy(b.data() + field, &r, 4);
    }
    // Writes the terminating zero too, then pads so the next word is aligned: "abcd" placed at
    // offset 8 ends at 13 and is padded to 16.
    size_t string(const std::string& s) {
        size_t at = put(s.c_str(), s.size() + 1);
        align(4);
        return at;
    }
};

}  // namespace

// The returned index counts within this stage only. The stage must be below kLibraryStageCount, as
// it indexes the array directly.
uint32_t ShaderLibraryWriter::add_shader(uint32_t stage, std::vector<uint8_t> bytecode) {
    shaders_[stage].push_back(std::move(bytecode));
    return static_cast<uint32_t>(shaders_[stage].size() - 1);
}

uint32_t ShaderLibraryWriter::add_program(const GraphicsProgram& program) {
    programs_.push_back(program);
    return static_cast<uint32_t>(programs_.size() - 1);
}

uint32_t ShaderLibraryWriter::add_compute_program(const ComputeProgram& program) {
    compute_programs_.push_back(program);
    return static_cast<uint32_t>(compute_programs_.size() - 1);
}

uint32_t ShaderLibraryWriter::add_constant_buffer(uint32_t flags, std::vector<uint8_t> contents) {
    buffers_.emplace_back(flags, std::move(contents));
    return static_cast<uint32_t>(buffers_.size() - 1);
}

uint32_t ShaderLibraryWriter::add_sampler(const gpu::SamplerDesc& desc) {
    samplers_.push_back(desc);
    return static_cast<uint32_t>(samplers_.size() - 1);
}

// Five words, 20 bytes in all, precede the parts: with a 64-byte header part, the data part starts
// at byte 84.
std::vector<uint8_t> LibraryFile::blob_file(uint32_t type) const {
    Bytes f;
    f.u32(kBlobFileTag);
    f.u32(type);
    f.u32(static_cast<uint32_t>(header.size()));
    f.u32(0);
    f.u32(static_cast<uint32_t>(data.size()));
    f.put(header.data(), header.size());
    f.put(data.data(), data.size());
    return f.b;
}

void ShaderLibraryWriter::add_technique(Technique technique, bool compute) { techniques_[compute ? 1 : 0].push_back(std::move(technique)); }

// Clears the whole struct first because build copies programs out as raw bytes.
GraphicsProgram ShaderLibraryWriter::make_program(int32_t pixel, int32_t vertex) {
    GraphicsProgram p;
    std::memset(&p, 0, sizeof(p));
    // Unused slots hold 0xFFFFFFFF in 64 bits. Casting the arguments to uint32_t before they are
    // widened makes -1 give this same value instead of 64 set bits.
    for (uint64_t& s : p.shaders) s = 0xFFFFFFFFu;
    p.shaders[0] = static_cast<uint32_t>(pixel);
    p.shaders[1] = static_cast<uint32_t>(vertex);
    return p;
}

namespace {
// Orders pointers into the caller's list, which must not change while they are in use. The sort is
// stable, so techniques with equal hashes keep the order they were added in, and build and
// technique_index agree on every position.
std::vector<const ShaderLibraryWriter::Technique*> sorted(const std::vector<ShaderLibraryWriter::Technique>& list) {
    std::vector<const ShaderLibraryWriter::Technique*> out;
    for (const auto& t : list) out.push_back(&t);
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) {
        return library_name_hash(a->name.c_str()) < library_name_hash(b->name.c_str());
    });
    return out;
}
}  // namespace

// Adding another technique can shift the result, so ask only after all of them are in. Gives -1
// for an unknown name and the first one added for a duplicate.
int32_t ShaderLibraryWriter::technique_index(const std::string& name, bool compute) const {
    auto list = sorted(techniques_[compute ? 1 : 0]);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->name == name) return static_cast<int32_t>(i);
    return -1;
}

// Header links are mostly distances from their own field, with two exceptions: bytecode is
// addressed by offset into the data part, and technique state by offset from the state region.
LibraryFile ShaderLibraryWriter::build() const {
    Bytes h, d;
    h.reserve(sizeof(ShaderLibraryHeader));
    h.set_u32(0, library_id);
    h.align(8);
    for (uint32_t s = 0; s < kLibraryStageCount; ++s) {
        // A stage without shaders leaves its header field at 0.
        if (shaders_[s].empty()) continue;
        size_t list = h.u32(static_cast<uint32_t>(shaders_[s].size()));
        h.set_rel(4 + 4 * s, list);
        for (const auto& code : shaders_[s]) {
            d.align(4);
            // The header entry points at the size word, with the code right behind it. A first
            // shader of 10 bytes has its size at 0 and code at 4 to 13, so the next one starts at
            // 16.
            size_t at = d.u32(static_cast<uint32_t>(code.size()));
            d.put(code.data(), code.size());
            h.u32(static_cast<uint32_t>(at));
            h.u32(0);
        }
    }
    if (!compute_programs_.empty()) {
        h.align(4);
        h.set_rel(0x28, h.u32(static_cast<uint32_t>(compute_programs_.size())));
        for (const auto& p : compute_programs_) h.put(&p, sizeof(p));
    }
    if (!programs_.empty()) {
        h.align(4);
        h.set_rel(0x38, h.u32(static_cast<uint32_t>(programs_.size())));
        for (const auto& p : programs_) h.put(&p, sizeof(p));
    }
    if (!buffers_.empty()) {
        // Contents vary in length, so the records are written first and their positions kept; the
        // list that follows then links backwards. A record at 0x60 seen from an entry at 0x80 is
        // stored as -0x20.
        std::vector<size_t> records;
        for (const auto& [flags, contents] : buffers_) {
            h.align(8);
            size_t r = h.reserve(8);
            h.u32(static_cast<uint32_t>(contents.size()));
            h.u32(flags);
            h.put(contents.data(), contents.size());
            records.push_back(r);
        }
        h.align(4);
        h.set_rel(0x3c, h.u32(static_cast<uint32_t>(records.size())));
        for (size_t r : records) {
            size_t entry = h.reserve(4);
            h.set_rel(entry, r);
        }
    }
    // State data: the tables header, then the sampler descriptions and an empty vertex-input table.
    h.align(8);
    // Base for the state offsets stored in the techniques below, so it must be placed before any
    // technique is written.
    const size_t region = h.reserve(4);
    h.set_rel(0x48, region);
    const size_t tables = h.reserve(8);
    h.set_rel(region, tables);
    const size_t samplers = h.u32(static_cast<uint32_t>(samplers_.size()));
    for (const auto& s : samplers_) h.put(&s, sizeof(s));
    h.set_rel(tables, samplers);
    h.set_rel(tables + 4, h.u32(0));

    // Index 0 holds the header fields for graphics techniques, index 1 those for compute, matching
    // techniques_.
    const size_t count_fields[2] = {0x2c, 0x1c}, array_fields[2] = {0x30, 0x20}, name_fields[2] = {0x34, 0x24};
    for (uint32_t k = 0; k < 2; ++k) {
        auto list = sorted(techniques_[k]);
        if (list.empty()) continue;
        h.set_u32(count_fields[k], static_cast<uint32_t>(list.size()));
        h.align(8);
        // Reserves the 80-byte entries together so they stay contiguous; everything of variable
        // length is appended behind them and linked from the entry.
        const size_t array = h.reserve(80 * list.size());
        h.set_rel(array_fields[k], array);
        const size_t names = h.reserve(8 * list.size());
        h.set_rel(name_fields[k], names);
        for (size_t i = 0; i < list.size(); ++i) {
            const Technique& t = *list[i];
            const size_t e = array + 80 * i;
            // Written in the same sorted order as the entries, so a position in the hash table is
            // also the technique's index. The second word of each 8-byte slot stays 0.
            h.set_u32(names + 8 * i, library_name_hash(t.name.c_str()));
            // Serialized state: the technique reference, then the caller's words.
            const size_t record = h.u32(1u | t.state_flags);
            // The reference is the library id plus the sorted index, so it matches what
            // technique_index returns.
            h.u32(library_id);
            h.u32(static_cast<uint32_t>(i));
            for (uint32_t w : t.state_words) h.u32(w);
            // Measured from the state region, not from this field.
            h.set_u32(e, static_cast<uint32_t>(record - region));
            if (!t.passes.empty()) {
                const size_t passes = h.u32(static_cast<uint32_t>(t.passes.size()));
                const size_t records = h.reserve(16 * t.passes.size());
                h.set_rel(e + 0x0c, passes);
                for (size_t p = 0; p < t.passes.size(); ++p) {
                    // The pass number is kept in a single byte, so it only stays distinct for up
                    // to 256 passes.
                    h.b[records + 16 * p] = static_cast<uint8_t>(p);
                    const size_t variants = h.u32(static_cast<uint32_t>(t.passes[p].size()));
                    for (const ShaderVariant& v : t.passes[p]) h.put(&v, sizeof(v));
                    h.set_rel(records + 16 * p + 12, variants);
                }
            }
            if (!t.layouts.empty()) {
                const size_t list_at = h.u32(static_cast<uint32_t>(t.layouts.size()));
                const size_t layouts = h.reserve(32 * t.layouts.size());
                h.set_rel(e + 0x10, list_at);
                for (size_t j = 0; j < t.layouts.size(); ++j) {
                    const Layout& l = t.layouts[j];
                    const size_t r = layouts + 32 * j;
                    h.set_u32(r, l.register_slot);
                    h.set_rel(r + 4, h.string(l.name));
                    h.set_u32(r + 8, l.buffer_index);
                    // The size is looked up at build time, so a constant buffer may be added after
                    // the technique that uses it. An index beyond the buffers, as for a layout
                    // without one, gives 0.
                    h.set_u32(r + 12, l.buffer_index < buffers_.size() ? static_cast<uint32_t>(buffers_[l.buffer_index].second.size()) : 0);
                    h.set_u32(r + 16, static_cast<uint32_t>(l.parameters.size()));
                    if (!l.parameters.empty()) {
                        const size_t params = h.reserve(16 * l.parameters.size());
                        h.set_rel(r + 20, params);
                        for (size_t q = 0; q < l.parameters.size(); ++q) {
                            h.set_u32(params + 16 * q, l.parameters[q].second);
                            if (q < l.components.size() && l.components[q] > 1)
                                h.set_u32(params + 16 * q + 4, std::min<uint32_t>(l.components[q], 4) - 1);
                            h.set_rel(params + 16 * q + 8, h.string(l.parameters[q].first));
                        }
                    }
                }
            }
            if (!t.options.empty()) {
                const size_t list_at = h.u32(static_cast<uint32_t>(t.options.size()));
                const size_t options = h.reserve(24 * t.options.size());
                h.set_rel(e + 0x38, list_at);
                for (size_t j = 0; j < t.options.size(); ++j) {
                    const size_t r = options + 24 * j;
                    h.set_u32(r, t.options[j].kind);
                    h.set_rel(r + 4, h.string(t.options[j].name));
                    h.set_u32(r + 8, t.options[j].bit);
                }
            }
            if (!t.groups.empty()) {
                const size_t list_at = h.u32(static_cast<uint32_t>(t.groups.size()));
                const size_t groups = h.reserve(16 * t.groups.size());
                h.set_rel(e + 0x18, list_at);
                for (size_t j = 0; j < t.groups.size(); ++j) {
                    const Group& g = t.groups[j];
                    const size_t r = groups + 16 * j;
                    h.set_u32(r, g.group_index);
                    h.set_u32(r + 4, static_cast<uint32_t>(g.slots.size()));
                    h.set_rel(r + 8, h.string(g.name));
                    if (!g.slots.empty()) {
                        const size_t slots = h.reserve(12 * g.slots.size());
                        h.set_rel(r + 12, slots);
                        for (size_t q = 0; q < g.slots.size(); ++q) {
                            h.set_u32(slots + 12 * q, g.slots[q].second);
                            h.set_rel(slots + 12 * q + 4, h.string(g.slots[q].first));
                        }
                    }
                }
                // Second list over the same groups, pairing each name hash with the group's index;
                // it follows the order of addition, not hash order.
                const size_t hashed = h.u32(static_cast<uint32_t>(t.groups.size()));
                h.set_rel(e + 0x1c, hashed);
                for (size_t j = 0; j < t.groups.size(); ++j) {
                    h.u32(library_name_hash(t.groups[j].name.c_str()));
                    h.u32(static_cast<uint32_t>(j));
                }
            }
        }
    }
    h.align(16);
    return {std::move(h.b), std::move(d.b)};
}

// The header part holds format records and name hashes, the data part element lists, signatures
// and strings. Links inside the header are relative to their field, except the first word;
// positions in the data part are offsets from its start.
LibraryFile VertexFormatLibraryWriter::build() const {
    Bytes h, d;
    h.u32(0);
    h.u32(static_cast<uint32_t>(formats_.size()));
    const size_t rels = h.reserve(4 * formats_.size());
    // Data part: the string-table offset first, then element lists, pairs and signatures.
    d.u32(0);
    // Ties an element's name field, by offset in the data part, to an entry of the string table.
    struct Fixup {
        uint32_t dest, index;
    };
    std::vector<Fixup> fixups;
    std::vector<std::string> strings;
    for (size_t f = 0; f < formats_.size(); ++f) {
        const Format& fm = formats_[f];
        const uint32_t n = static_cast<uint32_t>(fm.variants.size());
        std::vector<uint32_t> pairs;
        for (const Variant& v : fm.variants) {
            d.align(4);
            const size_t elements = d.u32(static_cast<uint32_t>(v.elements.size()));
            for (const Element& e : v.elements) {
                // The first 8 bytes of each element stay zero as the place of its name, which the
                // fixup records; the six words after them fill the 32 bytes.
                const size_t at = d.reserve(32);
                // The index is taken before the push, so it names the string added next. Repeated
                // semantics are stored once per element.
                fixups.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(strings.size())});
                strings.push_back(e.semantic);
                const uint32_t words[6] = {e.semantic_index, e.format, e.input_slot, e.offset, e.classification, e.step_rate};
                std::memcpy(d.b.data() + at + 8, words, sizeof(words));
            }
            // Written even for an empty signature, as a size of 0, so each pair below has a valid
            // offset.
            const size_t signature = d.u32(static_cast<uint32_t>(v.signature_bytes.size()));
            d.put(v.signature_bytes.data(), v.signature_bytes.size());
            d.align(4);
            const size_t pair = d.u32(static_cast<uint32_t>(elements));
            d.u32(static_cast<uint32_t>(signature));
            pairs.push_back(static_cast<uint32_t>(pair));
        }
        // The list of pair offsets can only follow once all variants of the format are written,
        // since their lengths differ.
        const size_t offsets = d.pos();
        for (uint32_t p : pairs) d.u32(p);

        h.align(4);
        const size_t rec = h.reserve(sizeof(VertexFormat) + 4 * n);
        h.set_rel(rels + 4 * f, rec);
        // Stored in 16 bits, so a format can hold at most 65535 variants.
        uint16_t count = static_cast<uint16_t>(n);
        std::memcpy(h.b.data() + rec, &count, 2);
        h.b[rec + 2] = fm.vertex_slots;
        h.b[rec + 3] = fm.instance_slots;
        h.set_u32(rec + 12, static_cast<uint32_t>(offsets));
        for (uint32_t i = 0; i < n; ++i) h.set_u32(rec + 20 + 4 * i, fm.variants[i].signature);
        // Two zeroed arrays with 8 bytes per variant; a format without variants leaves both links
        // at 0.
        if (n) {
            h.align(8);
            h.set_rel(rec + 4, h.reserve(8 * n));
            h.set_rel(rec + 16, h.reserve(8 * n));
        }
    }
    h.align(4);
    const size_t ids = h.pos();
    h.set_u32(0, static_cast<uint32_t>(ids));
    // Hashes follow the order of the format records, so equal positions belong together.
    for (const Format& fm : formats_) h.u32(library_name_hash(fm.name.c_str()));
    // The string table: 8-byte entries whose second word leads to the text (entry + 1 + word).
    d.align(4);
    const size_t table = d.u32(static_cast<uint32_t>(strings.size()));
    d.set_u32(0, static_cast<uint32_t>(table));
    const size_t entries = d.reserve(8 * strings.size());
    d.u32(static_cast<uint32_t>(fixups.size()));
    for (const Fixup& f : fixups) {
        d.u32(f.dest);
        d.u32(f.index);
    }
    for (size_t i = 0; i < strings.size(); ++i) {
        const size_t text = d.string(strings[i]);
        const size_t entry = entries + 8 * i;
        d.set_u32(entry, static_cast<uint32_t>(strings[i].size()));
        // For an entry at 100 and text at 140 this stores 39, and 100 + 1 + 39 leads back to 140.
        // The length word before it excludes the terminating zero.
        d.set_u32(entry + 4, static_cast<uint32_t>(text - entry - 1));
    }
    return {std::move(h.b), std::move(d.b)};
}
