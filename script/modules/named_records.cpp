// Named record table and the record attribute visitor.
#include "script/modules/named_records.h"

#include <cstdio>
#include <cstring>

void NamedRecordTable::init_empty() { map.init(sizeof(NamedRecordEntry), -1); }

void NamedRecordTable::destroy() {
    if (map.entries) {
        for (int32_t i = 0; i < map.capacity; ++i) {
            if (!map.is_live(i)) continue;
            auto* e = reinterpret_cast<NamedRecordEntry*>(map.slot(i));
            name_release(e->base);
            e->base = nullptr;
            e->values.count = 0;
        }
    }
    map.destroy();
}

bool NamedRecordTable::upsert_formatted(const NameArg& base, int32_t value, uint8_t tag) {
    char text[262];
    std::snprintf(text, sizeof text, kRecordEntryNameFormat, base.c_str() ? base.c_str() : "", unsigned{tag});
    Name name(text);
    bool found = false;
    const int32_t i = map.find_or_insert(NameArg(name.get()), &found);
    if (i < 0) return false;
    auto* e = reinterpret_cast<NamedRecordEntry*>(map.slot(i));
    if (!found) {
        std::memset(reinterpret_cast<unsigned char*>(e) + sizeof(NameHandle*), 0,
                    sizeof(NamedRecordEntry) - sizeof(NameHandle*));
        e->name = name_add_ref(name.get());
        e->base = name_add_ref(StringPool::instance().empty());
        e->values.capacity = kRecordValueCapacity;
    }
    const bool stored = e->values.push(value);  // a 33rd value is dropped
    if (!e->base || !NameArg(e->base).equals(base)) {
        NameHandle* b = nullptr;
        name_handle_from_text(base, &b);
        name_release(e->base);
        e->base = b;
    }
    e->tag = tag;
    return stored;
}

const NamedRecordEntry* NamedRecordTable::find(const char* name) const {
    const int32_t i = map.find(NameArg(name));
    return i < map.capacity ? reinterpret_cast<const NamedRecordEntry*>(map.slot(i)) : nullptr;
}

void DocumentRecord::init_none() {
    std::memset(this, 0, sizeof *this);
    entry_id = 0xFFFFFFFFu;
    side = 2;
    region = kRegionNone;
    small_a = small_b = small_c = -1;
    choice_a = choice_b = 255;
}

NameHandle* stamp_to_name(const uint8_t (&stamp)[4]) {
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", stamp[0], stamp[1], stamp[2], stamp[3]);
    return StringPool::instance().intern(text, 8);
}

namespace {

// Inline texts are read within their buffers even when unterminated.
struct BoundedText {
    char text[kDocumentTextBytes + 1];
    explicit BoundedText(const char (&field)[kDocumentTextBytes]) {
        std::memcpy(text, field, kDocumentTextBytes);
        text[kDocumentTextBytes] = '\0';
    }
};

}  // namespace

bool visit_record_attributes(const DocumentRecord& r, AttributeVisitor& v) {
    using namespace record_keys;
    bool result = false;
    if (r.entry_id != 0xFFFFFFFFu) result = v.int_attribute(kEntryId, r.entry_id);
    const char* text_keys[3] = {kTextA, kTextB, kTextC};
    const char (*texts[3])[kDocumentTextBytes] = {&r.text_a, &r.text_b, &r.text_c};
    for (int i = 0; i < 3; ++i) {
        BoundedText t(*texts[i]);
        if (t.text[0]) result = v.text_attribute(text_keys[i], t.text);
    }
    if (r.level != 0) result = v.int_attribute(kLevel, r.level);
    if (r.flag_a != 0) result = v.bool_attribute(kFlagA, true);
    if (r.side != 2) result = v.text_attribute(kSide, kSideTexts[r.side == 0 ? 0 : 1]);
    // A region outside 0..4 is none.
    if (r.region >= 0 && r.region < kRegionNone) result = v.text_attribute(kRegion, kRegionNames[r.region]);
    if (r.count_a != 0) result = v.int_attribute(kCountA, r.count_a);
    if (r.count_b != 0) result = v.int_attribute(kCountB, r.count_b);
    if (r.small_a != -1) result = v.int_attribute(kSmallA, static_cast<uint32_t>(static_cast<int32_t>(r.small_a)));
    if (r.small_b != -1) result = v.int_attribute(kSmallB, static_cast<uint32_t>(static_cast<int32_t>(r.small_b)));
    {
        BoundedText raw(r.label);
        char label[262];
        std::snprintf(label, sizeof label, "%s", raw.text);
        if (label[0]) result = v.text_attribute(kLabel, label);
    }
    {
        Name stamp = Name::adopt(stamp_to_name(r.stamp));
        result = v.text_attribute(kStamp, NameArg(stamp.get()));
    }
    if (r.choice_a != 255) result = v.bool_attribute(kChoiceA, r.choice_a == 1);
    if (r.choice_b != 255) result = v.bool_attribute(kChoiceB, r.choice_b == 1);
    if (r.small_c != -1) result = v.int_attribute(kSmallC, static_cast<uint32_t>(static_cast<int32_t>(r.small_c)));
    if (r.side != 2) result = v.text_attribute(kSide, kSideTextsSecond[r.side == 0 ? 0 : 1]);
    result = v.int_attribute(kVersion, r.version);
    return result;
}
