// Checking and loading model files, the pose and bind table of a model, and its release.
#include "render/skinned_model.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/blob_writer.h"
#include "render/range_allocator.h"
#include "render/render_device.h"
#include "render/shader_library.h"
#include "script/binding/arena.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/vector_math.h"

namespace {

// Checks model blobs, builds SkinnedModel objects from them, releases those again, and writes
// blobs in the same layout. model_blob_check must pass before anything else reads a blob, because
// the ModelTables accessors follow its offsets without testing them. SkinnedModel::load then
// creates the model, picks programs through ModelProgramCache, builds the pose and bind table, and
// makes device buffers that meshes share. ModelProgramCache::init has to run before a load for the
// substitute programs to be found. Teardown takes two steps in order: release gives back buffers,
// pose and tables, then destroy frees the mesh array and the object.
int32_t i32_at(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// Offsets count from the field that holds them, not from the blob's start: a field at byte 8
// holding 44 leads to byte 52. Zero means there is no target.
const uint8_t* follow(const uint8_t* field) {
    const int32_t rel = i32_at(field);
    return rel ? field + rel : nullptr;
}

// The blob's tables, resolved from the header.
struct ModelTables {
    // Header offsets passed to these methods are bytes from here. No method tests a range, so they
    // are for blobs whose tables have been checked.
    const uint8_t* base;
    const uint8_t* table(int header_offset) const { return follow(base + header_offset); }
    int32_t count(int header_offset) const {
        const uint8_t* t = table(header_offset);
        return t ? i32_at(t) : 0;
    }
    // A table is a count word followed by one offset per record, so the offset of record 2 sits 4
    // + 8 = 12 bytes into the table. The table must exist and i must be below its count.
    const uint8_t* entry(int header_offset, int32_t i) const { return follow(table(header_offset) + 4 + 4 * static_cast<size_t>(i)); }
    const uint8_t* data() const { return table(48); }
    const ModelMeshRecord* mesh(int32_t i) const { return reinterpret_cast<const ModelMeshRecord*>(entry(32, i)); }
    // Two steps: the table leads to the geometry's record, and that record's first word leads to
    // the text.
    const char* program_name(int32_t g) const { return reinterpret_cast<const char*>(follow(entry(8, g))); }
    int32_t stream_count(int32_t g) const { return i32_at(entry(12, g)); }
    const ModelStreamDesc* streams(int32_t g) const { return reinterpret_cast<const ModelStreamDesc*>(entry(12, g) + 4); }
    const uint32_t* index_list(int32_t k) const { return reinterpret_cast<const uint32_t*>(entry(16, k)); }
    const uint8_t* skin_record(int32_t k) const { return entry(20, k); }
    const float* bounds(int32_t k) const { return reinterpret_cast<const float*>(entry(24, k)); }
    int32_t joint_count() const { return table(28) ? i32_at(table(28)) : 0; }
    // Unlike the other tables, the joints follow their count directly as records, with no offsets
    // between. Valid only when joint_count() is above 0.
    const ModelJointRecord* joints() const { return reinterpret_cast<const ModelJointRecord*>(table(28) + 4); }
    // Bind data entry 0: its records and their count, or null.
    const ModelBindRecord* binds(int32_t* count) const {
        *count = 0;
        // The parameter hides the method of the same name, hence this->. A blob without bind data
        // gives null and a count of 0.
        if (this->count(40) <= 0) return nullptr;
        const uint8_t* b = entry(40, 0);
        *count = i32_at(b + 8);
        return reinterpret_cast<const ModelBindRecord*>(follow(b + 4));
    }
};

// A joint's parent is no joint (-1) or one before it, so one pass in index order meets every
// parent before its children.
bool parent_before(int32_t parent, int32_t joint) { return parent == -1 || (parent >= 0 && parent < joint); }

// Range tests for offsets read from the blob, which may hold any value. Positions are worked out
// in 64 bits and compared with size before anything is read through them.
struct Bounds {
    const uint8_t* base;
    size_t size;
    bool inside(const uint8_t* p, uint64_t n) const {
        if (!p || p < base) return false;
        const uint64_t at = static_cast<uint64_t>(p - base);
        // Written as a subtraction so that a huge n cannot wrap: with size 100 and at 96, n = 8
        // fails against the 4 bytes left. n = 0 exactly at the end passes.
        return at <= size && n <= size - at;
    }
    // The target of the offset field at p, when n bytes there are inside and it lies on a
    // multiple of `alignment` (records are read in place as structures).
    const uint8_t* at(const uint8_t* field, uint64_t n, int64_t alignment = 4) const {
        // The offset field must itself be inside before it is read. A zero offset counts as no
        // target here, so callers that allow a missing table test for zero first.
        if (!inside(field, 4) || i32_at(field) == 0) return nullptr;
        const int64_t pos = static_cast<int64_t>(field - base) + i32_at(field);
        // Alignment is measured from the blob's start, which serves for real addresses because
        // model_blob_check accepts only a blob on a multiple of 4.
        if (pos < 0 || static_cast<uint64_t>(pos) > size || pos % alignment != 0) return nullptr;
        return inside(base + pos, n) ? base + pos : nullptr;
    }
    bool text(const uint8_t* from, int32_t rel) const {
        const int64_t pos = static_cast<int64_t>(from - base) + rel;
        if (rel == 0 || pos < 0 || static_cast<uint64_t>(pos) >= size) return false;
        // The closing zero must be found before the blob ends; otherwise a later strlen would run
        // past it.
        return std::memchr(base + pos, 0, size - static_cast<size_t>(pos)) != nullptr;
    }
    // A table of `count` offsets to records of n bytes each; returns the count or -1.
    int32_t table(const uint8_t* header_field, uint64_t n) const {
        // A missing table is valid and counts as 0, apart from -1 for a broken one.
        if (i32_at(header_field) == 0) return 0;
        const uint8_t* t = at(header_field, 4);
        if (!t) return -1;
        const int32_t c = i32_at(t);
        if (c < 0 || !inside(t + 4, 4ull * static_cast<uint64_t>(c))) return -1;
        for (int32_t i = 0; i < c; ++i)
            if (!at(t + 4 + 4 * static_cast<size_t>(i), n)) return -1;
        return c;
    }
};

}  // namespace

// Goes from the outside in: first the tables and their records, then the ranges those records
// state, then the numbers meshes use to point into other tables, and last the index values. Each
// stage reads only what an earlier one has proven to be inside. Returning false leaves nothing to
// undo, as nothing is allocated.
bool model_blob_check(const void* blob, size_t size) {
    const Bounds b{static_cast<const uint8_t*>(blob), size};
    // Loaders keep files in aligned memory; every record is then aligned as its fields need.
    if (!blob || size < 52 || reinterpret_cast<uintptr_t>(blob) % 4 != 0) return false;
    const ModelTables t{b.base};
    const int32_t geometries = b.table(b.base + 8, 4);
    // Only the count word of each stream list is covered here; the 20-byte descriptions behind it
    // are checked once that count is known.
    const int32_t stream_lists = b.table(b.base + 12, 4);
    const int32_t index_lists = b.table(b.base + 16, 12);
    const int32_t skins = b.table(b.base + 20, 20);
    const int32_t bounds = b.table(b.base + 24, 24);
    const int32_t meshes = b.table(b.base + 32, sizeof(ModelMeshRecord));
    const int32_t bind_tables = b.table(b.base + 40, 12);
    // Programs and stream lists are looked up by the same geometry number, so both tables must be
    // equally long.
    if (geometries < 0 || stream_lists != geometries || index_lists < 0 || skins < 0 || bounds < 0 || meshes < 0 || bind_tables < 0)
        return false;
    // The data region has no length of its own: it runs to the end of the blob and may be empty,
    // but its offset must be there.
    const uint8_t* data = b.at(b.base + 48, 0, 1);
    if (!data) return false;
    const uint64_t data_size = size - static_cast<size_t>(data - b.base);
    auto in_data = [&](uint64_t offset, uint64_t n) { return offset <= data_size && n <= data_size - offset; };
    for (int32_t g = 0; g < geometries; ++g) {
        const uint8_t* geo = t.entry(8, g);
        if (!b.text(geo, i32_at(geo))) return false;
        const int32_t n = t.stream_count(g);
        // load gives each geometry kModelMaxStreams places in its buffer cache, so a longer list
        // would spill into the next geometry's places.
        if (n < 0 || n > kModelMaxStreams || !b.inside(t.entry(12, g) + 4, 20ull * static_cast<uint64_t>(n))) return false;
        for (int32_t k = 0; k < n; ++k)
            if (!in_data(t.streams(g)[k].data_offset, t.streams(g)[k].size)) return false;
    }
    for (int32_t k = 0; k < index_lists; ++k) {
        const uint32_t* l = t.index_list(k);
        if (!in_data(l[0], static_cast<uint64_t>(l[1]) * l[2])) return false;
    }
    // Joints: inline records with names inside and parents before their children.
    if (i32_at(b.base + 28) != 0) {
        const uint8_t* jt = b.at(b.base + 28, 4);
        if (!jt) return false;
        const int32_t c = i32_at(jt);
        // At most 32767 joints, so that every parent number fits the int16_t that load stores it
        // in. A record is 72 bytes: name offset, parent and a 64-byte matrix.
        if (c < 0 || c > 0x7FFF || !b.inside(jt + 4, 72ull * static_cast<uint64_t>(c))) return false;
        const auto* j = reinterpret_cast<const ModelJointRecord*>(jt + 4);
        for (int32_t i = 0; i < c; ++i)
            if (!b.text(reinterpret_cast<const uint8_t*>(&j[i]), j[i].name) || !parent_before(j[i].parent, i)) return false;
    }
    // Only entry 0 is checked, since ModelTables::binds reads no other.
    if (bind_tables > 0) {
        const uint8_t* bd = t.entry(40, 0);
        const int32_t c = i32_at(bd + 8);
        const uint8_t* recs = b.at(bd + 4, 0);
        // A record is 160 bytes: name offset, parent, 24 bytes that load does not read, and two
        // 64-byte matrices.
        if (c < 0 || c > 0x7FFF || !recs || !b.inside(recs, 160ull * static_cast<uint64_t>(c))) return false;
        const auto* r = reinterpret_cast<const ModelBindRecord*>(recs);
        for (int32_t i = 0; i < c; ++i)
            if (!b.text(reinterpret_cast<const uint8_t*>(&r[i]), r[i].name) || !parent_before(r[i].parent, i)) return false;
    }
    for (int32_t m = 0; m < meshes; ++m) {
        const ModelMeshRecord* r = t.mesh(m);
        // Only the upper end of index_list is tested here: a negative one means the mesh has no
        // indices. The same holds for skin_record below.
        if (r->geometry < 0 || r->geometry >= geometries || r->index_list >= index_lists || r->bounds < 0 || r->bounds >= bounds ||
            r->vertex_count < 0)
            return false;
        if (r->skin_record >= skins) return false;
        // The vertices the mesh states are in every stream of its geometry, before anything is
        // allocated for them or a draw reads them.
        const uint64_t vertex_end = uint64_t{r->first_vertex} + static_cast<uint64_t>(r->vertex_count);
        for (int32_t k = 0; k < t.stream_count(r->geometry); ++k) {
            const ModelStreamDesc& d = t.streams(r->geometry)[k];
            // Only the low byte of stride is the vertex size. With first_vertex 10, 20 vertices
            // and a stride of 32, the stream needs at least 30 * 32 = 960 bytes; the 64-bit
            // product cannot wrap.
            if (vertex_end * (d.stride & 0xFF) > d.size) return false;
        }
        // The indices it draws (of the width its index format gives) are in its list's bytes (the
        // product of the list's two factors), and each names one of its vertices.
        if (r->index_list >= 0) {
            const uint32_t* l = t.index_list(r->index_list);
            const uint32_t width = r->index_format == 1 ? 4 : 2;
            if (uint64_t{r->index_count} * width > static_cast<uint64_t>(l[1]) * l[2]) return false;
            const uint8_t* values = data + l[0];
            for (uint32_t i = 0; i < r->index_count; ++i) {
                uint32_t v = 0;
                // Copied rather than read as a word, because the list's data offset is not
                // required to be a multiple of 4.
                if (width == 4) std::memcpy(&v, values + 4 * static_cast<size_t>(i), 4);
                else v = static_cast<uint32_t>(values[2 * i]) | static_cast<uint32_t>(values[2 * i + 1]) << 8;
                // Indices count from the mesh's first vertex, not the stream's: with first_vertex
                // 10 and 20 vertices, 0 to 19 are valid. load puts first_vertex into the stream
                // offset instead.
                if (v >= static_cast<uint32_t>(r->vertex_count)) return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

ModelProgramCache::Pair ModelProgramCache::pairs[5] = {};
// The order matters: name k here pairs with name k below, load turns places 0 to 3 into program
// slots 1 to 4, and it treats place 4 apart.
const char* const ModelProgramCache::kKeyNames[5] = {"skin_rigid", "skin_cloth", "skin_hair", "skin_face", "skin_extra"};
const char* const ModelProgramCache::kSubstituteNames[5] = {"cpu_skin_rigid", "cpu_skin_cloth", "cpu_skin_hair", "cpu_skin_face",
                                                            "cpu_skin_extra"};

// Looks the five substitutes up on the device as it is now, so it has to run again whenever the
// loaded libraries change. The device must not be null.
void ModelProgramCache::init(const RenderDevice* device) {
    for (int k = 0; k < 5; ++k)
        pairs[k] = {static_cast<int32_t>(library_name_hash(kKeyNames[k])), device->find_program(library_name_hash(kSubstituteNames[k]))};
}

// Packs everything into one block: a 20-byte header, 28 bytes per entry, the names, padding to a
// multiple of 16, then the matrices. For two joints "a" and "bc" the names take 5 bytes, so the
// matrices start at (20 + 56 + 5 + 15) rounded down to 96, and the block is 96 + 128 = 224 bytes.
SkinBindTable* SkinBindTable::create(const ModelBindRecord* records, int32_t count) {
    size_t names = 0;
    for (int32_t i = 0; i < count; ++i) names += std::strlen(reinterpret_cast<const char*>(&records[i]) + records[i].name) + 1;
    const size_t f = (20 + 28 * static_cast<size_t>(count) + names + 15) & ~size_t{15};
    const size_t total = f + 64 * static_cast<size_t>(count);
    auto* t = static_cast<SkinBindTable*>(engine_heap().allocate(total, 16));
    if (!t) return nullptr;
    // The loop below writes only the first word of an entry; the rest of it and the padding stay
    // zero from here.
    std::memset(t, 0, total);
    auto* bytes = reinterpret_cast<uint8_t*>(t);
    t->total_size = static_cast<uint32_t>(total);
    t->entries = 16;
    t->entry_count = count;
    // matrix() adds this to byte 12 of the block, hence f - 12: 84 for matrices at 96. entries
    // works the same way from byte 4, so 16 leads to byte 20.
    t->matrices = static_cast<int32_t>(f - 12);
    t->matrix_count = count;
    size_t name_at = 20 + 28 * static_cast<size_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        const char* n = reinterpret_cast<const char*>(&records[i]) + records[i].name;
        const size_t len = std::strlen(n) + 1;
        std::memcpy(bytes + name_at, n, len);
        const size_t entry = 20 + 28 * static_cast<size_t>(i);
        // Counted from the entry itself, as name() reads it. In the two-joint case, entry 0 at
        // byte 20 with its name at 76 holds 56, and entry 1 at 48 with its name at 78 holds 30.
        const int32_t rel = static_cast<int32_t>(name_at - entry);
        std::memcpy(bytes + entry, &rel, 4);
        name_at += len;
        std::memcpy(bytes + f + 64 * static_cast<size_t>(i), records[i].inverse_bind, 64);
    }
    return t;
}

void SkinBindTable::free(SkinBindTable* table) { engine_heap().free(table); }

const char* SkinBindTable::name(int32_t i) const {
    const auto* entry = reinterpret_cast<const uint8_t*>(this) + 4 + entries + 28 * static_cast<size_t>(i);
    return reinterpret_cast<const char*>(entry + i32_at(entry));
}
const float* SkinBindTable::matrix(int32_t i) const {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(this) + 12 + matrices + 64 * static_cast<size_t>(i));
}

// ---------------------------------------------------------------------------------------------

namespace {

uint32_t program_hash(const char* name) { return library_name_hash(name); }

// False when the joint names' block cannot be had: the model is not made.
bool build_pose(SkinnedModel* model, NameHandle* pose_name, int32_t count, const char* const* names, const int16_t* parents,
                const ModelBindRecord* binds, bool share_world) {
    // One block holds the pointer array and, behind it, the texts, so a single free gives both
    // back and the names do not depend on the blob.
    size_t bytes = sizeof(char*) * static_cast<size_t>(count);
    for (int32_t i = 0; i < count; ++i) bytes += std::strlen(names[i]) + 1;
    // With no joints one byte is still asked for, so a null result can only mean that the
    // allocation failed.
    model->joint_names = static_cast<char**>(engine_heap().allocate(bytes ? bytes : 1));
    if (!model->joint_names) return false;
    char* copy = reinterpret_cast<char*>(model->joint_names + count);
    for (int32_t i = 0; i < count; ++i) {
        const size_t len = std::strlen(names[i]) + 1;
        std::memcpy(copy, names[i], len);
        model->joint_names[i] = copy;
        copy += len;
    }
    model->pose = Pose::create(NameArg(pose_name), count, model->joint_names, parents, nullptr, share_world);
    // A missing pose does not refuse the model. Without bind records the matrices are left to
    // load, which takes them from the joint table.
    if (!model->pose || !binds) return true;
    Pose* pose = model->pose;
    for (int32_t b = kFirstJoint; b < count; ++b) {
        const float* m = binds[b].model_bind;
        if (b > kFirstJoint) std::memcpy(pose->world_matrix(b), m, 64);
        // With a shared world no local matrices are worked out from the binds.
        if (share_world) continue;
        if (parents[b] < 0) {
            std::memcpy(pose->local_matrix(b), m, 64);
        } else {
            float inv[16];
            // Takes the parent's placement out of the joint's own, as bind matrices are in model
            // space. For plain shifts, a parent at x = 3 and a joint at x = 5 give a local shift
            // of 2.
            mat4_inverse(inv, binds[parents[b]].model_bind);
            mat4_product(pose->local_matrix(b), m, inv);
        }
        pose->world_dirty = 1;
    }
    model->bind_table = SkinBindTable::create(binds, count);
    // The table was made for this model alone, so release frees it.
    model->owns_bind_table = true;
    return true;
}

}  // namespace

// Returns null for a blob that fails a check or when a needed allocation fails; after the model
// exists, those exits release and destroy it first. Names, vertices and matrices are copied out of
// the blob, but the pose name is kept as a pointer in each skin source, so that handle must
// outlive the model's use of it.
SkinnedModel* SkinnedModel::load(RenderDevice* device, const void* blob, size_t size, const LoadOptions& o) {
    if (!model_blob_check(blob, size)) return nullptr;
    const ModelTables t{static_cast<const uint8_t*>(blob)};
    const int32_t mesh_count = t.count(32);
    SkinnedModel* model = SkinnedModel::create(mesh_count, nullptr);
    if (!model) return nullptr;

    for (int32_t i = 0; i < mesh_count; ++i) {
        const ModelMeshRecord* r = t.mesh(i);
        ModelMesh& m = model->mesh(i);
        const uint32_t h = program_hash(t.program_name(r->geometry));
        m.program_slot = -1;
        bool matched = false;
        for (int k = 0; k < 5 && !matched; ++k) {
            if (static_cast<uint32_t>(ModelProgramCache::pairs[k].key) != h) continue;
            // When the caller does not allow the fifth substitute, the loop ends without a match
            // and the mesh gets the program under its own name.
            if (k == 4 && !o.allow_fifth_substitute) continue;
            m.program = ModelProgramCache::pairs[k].program;
            // "skin_hair" at place 2 gives slot 3 and makes the mesh CPU-skinned. "skin_extra" at
            // place 4 takes its substitute program but keeps slot -1, so it is not.
            m.program_slot = k < 4 ? k + 1 : -1;
            matched = true;
        }
        if (!matched) m.program = device->find_program(h);
        // Each mesh decides for itself whether it is skinned on the CPU.
        m.cpu_skinned = m.program_slot != -1 ? 1 : 0;
        if (m.cpu_skinned) model->uses_substitute_program = 1;
        const float* bounds = t.bounds(r->bounds);
        for (int k = 0; k < 3; ++k) {
            m.bounds_min[k] = bounds[k];
            m.bounds_max[k] = bounds[3 + k];
        }
        // Counts the indices as a triangle list; a remainder of one or two is dropped.
        m.triangle_count = static_cast<int32_t>(r->index_count / 3);
        m.vertex_count = r->vertex_count;
        m.word_a = r->word_a;
    }

    // Skeleton: bind data entry 0 when there is one, else the joint table.
    int32_t bind_count = 0;
    const ModelBindRecord* binds = t.binds(&bind_count);
    const int32_t joint_count = binds ? bind_count : t.joint_count();
    std::vector<const char*> names(static_cast<size_t>(joint_count));
    std::vector<int16_t> parents(static_cast<size_t>(joint_count));
    for (int32_t j = 0; j < joint_count; ++j) {
        if (binds) {
            names[j] = reinterpret_cast<const char*>(&binds[j]) + binds[j].name;
            parents[j] = binds[j].parent < 0 ? kInvalidJoint : static_cast<int16_t>(binds[j].parent);
        } else {
            const ModelJointRecord& jr = t.joints()[j];
            names[j] = reinterpret_cast<const char*>(&jr) + jr.name;
            // Only the low 16 bits are read, as a signed number, so a stored -1 stays negative and
            // becomes kInvalidJoint.
            const int16_t parent = static_cast<int16_t>(jr.parent & 0xFFFF);
            parents[j] = parent < 0 ? kInvalidJoint : parent;
        }
    }
    if (o.pose_name) o.pose_name->length_word |= kNamePinnedFlag;
    if (!build_pose(model, o.pose_name, joint_count, names.data(), parents.data(), binds, o.share_world)) {
        // release must come first: it needs the mesh array and the pointers that destroy throws
        // away.
        model->release(device);
        SkinnedModel::destroy(model);
        return nullptr;
    }
    if (!binds && model->pose) {
        Pose* pose = model->pose;
        if (!o.share_world) {
            // The joint table holds local matrices, so the world ones have to be worked out from
            // them once all are in place.
            for (int32_t j = kFirstJoint; j < joint_count; ++j) std::memcpy(pose->local_matrix(j), t.joints()[j].matrix, 64);
            pose->world_dirty = 1;
            pose->update_world_transforms();
        } else {
            // The parent's matrix is read in the same pass that writes it, which relies on the
            // checked rule that parents come before their children.
            for (int32_t j = 1; j < joint_count; ++j)
                if (parents[j] != kInvalidJoint) mat4_product(pose->local_matrix(j), t.joints()[j].matrix, pose->local_matrix(parents[j]));
        }
    }

    // Buffers: one per stream and per index list of the whole blob, shared by the meshes.
    std::vector<BufferHandle> stream_cache(static_cast<size_t>(t.count(12)) * kModelMaxStreams, kNoBuffer);
    std::vector<BufferHandle> index_cache(static_cast<size_t>(t.count(16)), kNoBuffer);
    FixedName128 buffer_name;
    FixedName128::assign(&buffer_name, o.buffer_name ? o.buffer_name : "");
    const uint8_t* data = t.data();
    for (int32_t i = 0; i < mesh_count; ++i) {
        const ModelMeshRecord* r = t.mesh(i);
        ModelMesh& m = model->mesh(i);
        const ModelStreamDesc* streams = t.streams(r->geometry);
        const int32_t n = t.stream_count(r->geometry);
        const uint8_t* source_vertices = nullptr;
        const uint8_t* skin_data = nullptr;
        int32_t slots = 0;
        // k counts the blob's streams and slots the mesh's. For a CPU-skinned mesh, stream 0 takes
        // two slots without a buffer and stream 1 takes none, so stream 2 lands in slot 2 either
        // way.
        for (int32_t k = 0; k < n; ++k) {
            const ModelStreamDesc& d = streams[k];
            const uint8_t stride = static_cast<uint8_t>(d.stride & 0xFF);
            if (m.cpu_skinned && k == 0) {
                // Only worked out here, not read: whether these vertices are really inside the
                // stream is tested after the loop, before the copy.
                source_vertices = data + d.data_offset + static_cast<size_t>(r->first_vertex) * kSourceVertexBytes;
                for (int s = 0; s < 2 && slots < kModelMaxStreams; ++s, ++slots) {
                    m.stream_buffers[slots] = kNoBuffer;
                    m.stream_strides[slots] = kSkinnedOutputStride;
                    m.stream_offsets[slots] = 0;
                    m.stream_owned[slots] = 0;
                }
                continue;
            }
            if (m.cpu_skinned && k == 1) {
                skin_data = data + d.data_offset + static_cast<size_t>(r->first_vertex) * kSkinVertexBytes;
                continue;
            }
            if (slots >= kModelMaxStreams) break;
            BufferHandle& cached = stream_cache[static_cast<size_t>(r->geometry) * kModelMaxStreams + static_cast<size_t>(k)];
            uint8_t owned = 0;
            // The first mesh that needs a stream makes its buffer and owns it; later meshes get
            // the same handle with owned 0, so release destroys it once. After a failed creation
            // the cache stays empty and the next mesh tries again.
            if (!cached && d.size != 0) {
                cached = device->create_buffer(buffer_name, data + d.data_offset, d.size, d.bind_flags, d.usage_flags,
                                               BufferFormatDesc{0, 0, 0}, kNoBuffer);
                owned = static_cast<bool>(cached);
            }
            m.stream_buffers[slots] = cached;
            m.stream_strides[slots] = stride;
            // The whole stream is in the buffer, so the mesh begins at a byte offset: stride 32
            // and first_vertex 10 give 320.
            m.stream_offsets[slots] = static_cast<uint32_t>(stride) * r->first_vertex;
            m.stream_owned[slots] = owned;
            ++slots;
        }
        m.stream_count = slots;
        if (m.cpu_skinned) {
            const uint64_t vc = static_cast<uint64_t>(r->vertex_count);
            // The source vertices and the skin data the mesh states must be in its first two
            // streams, at their own sizes, before a block is allocated for them.
            const uint64_t first = r->first_vertex;
            // model_blob_check measured with the stride the stream states, while the copies below
            // use the fixed source and skin sizes, so the room has to be tested again with those.
            if (n < 2 || (first + vc) * kSourceVertexBytes > streams[0].size || (first + vc) * kSkinVertexBytes > streams[1].size) {
                model->release(device);
                SkinnedModel::destroy(model);
                return nullptr;
            }
            const size_t want_v = vc * kSourceVertexBytes, want_s = vc * kSkinVertexBytes;
            // Source vertices that cannot be had refuse the model, as a damaged file is: what it
            // made so far goes back.
            auto* s = static_cast<SkinSource*>(engine_heap().allocate(SkinSource::kHeaderBytes + want_v + want_s, 64));
            if (!s) {
                model->release(device);
                SkinnedModel::destroy(model);
                return nullptr;
            }
            std::memset(s, 0, SkinSource::kHeaderBytes);
            s->vertex_count = r->vertex_count;
            // Without a skin record these 20 bytes keep the zeros just written.
            if (r->skin_record >= 0) std::memcpy(s->skin_record, t.skin_record(r->skin_record), 20);
            // Both streams hold every vertex the mesh states (checked above).
            uint8_t* tail = reinterpret_cast<uint8_t*>(s) + SkinSource::kHeaderBytes;
            std::memcpy(tail, source_vertices, want_v);
            std::memcpy(tail + want_v, skin_data, want_s);
            s->vertices = tail;
            s->skin_data = tail + want_v;
            s->pose_name = o.pose_name;
            m.skin_source = s;
        }
        if (r->index_list < 0) {
            m.index_buffer = kNoBuffer;
            m.index_owned = 0;
        } else {
            const uint32_t* l = t.index_list(r->index_list);
            BufferHandle& cached = index_cache[static_cast<size_t>(r->index_list)];
            // An element size of 0 marks a list without a buffer. Sharing works as for streams:
            // meshes that find the buffer already made keep the index_owned 0 that create gave
            // them.
            if (!cached && l[2] != 0) {
                cached = device->create_buffer(buffer_name, data + l[0], l[1] * l[2], 2, 4, BufferFormatDesc{0, 0, 0}, kNoBuffer);
                m.index_owned = static_cast<bool>(cached);
            }
            m.index_buffer = cached;
        }
        m.index_format = r->index_format;
        m.word_b = r->word_b;
        m.word_c = r->word_c;
    }
    return model;
}

// Makes a model with mesh_count zeroed meshes, or null for a negative count or failed memory. The
// object is built in place in heap memory, so destroy has to run its destructor by hand and free
// it to the same heap.
SkinnedModel* SkinnedModel::create(int32_t mesh_count, SkinBindTable* table) {
    if (mesh_count < 0) return nullptr;
    void* p = engine_heap().allocate(sizeof(SkinnedModel), 16);
    if (!p) return nullptr;
    auto* model = new (p) SkinnedModel{};
    model->name = name_add_ref(StringPool::instance().empty());
    model->meshes.init(-1);
    if (mesh_count > 0 && !model->meshes.reserve(mesh_count)) {
        // destroy alone is enough here, as there are no buffers, pose or tables yet.
        destroy(model);
        return nullptr;
    }
    model->meshes.count = mesh_count;
    // release relies on these zeros: a mesh that load never reached owns no buffers and has null
    // pointers.
    if (mesh_count > 0) std::memset(model->meshes.data, 0, sizeof(ModelMesh) * static_cast<size_t>(mesh_count));
    model->bind_table = table;
    // A table passed in stays the caller's and is not freed by release; without one, whatever is
    // set later belongs to the model.
    model->owns_bind_table = table == nullptr;
    return model;
}

// The set remembers the model so that destroy_instance can recognise it; a failed creation is not
// recorded and gives null.
SkinnedModel* SkinnedModelSet::create_instance(int32_t mesh_count, SkinBindTable* table) {
    SkinnedModel* m = SkinnedModel::create(mesh_count, table);
    if (m) models.push_back(m);
    return m;
}

void SkinnedModelSet::destroy_instance(SkinnedModel* m) {
    auto it = std::find(models.begin(), models.end(), m);
    if (it == models.end()) return;  // not one of this set's
    // Taken off the list before it is torn down, so the set holds no pointer to a freed model.
    models.erase(it);
    m->release(device);
    SkinnedModel::destroy(m);
}

// Gives back what the model owns but leaves the object and its mesh storage to destroy. Counts,
// flags and pointers are reset along the way, so a buffer or range already returned is not
// returned again.
void SkinnedModel::release(RenderDevice* device) {
    for (int32_t i = 0; i < meshes.count; ++i) {
        ModelMesh& m = mesh(i);
        // The owned flags decide alone, over all places, so a buffer shared from another mesh is
        // passed over.
        for (int32_t k = 0; k < kModelMaxStreams; ++k)
            if (m.stream_owned[k]) {
                device->destroy_buffer(m.stream_buffers[k]);
                m.stream_owned[k] = 0;
            }
        m.stream_count = 0;
        if (m.index_owned) {
            device->destroy_buffer(m.index_buffer);
            m.index_buffer = kNoBuffer;
            m.index_owned = 0;
        }
        engine_heap().free(m.skin_source);
        m.skin_source = nullptr;
        engine_heap().free(m.skinning_data);
        m.skinning_data = nullptr;
    }
    meshes.count = 0;
    Pose::free(pose);
    pose = nullptr;
    // Freed after the pose, which was created with these name pointers.
    engine_heap().free(joint_names);
    joint_names = nullptr;
    if (owns_bind_table) SkinBindTable::free(bind_table);
    bind_table = nullptr;
    if (range_size != 0) {
        // No allocator holds a range the model says it has: the bookkeeping is corrupt.
        if (!g_render_system.model_ranges) fatal_error("skinned model: the model range allocator is missing");
        g_render_system.model_ranges->release(range_offset, range_size);
        range_offset = range_size = 0;  // given back once
    }
}

// Takes n bytes from the current chunk by moving the cursor, with one more try after adding a
// chunk. With 16 bytes left and n = 24, the first try fails, a chunk for 25 is asked for and the
// second try uses it. The result has whatever alignment the cursor had. Null for n = 0, no scope
// or no chunk.
void* arena_alloc_retry(ArenaScope* scope, size_t n) {
    if (n == 0 || !scope) return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Read again on each try, because adding a chunk can change the current one.
        Arena* a = scope->current;
        if (a && static_cast<size_t>(a->end - a->cursor) >= n) {
            void* p = a->cursor;
            a->cursor += n;
            if (a->cursor > a->high_water) a->high_water = a->cursor;
            return p;
        }
        if (attempt == 0 && !scope->try_add_chunk(n + 1)) return nullptr;
    }
    return nullptr;
}

// Frees only the mesh array, the name and the object. Call release first, or the buffers, pose and
// joint names are left behind. A null model is ignored.
void SkinnedModel::destroy(SkinnedModel* model) {
    if (!model) return;
    model->meshes.release();
    name_release(model->name);
    model->~SkinnedModel();
    engine_heap().free(model);
}

// ---------------------------------------------------------------------------------------------
// Writer: header, tables, records, the data region, then the names.

std::vector<uint8_t> ModelBlobWriter::build() const {
    BlobWriter b;
    // The 13 header words make up the 52 bytes the check asks for. A field that is not pointed
    // anywhere stays 0 and reads as a missing table.
    for (int k = 0; k < 13; ++k) b.word(0);
    // Vertex and index bytes gather here while the records are written, since records need only an
    // offset within the region, not its place in the blob.
    std::vector<uint8_t> region;
    auto put_data = [&](const std::vector<uint8_t>& bytes) {
        const uint32_t at = static_cast<uint32_t>(region.size());
        // Padded so that the next piece starts on a multiple of 4: after 6 bytes it starts at 8.
        // The stated sizes leave the padding out.
        region.insert(region.end(), bytes.begin(), bytes.end());
        while (region.size() % 4) region.push_back(0);
        return at;
    };
    // A table of offsets at header field h; `emit` writes record i and returns its position.
    auto table = [&](size_t h, size_t n, auto emit) {
        if (n == 0) return;
        b.point(h, b.here());
        b.word(static_cast<uint32_t>(n));
        std::vector<size_t> slots;
        // All offset words are reserved before the first record, because a table's offsets must
        // lie side by side behind its count.
        for (size_t i = 0; i < n; ++i) slots.push_back(b.word(0));
        for (size_t i = 0; i < n; ++i) b.point(slots[i], emit(i));
    };
    table(8, geometries.size(), [&](size_t i) {
        const size_t at = b.word(0);
        b.text(at, geometries[i].program);
        return at;
    });
    // Writes one list per geometry, even an empty one, as the check wants this table as long as
    // the one at 8.
    table(12, geometries.size(), [&](size_t i) {
        const size_t at = b.word(static_cast<uint32_t>(geometries[i].streams.size()));
        for (const Stream& s : geometries[i].streams) {
            b.word(put_data(s.bytes));
            b.word(static_cast<uint32_t>(s.bytes.size()));
            b.word(s.stride);
            b.word(s.bind_flags);
            b.word(s.usage_flags);
        }
        return at;
    });
    table(16, index_lists.size(), [&](size_t i) {
        const IndexList& l = index_lists[i];
        const size_t at = b.word(put_data(l.bytes));
        // A list without a buffer gets zeros for both factors, which load reads as nothing to
        // create. With a buffer, element_size must not be 0.
        b.word(l.has_buffer ? static_cast<uint32_t>(l.bytes.size()) / l.element_size : 0);
        b.word(l.has_buffer ? l.element_size : 0);
        return at;
    });
    table(20, skin_records.size(), [&](size_t i) {
        std::vector<uint8_t> rec = skin_records[i];
        // Shorter records are filled with zeros and longer ones cut, as readers take exactly 20
        // bytes.
        rec.resize(20);
        return b.bytes(rec.data(), 20);
    });
    table(24, bounds.size(), [&](size_t i) { return b.bytes(bounds[i].data(), 24); });
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (!joints.empty()) {
        b.point(28, b.here());
        b.word(static_cast<uint32_t>(joints.size()));
        for (const Joint& j : joints) {
            const size_t rec = b.word(0);
            // The name's offset counts from the start of the joint record, which is how the check
            // and load resolve it.
            b.text_from(rec, j.name, rec);
            b.word(static_cast<uint32_t>(j.parent));
            b.bytes(j.matrix.empty() ? identity : j.matrix.data(), 64);
        }
    }
    table(32, meshes.size(), [&](size_t i) {
        const Mesh& m = meshes[i];
        const size_t at = b.word(static_cast<uint32_t>(m.geometry));
        // The order of these words is the layout of ModelMeshRecord, which is read in place, so a
        // change to one must be made in the other.
        for (int32_t w : {m.index_list, 0, m.word_a, m.bounds, m.word_b, m.word_c}) b.word(static_cast<uint32_t>(w));
        b.word(m.first_vertex);
        b.word(static_cast<uint32_t>(m.vertex_count));
        b.word(static_cast<uint32_t>(m.skin_record));
        b.word(static_cast<uint32_t>(m.index_format));
        b.word(m.index_count);
        return at;
    });
    if (!binds.empty()) {
        // A table with a single entry of three words: one left 0, the offset of the records, and
        // their count, which binds() reads at bytes 4 and 8.
        table(40, 1, [&](size_t) {
            const size_t at = b.word(0);
            const size_t array_field = b.word(0);
            b.word(static_cast<uint32_t>(binds.size()));
            b.point(array_field, b.here());
            for (const Bind& bd : binds) {
                const size_t rec = b.word(0);
                b.text_from(rec, bd.name, rec);
                b.word(static_cast<uint32_t>(bd.parent));
                const uint8_t unused[24] = {};
                b.bytes(unused, 24);
                b.bytes(bd.inverse_bind.empty() ? identity : bd.inverse_bind.data(), 64);
                b.bytes(bd.model_bind.empty() ? identity : bd.model_bind.data(), 64);
            }
            return at;
        });
    }
    // Must come after all stream and index records, since writing those fills the region. It is
    // pointed to even when empty, because the check refuses a blob without it.
    b.point(48, b.here());
    b.bytes(region.data(), region.size());
    return b.finish();
}
