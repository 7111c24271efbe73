// Cloth state records: the particle positions of one frame, written into a growing byte buffer
// and read back directly or interpolated between two stored frames.
#include <cstring>

#include "anim/cloth/cloth_system.h"
#include "records/record_database.h"
#include "render/pose.h"
#include "scene/records/name_array_utilities.h"
#include "script/binding/vector_math.h"

// Takes two bytes, low byte first. Failure is sticky: position jumps to size, so a later read
// fails too and gives 0, and a caller may check failed once after several reads.
bool ClothStateReader::read_u16(uint16_t* out) {
    if (failed || !data || position < 0 || size - position < 2) {
        failed = true;
        position = size;
        *out = 0;
        return false;
    }
    *out = static_cast<uint16_t>(data[position] | (data[position + 1] << 8));
    position += 2;
    return true;
}

// When the data ends part way through a vector the whole output is zeroed, so no half-read
// position gets out.
bool ClothStateReader::read_vector(float out[4]) {
    uint16_t w[3];
    for (uint16_t& x : w)
        if (!read_u16(&x)) {
            out[0] = out[1] = out[2] = out[3] = 0.0f;
            return false;
        }
    vec3_unpack48_words(out, w, kClothStateRange);
    return true;
}

void ClothStateReader::skip(int64_t n) {
    if (n <= 0) return;
    // Compared in 64 bits, so the narrowing cast below gets a value that fits. A skip past the end
    // uses up the data and marks the reader failed.
    if (failed || position < 0 || n > static_cast<int64_t>(size) - position) {
        failed = true;
        position = size;
        return;
    }
    position += static_cast<int32_t>(n);
}

bool ClothSystem::write_state(const Pose* pose, ByteBuffer& buffer) {
    // While a settle is pending the simulated positions are about to be replaced by skinned ones,
    // so with a pose at hand the skinned ones are stored.
    const bool held = is_settle_pending();
    const int32_t n = particle_count < 0 ? 0 : particle_count;
    // The 16-bit count sizes the record, is stored in it and bounds the loop, so the three agree:
    // 10 particles take 2 + 10 x 6 = 62 bytes.
    const uint64_t record = 2 + static_cast<uint64_t>(kClothStateEntrySize) * static_cast<uint16_t>(n);
    const uint64_t start = buffer.size;
    if (start + record > 0xFFFFFFFFu || !buffer.resize(static_cast<uint32_t>(start + record))) return false;
    // Taken after resize, since growing the buffer may move its storage.
    uint8_t* p = buffer.data + start;
    const uint16_t count = static_cast<uint16_t>(n);
    p[0] = static_cast<uint8_t>(count), p[1] = static_cast<uint8_t>(count >> 8);
    p += 2;
    for (int32_t i = 0; i < count; ++i) {
        alignas(16) float v[4];
        if (held && pose) particles[i].skinned_position(pose, v);
        else std::memcpy(v, particles[i].position, sizeof(v));
        uint16_t w[3];
        vec3_pack48(w, v, kClothStateRange);
        for (uint16_t x : w) {
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(x >> 8);
            p += 2;
        }
    }
    return true;
}

void ClothSystem::read_state(const Pose*, ClothStateReader& a, ClothStateReader& b, float t) {
    uint16_t na = 0;
    a.read_u16(&na);
    int32_t i = 0;
    // The same reader passed twice means one stored frame: its positions are copied as they are
    // and t is not used.
    if (&a == &b) {
        for (; i < na && i < particle_count; ++i) {
            float v[4];
            if (!a.read_vector(v)) break;
            std::memcpy(particles[i].position, v, sizeof(v));
        }
        // Entries without a particle are passed over: 12 stored for 10 particles skips 2 x 6
        // bytes, which leaves the reader at the next record.
        a.skip(static_cast<int64_t>(na - i) * kClothStateEntrySize);
        return;
    }
    uint16_t nb = 0;
    b.read_u16(&nb);
    for (; i < na && i < nb && i < particle_count; ++i) {
        float va[4], vb[4];
        if (!a.read_vector(va) || !b.read_vector(vb)) break;
        // Linear blend: 2 in a and 6 in b with t = 0.25 give 3. Particles past the shorter count
        // keep their positions.
        for (int k = 0; k < 4; ++k) particles[i].position[k] = va[k] + (vb[k] - va[k]) * t;
    }
    b.skip(static_cast<int64_t>(nb - i) * kClothStateEntrySize);
    a.skip(static_cast<int64_t>(na - i) * kClothStateEntrySize);
}

void ClothSystem::export_transforms(const Pose* pose, ClothSavedPositions* particle_out,
                                    ClothSavedMatrices* collider_out) const {
    if (particle_out && particle_out->entries)
        for (int32_t i = 0; i < particle_count && particle_out->count < particle_out->capacity; ++i) {
            ClothSavedPosition& e = particle_out->entries[particle_out->count++];
            e = ClothSavedPosition{};
            e.id = particles[i].id;
            e.piece = particles[i].piece;
            std::memcpy(e.position, particles[i].position, sizeof e.position);
        }
    if (!collider_out || !collider_out->entries) return;
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const ClothColliderGroup& group : colliders)
        for (int32_t k = 0; k < group.count && collider_out->count < collider_out->capacity; ++k) {
            const ClothColliderSlot& slot = group.slots[k];
            SavedJointMatrix& e = collider_out->entries[collider_out->count++];
            e = SavedJointMatrix{};
            e.joint = slot.joint;
            e.second = slot.collider ? slot.collider->index : 0;
            const bool known = pose && pose->valid_joint(slot.joint);
            std::memcpy(e.matrix, known ? pose->world_matrix(slot.joint) : kIdentity, sizeof e.matrix);
        }
}

// Adds one name per particle in particle order, the empty name where the joint is not valid, so
// entry i of the added run belongs to particle i.
bool ClothSystem::collect_joint_names(const Pose* pose, PointerArray& names) const {
    for (int32_t i = 0; i < particle_count; ++i) {
        const int16_t joint = particles[i].joint;
        const NameHandle* held = pose && pose->valid_joint(joint) ? pose->joints()[joint].name : nullptr;
        NameHandle* name = held ? StringPool::instance().intern(held->c_str(), held->length()) : StringPool::instance().intern("");
        void* slot = names.insert_at(names.count);
        if (!slot) {
            // The array did not take this name, so its reference is given back here; names added
            // earlier stay in the array.
            name_release(name);
            return false;
        }
        std::memcpy(slot, &name, sizeof name);
    }
    return true;
}
