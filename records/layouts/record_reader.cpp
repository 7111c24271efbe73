#include "records/layouts/record_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "records/layouts/record_fields.h"

namespace {

// Every kind of member in one table: its element size in the object and the conversion of stored
// elements into it. A stored width equal to the size, in native order, is copied as it stands.
using ConvertElements = void (*)(uint8_t* dst, const RecordBlob& blob, uint64_t at, uint32_t count, uint32_t width,
                                 bool native);

void store_u8(uint8_t* out, uint64_t v, uint32_t) { *out = static_cast<uint8_t>(v); }
void store_bool(uint8_t* out, uint64_t v, uint32_t width) {
    *out = width == 1 ? static_cast<uint8_t>(v) : static_cast<uint8_t>(v != 0);
}
void store_u16(uint8_t* out, uint64_t v, uint32_t width) {
    if (width == 8) return;  // read_u16 leaves an 8-byte value alone
    const uint16_t h = static_cast<uint16_t>(v);
    std::memcpy(out, &h, 2);
}
void store_u32(uint8_t* out, uint64_t v, uint32_t) {
    const uint32_t w = static_cast<uint32_t>(v);
    std::memcpy(out, &w, 4);
}
void store_i32(uint8_t* out, uint64_t v, uint32_t width) {
    int32_t w;
    if (width == 1) w = static_cast<int8_t>(v);
    else if (width == 2) w = static_cast<int16_t>(v);
    else w = static_cast<int32_t>(static_cast<uint32_t>(v));
    std::memcpy(out, &w, 4);
}

template <void (*Store)(uint8_t*, uint64_t, uint32_t), uint32_t Size>
void convert_elements(uint8_t* dst, const RecordBlob& blob, uint64_t at, uint32_t count, uint32_t width, bool native) {
    for (uint32_t i = 0; i < count; ++i) {
        bool ok = false;
        const uint64_t v = read_stored_element(blob, at + static_cast<uint64_t>(i) * width, width, native, &ok);
        Store(dst + static_cast<size_t>(i) * Size, v, width);
    }
}

struct TargetKind {
    PlanFieldTarget target;
    uint32_t size;
    ConvertElements convert;
};

constexpr TargetKind kTargetKinds[] = {
    {PlanFieldTarget::U8, 1, convert_elements<store_u8, 1>},
    {PlanFieldTarget::U16, 2, convert_elements<store_u16, 2>},
    {PlanFieldTarget::U32, 4, convert_elements<store_u32, 4>},
    {PlanFieldTarget::I32, 4, convert_elements<store_i32, 4>},
    {PlanFieldTarget::Bool, 1, convert_elements<store_bool, 1>},
};
constexpr bool kinds_in_order() {
    for (size_t i = 0; i < std::size(kTargetKinds); ++i)
        if (static_cast<size_t>(kTargetKinds[i].target) != i) return false;
    return true;
}
static_assert(kinds_in_order(), "the kinds are indexed by their target");

// A step's op: a conversion (the index of its kind in kTargetKinds), a copy or a nested array.
constexpr uint8_t kCopy = 0xF0;
constexpr uint8_t kNested = 0xF1;

constexpr int kMaxNesting = 16;

// The kind of a member's target; a value outside the list reads as U8.
const TargetKind& kind_of(PlanFieldTarget target) {
    const size_t i = static_cast<size_t>(target);
    return i < std::size(kTargetKinds) ? kTargetKinds[i] : kTargetKinds[0];
}

}  // namespace

RecordReader::RecordReader() {}

RecordReader::~RecordReader() { forget(); }

void RecordReader::forget() {
    if (have_db_) db_.destroy();
    have_db_ = false;
    root_ = nullptr;
    table_.clear();
    table_size_ = 0;
    root_plan_ = -1;
    plans_.clear();
}

