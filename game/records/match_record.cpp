/*
 * Builds, copies, empties and compares a match record, and manages the two-entry text list inside
 * its set-up. The constructor brings the inline parts to their defaults, assign hands most nested
 * parts to their own copy routines, and reset mostly drops counts and leaves the bytes behind. In
 * the list, insert_at is the one place that opens a slot; append_copy and insert_copy check the
 * limits first, then fill the slot it returns. A list needs init before any insert, because the
 * stored capacity is checked there.
 */
#include "game/records/match_record.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/os/time.h"

// ---- document header -----------------------------------------------------------------------

int64_t document_time_now() { return host::file_time_to_unix_seconds(host::file_time_now()); }

DocumentInfo::DocumentInfo() {
    // Padding is cleared too, so the raw copy of this header in MatchRecord::assign carries no
    // leftover bytes.
    std::memset(static_cast<void*>(this), 0, sizeof(DocumentInfo));
    option_a = option_b = 1;
    // The clock is read separately for each field, so modified can come out a second later than
    // created.
    created = document_time_now();
    modified = document_time_now();
}

// ---- entry list ----------------------------------------------------------------------------

void TextEntryList::init() {
    count = 0;
    capacity = kCapacity;
    reserved[0] = reserved[1] = 0;
    std::memset(static_cast<void*>(entries), 0, sizeof entries);
    for (EntryRecord& e : entries) e.reset();
}

void TextEntryList::clear() {
    for (int32_t i = kCapacity - 1; i >= 0; --i) entries[i].drop();
    count = 0;
}

void TextEntryList::assign(const TextEntryList& src) {
    if (&src == this) return;
    clear();
    // The source count is clamped to the array: -1 copies nothing and 5 copies two entries.
    const int32_t n = src.count < 0 ? 0 : (src.count > kCapacity ? kCapacity : src.count);
    for (int32_t i = 0; i < n; ++i) EntryRecord::assign(entries[i], src.entries[i]);
    count = n;
}

EntryRecord* TextEntryList::insert_at(int32_t index) {
    // The stored capacity can only tighten the limit; kCapacity keeps the slot inside the array
    // whatever that field holds. An index equal to count is valid and appends.
    if (count >= capacity || count >= kCapacity || index < 0 || index > count) return nullptr;
    if (index < count)
        std::memmove(static_cast<void*>(&entries[index + 1]), &entries[index],
                     sizeof(EntryRecord) * static_cast<size_t>(count - index));
    ++count;
    return &entries[index];
}

bool TextEntryList::set_at(int32_t index, const EntryRecord& e) {
    if (index < 0 || index >= count) return false;
    EntryRecord& d = entries[index];
    EntryHeader::assign(d.header, e.header);
    for (auto [to, from] : {std::pair{&d.main_values, &e.main_values}, std::pair{&d.more_values, &e.more_values}}) {
        std::memcpy(to->type_word, from->type_word, sizeof to->type_word);
        if (to == from) continue;
        // A count beyond the data area is cut to the blob's capacity.
        const int32_t n = from->byte_count < 0 ? 0 : std::min(from->byte_count, PropertyBlob::kCapacity);
        std::memcpy(to->data, from->data, static_cast<size_t>(n));
        to->byte_count = n;
    }
    EntryRecord::assign_trailing(d, e);
    return true;
}

bool TextEntryList::append_copy(const EntryRecord& e) {
    if (count >= kCapacity || count >= capacity) return false;
    // Not null here: insert_at repeats the checks just passed, and count is a valid index.
    EntryRecord* slot = insert_at(count);
    EntryRecord::assign(*slot, e);
    return true;
}

