#pragma once
// Instance blobs and instance files: the placements an instanced model set reads. A supplied blob
// is an int32 count and that many 60-byte records; the set's own instance file starts with section
// headers {int32 name length L, L name bytes and a zero, 4 bytes, int32 record count}, the last
// header's count giving the records that follow. Every read is bounded by the bytes present: a
// field that does not fit reads as zero and the read position stays.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct InstanceRecord {
    float position[3];
    float angles[3];
    char first_text[8];
    char second_text[16];
    uint32_t flags;  // bit 0 alternate clips; bits 1-7 colour slot; blue, green, red from bit 8
    float part_value;
    uint32_t reserved;
};
static_assert(sizeof(InstanceRecord) == 60 && offsetof(InstanceRecord, angles) == 12 &&
              offsetof(InstanceRecord, first_text) == 24 && offsetof(InstanceRecord, second_text) == 32 &&
              offsetof(InstanceRecord, flags) == 48 && offsetof(InstanceRecord, part_value) == 52);

// Little-endian reads over a byte range; out-of-range fields read as zero and do not advance.
struct BoundedReader {
    const unsigned char* data;
    int64_t size;
    int64_t pos = 0;

    bool fits(int64_t n) const { return n >= 0 && pos <= size && n <= size - pos; }
    int32_t read_i32();
    uint32_t read_u32() { return static_cast<uint32_t>(read_i32()); }
    float read_f32();
    // Copies n bytes (zeros when they do not fit).
    void read_bytes(void* out, int64_t n);
    bool skip(int64_t n);
};

// Where the records of a blob start and how many there are. A negative count reads as 0.
struct InstanceBlobLayout {
    int32_t count;
    int64_t first_record;
};
InstanceBlobLayout instance_blob_layout(const unsigned char* data, int64_t size);
// The own-file form: the header walk stops at a header that does not fit (count 0 then).
InstanceBlobLayout instance_file_layout(const unsigned char* data, int64_t size);
// Record i of a layout, with the fields that lie past the end read as zero.
InstanceRecord read_instance_record(const unsigned char* data, int64_t size, const InstanceBlobLayout& layout, int32_t i);

// Test and tool writers.
std::vector<unsigned char> write_instance_blob(const std::vector<InstanceRecord>& records);
std::vector<unsigned char> write_instance_file(const std::vector<std::string>& section_names,
                                               const std::vector<InstanceRecord>& records);
InstanceRecord make_instance_record(float x, float y, float z, const char* first, const char* second, uint32_t flags,
                                    float part_value);