int32_t RecordReader::build(const RecordPlanSpec& wanted, const RecordLayout& stored, int depth) {
    if (depth > kMaxNesting) return -1;
    Plan plan;
    const bool native = db_.native_order == 1;
    for (const PlanField& f : wanted.fields) {
        const RecordField* rf = stored.find_field_by_hash(f.hash);
        if (!rf) continue;
        const uint32_t width = record_field_width(db_, *rf);
        if (width != 1 && width != 2 && width != 4 && width != 8) continue;
        const uint16_t n = std::min<uint16_t>(f.count, rf->count);
        if (n == 0) continue;
        Step s{};
        s.src = rf->offset;
        s.dst = f.object_offset;
        s.count = n;
        s.width = static_cast<uint8_t>(width);
        const TargetKind& kind = kind_of(f.target);
        if (native && kind.size == width) {
            s.op = kCopy;
            s.bytes = n * width;
        } else {
            s.op = static_cast<uint8_t>(&kind - kTargetKinds);
        }
        plan.exact.push_back(s);
    }
    for (const PlanNested& m : wanted.nested) {
        const RecordField* rf = stored.find_field_by_hash(m.hash);
        const RecordLayout* element = m.element ? db_.find_layout(m.element->layout_name) : nullptr;
        if (!rf || !element) continue;
        const int32_t sub = build(*m.element, *element, depth + 1);
        if (sub < 0) continue;
        Step s{};
        s.src = rf->offset;
        s.dst = m.object_offset;
        s.bytes = m.object_stride;
        s.count = std::min<uint16_t>(m.capacity, rf->count);
        s.op = kNested;
        s.stored_size = element->size;
        s.plan = sub;
        plan.exact.push_back(s);
    }
    for (const Step& s : plan.exact) {
        const uint64_t end = s.op == kCopy     ? uint64_t(s.src) + s.bytes
                             : s.op == kNested ? uint64_t(s.src) + uint64_t(s.count) * s.stored_size
                                               : uint64_t(s.src) + uint64_t(s.count) * s.width;
        if (end > plan.extent) plan.extent = end;
    }
    // Copies that follow each other in both places become one copy.
    std::vector<Step> sorted = plan.exact;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Step& a, const Step& b) {
        if ((a.op == kCopy) != (b.op == kCopy)) return a.op == kCopy;
        return a.op == kCopy && a.dst < b.dst;
    });
    for (const Step& s : sorted) {
        if (!plan.merged.empty()) {
            Step& last = plan.merged.back();
            if (s.op == kCopy && last.op == kCopy && last.src + last.bytes == s.src && last.dst + last.bytes == s.dst) {
                last.bytes += s.bytes;
                continue;
            }
        }
        plan.merged.push_back(s);
    }
    plans_.push_back(std::move(plan));
    return static_cast<int32_t>(plans_.size() - 1);
}

void RecordReader::run(const Plan& plan, const RecordBlob& blob, uint64_t base, uint8_t* object) const {
    const bool native = db_.native_order == 1;
    // A record wholly inside the data takes the merged copies; one cut short is read member by
    // member, so that each value that does not lie wholly inside reads as 0.
    const bool inside = blob.holds(base, plan.extent);
    for (const Step& s : inside ? plan.merged : plan.exact) {
        const uint64_t at = base + s.src;
        uint8_t* dst = object + s.dst;
        if (s.op == kCopy) {
            if (inside) {
                std::memcpy(dst, blob.data + at, s.bytes);
            } else {
                for (uint32_t i = 0; i < s.bytes; i += s.width) {
                    if (blob.holds(at + i, s.width)) std::memcpy(dst + i, blob.data + at + i, s.width);
                    else std::memset(dst + i, 0, s.width);
                }
            }
            continue;
        }
        if (s.op == kNested) {
            const Plan& element = plans_[static_cast<size_t>(s.plan)];
            if (inside && element.merged.size() == 1 && element.merged[0].op == kCopy && element.extent <= s.stored_size) {
                // Elements that are one copy each: no per-element planning.
                const Step& e = element.merged[0];
                for (uint32_t k = 0; k < s.count; ++k) {
                    std::memcpy(dst + static_cast<size_t>(k) * s.bytes + e.dst,
                                blob.data + at + static_cast<uint64_t>(k) * s.stored_size + e.src, e.bytes);
                }
                continue;
            }
            for (uint32_t k = 0; k < s.count; ++k) {
                uint64_t element_base = at + static_cast<uint64_t>(k) * s.stored_size;
                if (element_base > blob.size) element_base = blob.size;
                run(element, blob, element_base, dst + static_cast<size_t>(k) * s.bytes);
            }
            continue;
        }
        kTargetKinds[s.op].convert(dst, blob, at, s.count, s.width, native);
    }
}

SchemaLoadResult RecordReader::load(const RecordPlanSpec& root, void* object, const RecordBlob& blob) {
    SchemaLoadResult result{SchemaLoadStatus::Refused, RecordTableStatus::Ok, 0, 0};
    const bool same_table = have_db_ && root_ == &root && table_size_ > 0 && blob.size >= table_size_ &&
                            std::memcmp(blob.data, table_.data(), table_size_) == 0;
    if (!same_table) {
        forget();
        db_.init();
        have_db_ = true;
        const uint32_t t = db_.read_table(blob, 0, &result.table);
        if (t == 0) return result;
        const RecordLayout* found = db_.find_layout(root.layout_name);
        const RecordLayout* layout = found && SchemaBlob::holds_record(*found) ? found : nullptr;
        root_plan_ = layout ? build(root, *layout, 0) : -1;
        root_size_ = layout ? layout->size : 0;
        root_ = &root;
        table_.assign(blob.data, blob.data + t);
        table_size_ = t;
    }
    result.table_size = table_size_;
    if (root_plan_ < 0) {
        result.status = SchemaLoadStatus::NoLayout;
        return result;
    }
    // A blob that ends before its root record does is refused whole, as SchemaBlob::load does.
    result.stated = uint64_t{table_size_} + root_size_;
    if (result.stated > blob.size) {
        result.status = SchemaLoadStatus::Cut;
        return result;
    }
    run(plans_[static_cast<size_t>(root_plan_)], blob, table_size_, static_cast<uint8_t*>(object));
    result.status = SchemaLoadStatus::Loaded;
    return result;
}