EntryRecord* TextEntryList::insert_copy(const EntryRecord& e, int32_t index) {
    if (count >= kCapacity || count >= capacity || index < 0 || index > count) return nullptr;
    // An entry of this list moves when the slots open: copy it aside first.
    const bool own = &e >= entries && &e < entries + kCapacity;
    EntryRecord aside;
    // This covers a slot beyond count as well: with count 1, inserting entries[1] at 0 would
    // overwrite its bytes before they were read.
    if (own) std::memcpy(static_cast<void*>(&aside), &e, sizeof aside);
    EntryRecord* slot = insert_at(index);
    EntryRecord::assign(*slot, own ? aside : e);
    return slot;
}

// ---- scene header --------------------------------------------------------------------------

void BufferSetHeader::init() { std::memset(static_cast<void*>(this), 0, sizeof(BufferSetHeader)); }

void BufferSetHeader::assign(const BufferSetHeader& src) {
    if (&src != this) std::memcpy(static_cast<void*>(this), &src, sizeof(BufferSetHeader));
}

// ---- the record ----------------------------------------------------------------------------

MatchRecord::MatchRecord() {
    std::memset(name, 0, sizeof name);
    slot = -1;
    link.init();
    flags = 0;
    setup.scene.init();
    setup.ids.init(-1, 0, 8);
    setup.ids.reserve(kIdMapLimit);
    setup.texts.init();
    for (IdValuePair& p : pairs) p.clear();
    side1.init();
    side2.init();
    record_flag = 0;
    script_value = 0;
    script_switch = 1;
    date.init();
}

MatchRecord& MatchRecord::assign(const MatchRecord& src) {
    // memmove allows src to be this record; the raw memcpy steps below need their own guard for
    // that case.
    std::memmove(name, src.name, sizeof name);
    slot = src.slot;
    copy_graphic_header(link, src.link);
    flags = src.flags;
    if (&src != this) {
        for (int32_t i = 0; i < kInnings; ++i) innings[i].assign(src.innings[i]);
    }
    setup.config.assign(src.setup.config);
    setup.scene.assign(src.setup.scene);
    copy_inline_map(setup.ids, src.setup.ids);
    setup.texts.assign(src.setup.texts);
    if (&src != this) std::memcpy(pairs, src.pairs, sizeof pairs);
    side1.assign(src.side1);
    side2.assign(src.side2);
    record_flag = src.record_flag;
    script_value = src.script_value;
    script_switch = src.script_switch;
    date = src.date;
    // The copy takes over the source's created and modified times; they are not set to the current
    // time.
    if (&src != this) std::memcpy(static_cast<void*>(&document), &src.document, sizeof(DocumentInfo));
    overrides.assign(src.overrides);
    return *this;
}

MatchRecord& MatchRecord::assign_keep_slot(const MatchRecord& src) {
    // Saved first because assign overwrites slot: a target with -1 that receives a record with
    // slot 3 stays at -1.
    const int32_t own = slot;
    assign(src);
    slot = own;
    return *this;
}

// Name, slot, link, pairs, date and document header keep their values, so this does not give the
// state of a new record.
void MatchRecord::reset() {
    side1.sheet.count = 0;
    side2.sheet.count = 0;
    setup.texts.release();
    setup.ids.clear();
    setup.ids.fields.capacity = 0;
    setup.ids.fields.limit = 0;
    setup.config.rules.release();
    setup.config.entries.count = 0;
    for (int32_t i = kInnings - 1; i >= 0; --i) innings[i].release();
}

bool MatchRecord::same_identity(const MatchRecord& o) const {
    // Only the slot and link fields count, so records with different innings or sides can still
    // match.
    return slot == o.slot && link.linked == o.link.linked && link.ref_a == o.link.ref_a &&
           link.ref_b == o.link.ref_b && link.document_id == o.link.document_id && link.b0 == o.link.b0;
}

// list[0] is the count and the elements follow it. The result counts from the first element: in
// {2, 7, 9}, the value 9 gives 1. A count of zero or less gives -1.
int32_t find_in_counted_ids(const int32_t* list, int32_t value) {
    for (int32_t i = 0; i < list[0]; ++i) {
        if (list[1 + i] == value) return i;
    }
    return -1;
}
