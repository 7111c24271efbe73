// The text tables read at boot. Input: a packed text-table file; it is loaded through the loader
// the engine uses (with its markup handlers), and each of its first keys is looked up, so the
// markup of every stored text is expanded. The table is emptied after each input.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/text/text_table.h"

namespace {

// The input as the one file of a reader that finishes every read at once.
class BytesReader : public TextFileReader {
public:
    BytesReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int64_t size_of(const char*) override { return static_cast<int64_t>(size_); }
    int32_t start_read(const char*, void* buffer, int64_t size) override {
        if (size > 0) std::memcpy(buffer, data_, static_cast<size_t>(size));
        return 0;
    }
    Poll poll(int32_t) override { return Poll::done; }
    void release(int32_t) override {}

private:
    const uint8_t* data_;
    size_t size_;
};

// The keys of the file's first pairs ({int32 length, bytes} key, then text), read on their own.
std::vector<std::string> first_keys(const uint8_t* data, size_t size, size_t most) {
    std::vector<std::string> keys;
    size_t at = 4;
    auto length_at = [&](size_t p, uint32_t* n) {
        if (size < 4 || p > size - 4) return false;
        std::memcpy(n, data + p, 4);
        return true;
    };
    uint32_t n = 0;
    while (keys.size() < most && length_at(at, &n) && n <= size - at - 4) {
        keys.emplace_back(reinterpret_cast<const char*>(data + at + 4), n);
        at += 4 + n;
        if (!length_at(at, &n) || n > size - at - 4) break;
        at += 4 + n;
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    BytesReader reader(data, size);
    const bool mask = size > 0 && (data[size - 1] & 1);
    if (TextTable::load(reader, "fuzz.bin", mask)) {
        for (const std::string& key : first_keys(data, size, 64)) {
            NameHandle** text = text_lookup(NameArg(key.c_str()));
            fuzz::expect(text && *text, "a stored key looks up to no text");
            fuzz::consume((*text)->length());
            fuzz::consume(text_find(NameArg(key.c_str())));
        }
    }
    TextTable::unload();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto pairs = [](std::initializer_list<std::pair<std::string, std::string>> list) {
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        u32(static_cast<uint32_t>(list.size()));
        for (const auto& [key, text] : list) {
            u32(static_cast<uint32_t>(key.size()));
            out.insert(out.end(), key.begin(), key.end());
            u32(static_cast<uint32_t>(text.size()));
            out.insert(out.end(), text.begin(), text.end());
        }
        return out;
    };
    // The engine's own packed table, as the build ships it.
    std::ifstream shipped(ENGINE_SOURCE_DIR "/data/text/engine.bin", std::ios::binary);
    std::vector<uint8_t> engine_bin((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    return {FuzzSeed{"engine.bin", engine_bin},
            FuzzSeed{"markup.bin", pairs({{"greet", "Hello {name}!"}, {"plain", "text"}, {"empty", ""}})},
            FuzzSeed{"nested.bin", pairs({{"a", "{b} {c:1} {{x}}"}, {"b", "<b>bold</b>"}, {"c", "\xc3\xa9\xe2\x82\xac"}})}};
}
