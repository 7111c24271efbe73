/*
 * Turns raw bytes into placement records and back. A layout function first walks the head of the
 * data and returns a record count and the offset of the first record; read_instance_record then
 * decodes one record at a time from that layout, so both must be given the same bytes. The count
 * is taken as stored and not compared with the size: a record that starts past the end decodes as
 * zeros. The writers produce the two layouts that the layout functions accept.
 */
#include "anim/models/instance_blob.h"

#include <cstring>

int32_t BoundedReader::read_i32() {
    if (!fits(4)) return 0;
    const unsigned char* p = data + pos;
    pos += 4;
    // Each byte is widened to uint32_t before its shift, since a byte of 0x80 or more shifted by
    // 24 as an int would overflow. The bytes 01 02 00 00 give 513.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

float BoundedReader::read_f32() {
    const uint32_t bits = read_u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void BoundedReader::read_bytes(void* out, int64_t n) {
    if (n <= 0) return;
    if (!fits(n)) {
        std::memset(out, 0, static_cast<size_t>(n));
        return;
    }
    std::memcpy(out, data + pos, static_cast<size_t>(n));
    pos += n;
}

bool BoundedReader::skip(int64_t n) {
    if (!fits(n)) return false;
    pos += n;
    return true;
}

InstanceBlobLayout instance_blob_layout(const unsigned char* data, int64_t size) {
    // A null pointer becomes an empty range whatever size says, so the count reads as 0.
    BoundedReader r{data, data ? size : 0};
    const int32_t n = r.read_i32();
    return {n < 0 ? 0 : n, 4};
}

InstanceBlobLayout instance_file_layout(const unsigned char* data, int64_t size) {
    BoundedReader r{data, data ? size : 0};
    const int32_t sections = r.read_i32();
    int32_t count = 0;
    // Each header's count replaces the one before, so the last header's survives. One section
    // named "ab" takes 4 + 2 + 1 + 4 + 4 = 15 bytes after the 4 of the section count, which puts
    // first_record at 19.
    for (int32_t s = 0; s < sections; ++s) {
        // An unmoved position is how a failed length read is told from a stored length of 0.
        const int64_t start = r.pos;
        const int32_t length = r.read_i32();
        // name, terminating zero, 4 bytes, the record count
        if (r.pos == start || length < 0 || !r.fits(static_cast<int64_t>(length) + 1 + 4 + 4)) {
            count = 0;
            break;
        }
        r.skip(static_cast<int64_t>(length) + 1 + 4);
        count = r.read_i32();
    }
    return {count < 0 ? 0 : count, r.pos};
}

InstanceRecord read_instance_record(const unsigned char* data, int64_t size, const InstanceBlobLayout& layout, int32_t i) {
    InstanceRecord rec{};
    // The index is widened before the multiplication so that a large one cannot overflow 32 bits.
    BoundedReader r{data, data ? size : 0, layout.first_record + static_cast<int64_t>(i) * 60};
    for (float& f : rec.position) f = r.read_f32();
    for (float& f : rec.angles) f = r.read_f32();
    r.read_bytes(rec.first_text, 8);
    r.read_bytes(rec.second_text, 16);
    // A stored text may fill its whole field, and both are used as C strings later.
    rec.first_text[7] = 0;
    rec.second_text[15] = 0;
    rec.flags = r.read_u32();
    rec.part_value = r.read_f32();
    return rec;
}

namespace {
void put_i32(std::vector<unsigned char>& out, int32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * b)));
}
void put_records(std::vector<unsigned char>& out, const std::vector<InstanceRecord>& records) {
    for (const InstanceRecord& rec : records) {
        const auto* p = reinterpret_cast<const unsigned char*>(&rec);
        out.insert(out.end(), p, p + sizeof rec);
    }
}
}  // namespace

std::vector<unsigned char> write_instance_blob(const std::vector<InstanceRecord>& records) {
    std::vector<unsigned char> out;
    put_i32(out, static_cast<int32_t>(records.size()));
    put_records(out, records);
    return out;
}

std::vector<unsigned char> write_instance_file(const std::vector<std::string>& names, const std::vector<InstanceRecord>& records) {
    std::vector<unsigned char> out;
    put_i32(out, static_cast<int32_t>(names.size()));
    for (size_t s = 0; s < names.size(); ++s) {
        put_i32(out, static_cast<int32_t>(names[s].size()));
        out.insert(out.end(), names[s].begin(), names[s].end());
        out.push_back(0);
        put_i32(out, 0);
        // The reader keeps the last header's count, so the real one goes there and the others get
        // 0. With no names there is no header to hold it, and the result reads back as empty.
        put_i32(out, s + 1 == names.size() ? static_cast<int32_t>(records.size()) : 0);
    }
    put_records(out, records);
    return out;
}

InstanceRecord make_instance_record(float x, float y, float z, const char* first, const char* second, uint32_t flags,
                                    float part_value) {
    InstanceRecord rec{};
    rec.position[0] = x;
    rec.position[1] = y;
    rec.position[2] = z;
    // The record starts zeroed and at most 7 or 15 characters are copied, so both texts keep a
    // terminating zero.
    if (first) std::strncpy(rec.first_text, first, sizeof rec.first_text - 1);
    if (second) std::strncpy(rec.second_text, second, sizeof rec.second_text - 1);
    rec.flags = flags;
    rec.part_value = part_value;
    return rec;
}
