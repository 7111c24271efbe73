#pragma once
// Flag sets: 32 on/off flags behind a small virtual interface, and wrappers that own another
// implementation of the interface and forward to it.
#include <cstdint>

class FlagSet {
public:
    virtual ~FlagSet() = default;
    // Operations the wrappers forward unchanged; the plain set does nothing with them. A view
    // (make_view) takes its data from the first and its count from the second.
    virtual void* first_operation(void*, uintptr_t, uintptr_t) { return nullptr; }
    virtual int32_t second_operation() const { return 0; }
    virtual bool test(int32_t bit) const = 0;
    virtual bool any(uint32_t mask) const { return mask == 0 || (mask & this->mask()) != 0; }
    virtual uint32_t mask() const = 0;
    virtual uint32_t set(int32_t bit, bool on) = 0;
    virtual void reset() = 0;
    virtual uintptr_t further_operation(uintptr_t) { return 0; }
};

class BitFlagSet : public FlagSet {
public:
    bool test(int32_t bit) const override { return (flags_ >> (static_cast<uint32_t>(bit) & 31u)) & 1u; }
    uint32_t mask() const override { return flags_; }
    uint32_t set(int32_t bit, bool on) override {
        const uint32_t m = 1u << (static_cast<uint32_t>(bit) & 31u);
        flags_ = on ? flags_ | m : flags_ & ~m;
        return flags_;
    }
    void reset() override { flags_ = 0; }

private:
    [[maybe_unused]] uint64_t spare_ = 0;
    uint32_t flags_ = 0;
};
static_assert(sizeof(BitFlagSet) == 24);

// Owns its inner set (deleted with the wrapper) and forwards every operation to it; with no
// inner set the operations answer nothing.
class OwningFlagSetWrapper : public FlagSet {
public:
    explicit OwningFlagSetWrapper(FlagSet* inner) : inner_(inner) {}
    ~OwningFlagSetWrapper() override { delete inner_; }
    OwningFlagSetWrapper(const OwningFlagSetWrapper&) = delete;
    OwningFlagSetWrapper& operator=(const OwningFlagSetWrapper&) = delete;

    void* first_operation(void* out, uintptr_t a, uintptr_t b) override {
        return inner_ ? inner_->first_operation(out, a, b) : nullptr;
    }
    int32_t second_operation() const override { return inner_ ? inner_->second_operation() : 0; }
    bool test(int32_t bit) const override { return inner_ && inner_->test(bit); }
    uint32_t mask() const override { return inner_ ? inner_->mask() : 0; }
    uint32_t set(int32_t bit, bool on) override { return inner_ ? inner_->set(bit, on) : 0; }
    void reset() override {
        if (inner_) inner_->reset();
    }
    uintptr_t further_operation(uintptr_t a) override { return inner_ ? inner_->further_operation(a) : 0; }
    FlagSet* inner() const { return inner_; }

private:
    FlagSet* inner_;
};
static_assert(sizeof(OwningFlagSetWrapper) == 16);

// The data and count a set's first two forwarded operations give, the count also as capacity.
struct FlagSetView {
    void* data;
    int32_t count;
    int32_t capacity;
    int32_t reserved;  // 0
};
static_assert(sizeof(FlagSetView) == 24);

inline FlagSetView* make_view(FlagSet& source, FlagSetView* out, uintptr_t a, uintptr_t b) {
    void* data = source.first_operation(out, a, b);
    const int32_t n = source.second_operation();
    *out = {data, n, n, 0};
    return out;
}
