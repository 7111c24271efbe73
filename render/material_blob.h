#pragma once
// Material blobs: compiled, position-independent material tables used in place. Little-endian;
// every offset is a signed 32-bit value measured from the offset field itself, 0 meaning none.
//   header: magic 0x23456789, a word not read, the offset of the material table
//   table: uint32 count, then count offsets to material records
//   record: offsets of the name, the technique name, a word not read, the texture list, the
//           parameter-value list and the option list
//   textures: count, then pairs of offsets (slot name, texture path)
//   parameters: count, then offsets to {offset of the name, word count n, n words}
//   options: count, then offsets to {offset of the name, a word not read, value}
// `material_blob_check` validates a blob against its size once, when it comes in; the accessors
// then trust it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kMaterialBlobMagic = 0x23456789u;

// True when every offset, count and name of the blob lies inside its `size` bytes.
bool material_blob_check(const void* blob, size_t size);

struct MaterialBlob {
    const unsigned char* bytes;

    uint32_t count() const;
    const char* name(uint32_t material) const;
    const char* technique(uint32_t material) const;
    uint32_t texture_count(uint32_t material) const;
    const char* texture_slot(uint32_t material, uint32_t k) const;
    const char* texture_path(uint32_t material, uint32_t k) const;
    uint32_t param_count(uint32_t material) const;
    const char* param_name(uint32_t material, uint32_t k) const;
    uint32_t param_word_count(uint32_t material, uint32_t k) const;
    const uint32_t* param_words(uint32_t material, uint32_t k) const;
    uint32_t option_count(uint32_t material) const;
    const char* option_name(uint32_t material, uint32_t k) const;
    uint32_t option_value(uint32_t material, uint32_t k) const;
};

// Builds material blobs (tests and tools).
class MaterialBlobWriter {
public:
    struct Param {
        std::string name;
        std::vector<uint32_t> words;
    };
    struct Material {
        std::string name;
        std::string technique;
        std::vector<std::pair<std::string, std::string>> textures;  // slot name, path
        std::vector<Param> params;
        std::vector<std::pair<std::string, uint32_t>> options;
    };
    void add(Material m) { materials_.push_back(std::move(m)); }
    std::vector<uint8_t> build() const;

    static uint32_t word_of(float f);

private:
    std::vector<Material> materials_;
};
