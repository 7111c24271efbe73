#pragma once
// The one bounded reader of effect images: a cursor and an end. A read that needs bytes the
// image does not have fails the reader for good: it reads nothing, answers zeros from then on
// and never moves past the end, so loaders read on and test `failed()` where they decide.
#include <cstddef>
#include <cstdint>
#include <cstring>

class EffectReader {
public:
    EffectReader(const void* data, size_t size)
        : cursor_(static_cast<const uint8_t*>(data)), end_(static_cast<const uint8_t*>(data) + size) {}

    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    size_t left() const { return failed_ ? 0 : static_cast<size_t>(end_ - cursor_); }
    const uint8_t* cursor() const { return cursor_; }

    // Copies n bytes out, or fails (nothing copied) when fewer are left.
    bool bytes(void* out, size_t n) {
        if (failed_ || n > static_cast<size_t>(end_ - cursor_)) {
            failed_ = true;
            return false;
        }
        if (n) std::memcpy(out, cursor_, n);
        cursor_ += n;
        return true;
    }
    bool skip(size_t n) {
        if (failed_ || n > static_cast<size_t>(end_ - cursor_)) {
            failed_ = true;
            return false;
        }
        cursor_ += n;
        return true;
    }
    template <class T>
    T value() {
        T v{};
        bytes(&v, sizeof v);
        return v;
    }
    int32_t i32() { return value<int32_t>(); }
    uint32_t u32() { return value<uint32_t>(); }
    float f32() { return value<float>(); }
    uint8_t u8() { return value<uint8_t>(); }
    // The next int32 without consuming it (0 and failed when there is none).
    int32_t peek_i32() {
        int32_t v = 0;
        if (failed_ || static_cast<size_t>(end_ - cursor_) < sizeof v) {
            failed_ = true;
            return 0;
        }
        std::memcpy(&v, cursor_, sizeof v);
        return v;
    }

    // A size-prefixed block: an int32 count, then that many bytes copied over the start of the
    // record. A negative count or one larger than the record fails the reader.
    bool sized_block(void* record, size_t record_size) {
        const int32_t n = i32();
        if (failed_) return false;
        if (n < 0 || static_cast<size_t>(n) > record_size) {
            failed_ = true;
            return false;
        }
        return bytes(record, static_cast<size_t>(n));
    }

    // A count of items of at least `min_item_bytes` each: fails when negative or when the bytes
    // left cannot hold that many.
    bool check_count(int32_t n, size_t min_item_bytes) {
        if (failed_ || n < 0 || static_cast<size_t>(n) > left() / min_item_bytes) {
            failed_ = true;
            return false;
        }
        return true;
    }

private:
    const uint8_t* cursor_;
    const uint8_t* end_;
    bool failed_ = false;
};
