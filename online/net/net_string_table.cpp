#include "online/net/net_string_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "online/net/net_address.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace {

int32_t g_shared_setting = 0;

// A map entry's value: the id the text is looked up by and how many ids hold the text.
uint16_t& map_id(const NameHashMap& map, int32_t slot) { return *reinterpret_cast<uint16_t*>(map.value_at(slot)); }
uint16_t& map_holders(const NameHashMap& map, int32_t slot) {
    return *reinterpret_cast<uint16_t*>(map.value_at(slot) + sizeof(uint16_t));
}

NameHandle* empty_name() { return name_add_ref(StringPool::instance().empty()); }

}  // namespace

NetStringTable::NetStringTable(uint16_t id_base, uint16_t own_range) : id_base_(id_base), own_range_(own_range) {
    map_.init(16, -1);
    ids_ = new IdEntry[kNetStringIds];
    for (int32_t i = 0; i < kNetStringIds; ++i) ids_[i] = IdEntry{empty_name(), 0};
}

NetStringTable::~NetStringTable() {
    // Most entries hold the pinned empty name, which has no count to drop.
    for (int32_t i = 0; i < kNetStringIds; ++i) drop_name_ref(ids_[i].name);
    delete[] ids_;
    map_.clear();
    map_.destroy();
}


int32_t NetStringTable::id_of(NameHandle* name) const {
    // The empty name marks the map's free slots: it names nothing.
    if (!name || name->length() == 0) return -1;
    const int32_t slot = map_.find(NameArg(name));
    return slot < map_.capacity ? map_id(map_, slot) : -1;
}

void NetStringTable::seed(uint16_t id, NameHandle* name) {
    if (id >= kNetStringIds) fatal_error("net strings: an id past the table");
    install(id, name, true);
    const int32_t slot = map_.find(NameArg(name));
    if (slot < map_.capacity) map_id(map_, slot) = id;
}

// The one place an id's text changes. The map holds each text once, under the first id that took
// it, with the count of ids holding it: the text an id gives up leaves the map with its last
// holder (the map never holds more texts than there are ids), and is looked up by another of its
// holders when the id it was looked up by gives it up.
void NetStringTable::install(uint16_t id, NameHandle* name, bool published) {
    NameHandle* old = ids_[id].name;
    ids_[id].published = published ? 1 : 0;
    if (old == name) return;
    ids_[id].name = name_add_ref(name);
    if (old->length() != 0) {
        const int32_t slot = map_.find(NameArg(old));
        if (slot < map_.capacity) {
            if (--map_holders(map_, slot) == 0) {
                map_.erase_at(slot);
            } else if (map_id(map_, slot) == id) {
                for (int32_t other = 0; other < kNetStringIds; ++other)
                    if (ids_[other].name == old) {
                        map_id(map_, slot) = static_cast<uint16_t>(other);
                        break;
                    }
            }
        }
    }
    name_release(old);
    if (name->length() == 0) return;
    bool present = false;
    const int32_t slot = map_.find_or_insert(NameArg(name), &present);
    if (slot < 0) return;  // the empty name, which is never a key
    if (present) {
        ++map_holders(map_, slot);
        return;
    }
    map_.key_at(slot) = name_add_ref(name);
    map_id(map_, slot) = id;
    map_holders(map_, slot) = 1;
}

int32_t NetStringTable::id_for(NameHandle* name) {
    if (name->length() > kNetStringMaxLength) return kNetStringTooLong;
    // The empty name is the map's free-slot key and never gets an id.
    if (name->length() == 0) return kNetStringEmpty;
    if (const int32_t known = id_of(name); known >= 0) return known;
    // Ids of the own range that another table's names already took (a welcome installed them)
    // are passed over.
    while (id_counter_ < own_range_ && int32_t{id_base_} + id_counter_ < kNetStringIds &&
           ids_[id_base_ + id_counter_].name->length() != 0)
        ++id_counter_;
    if (id_counter_ >= own_range_ || int32_t{id_base_} + id_counter_ >= kNetStringIds) return -1;
    const uint16_t id = static_cast<uint16_t>(id_base_ + id_counter_++);
    install(id, name, false);
    return id;
}

void NetStringTable::write_ref(NetReplicationStream& stream, NameHandle* name) {
    const int32_t found = id_for(name);
    // A full own range is a broken session, never an id past the table; a name too long for the
    // length field never gets an id, so none reaches a stream.
    if (found == kNetStringTooLong) fatal_error("net strings: a name longer than a reference carries");
    if (found == kNetStringEmpty) fatal_error("net strings: the empty name has no id");
    if (found < 0) fatal_error("net strings: the session's own id range is full");
    const uint16_t id = static_cast<uint16_t>(found);
    stream.write_ranged(id, 0, kNetStringIds - 1);
    const uint32_t length = ids_[id].published ? 0 : name->length() + 1;
    stream.write_ranged(length, 0, 511);
    if (length != 0) stream.write_bytes(name->c_str(), length);
}

uint8_t* NetStringTable::serialize(uint32_t* out_size) const {
    auto* out = static_cast<uint8_t*>(engine_heap().allocate(kNetStringSerializeBytes));
    if (!out) throw std::bad_alloc();
    uint32_t at = 2;
    uint16_t written = 0;
    for (int32_t id = 0; id < kNetStringIds; ++id) {
        NameHandle* name = ids_[id].name;
        if (!name || name->length() == 0) continue;
        const uint32_t n = name->length() + 1;
        if (at + 4 + n > kNetStringSerializeBytes) break;  // clipped: nothing more is written
        const uint16_t id16 = static_cast<uint16_t>(id), n16 = static_cast<uint16_t>(n);
        std::memcpy(out + at, &id16, 2);
        std::memcpy(out + at + 2, &n16, 2);
        std::memcpy(out + at + 4, name->c_str(), n);
        at += 4 + n;
        ++written;
    }
    std::memcpy(out, &written, 2);
    *out_size = at;
    return out;
}

void NetStringTable::apply(const uint8_t* bytes, uint32_t size) {
    if (size < 2) return;
    uint16_t count;
    std::memcpy(&count, bytes, 2);
    uint32_t at = 2;
    for (uint32_t k = 0; k < count; ++k) {
        if (size - at < 4) return;
        uint16_t id, n;
        std::memcpy(&id, bytes + at, 2);
        std::memcpy(&n, bytes + at + 2, 2);
        at += 4;
        if (size - at < n) return;  // the table ends early: what was read stays
        const char* text = reinterpret_cast<const char*>(bytes + at);
        at += n;
        if (id >= kNetStringIds) continue;  // outside the id table: ignored
        // A name is its text and one zero byte, of at most the longest length a reference
        // carries: anything else no table of ours writes, and a name past that length would end
        // the session the first time it was passed on.
        const size_t length = strnlen(text, n);
        if (n == 0 || length != n - 1u || length > kNetStringMaxLength) continue;
        NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(length));
        install(id, name, true);
        name_release(name);
    }
}

void NetStringTable::publish(NetStringOwner& owner) {
    uint16_t id;
    for (int32_t guard = 0; guard < 1 << 20 && owner.next_acknowledgement(&id); ++guard)
        if (id < kNetStringIds) ids_[id].published = 1;
    if (!rescan_) return;
    const int32_t own_end = int32_t{id_base_} + own_range_;
    for (int32_t i = scan_start_; i < kNetStringIds; ++i) {
        if (i >= id_base_ && i < own_end) continue;
        if (ids_[i].name && ids_[i].name->length() != 0 && !ids_[i].published) owner.announce(static_cast<uint16_t>(i));
    }
    rescan_ = 0;
}

void NetStringTable::clear() {
    map_.clear();
    for (int32_t i = 0; i < kNetStringIds; ++i) {
        NameHandle* old = ids_[i].name;
        ids_[i] = IdEntry{empty_name(), 0};
        name_release(old);
    }
    scan_start_ = 0;
    id_base_ = 0;
    id_counter_ = 0;
    own_range_ = kNetStringIds;
    rescan_ = 0;
}

void NetStringTable::set_own_range(uint16_t base, uint16_t length) {
    id_base_ = base < kNetStringIds ? base : kNetStringIds;
    own_range_ = static_cast<uint16_t>(std::min<int32_t>(length, kNetStringIds - id_base_));
    id_counter_ = 0;
}

bool NetStringTable::learn(uint16_t id, NameHandle* name, bool published) {
    if (id >= kNetStringIds || is_own(id) || !name || name->length() == 0 || name->length() > kNetStringMaxLength)
        return false;
    install(id, name, published);
    return true;
}

void NetStringTable::adopt(const uint8_t* bytes, uint32_t size, uint16_t base, uint16_t length) {
    std::vector<NameHandle*> kept;
    for (int32_t i = 0; i < kNetStringIds; ++i)
        if (ids_[i].name->length() != 0) kept.push_back(name_add_ref(ids_[i].name));
    clear();
    apply(bytes, size);
    set_own_range(base, length);
    for (NameHandle* name : kept) {
        if (id_of(name) < 0) id_for(name);
        name_release(name);
    }
}

namespace {
// Interned when the module starts and kept for the run: a name a session's first message made
// would outlive the run unaccounted.
NameHandle* const g_announcement_queue = StringPool::instance().intern("net.string_announcements");
NameHandle* const g_acknowledgement_queue = StringPool::instance().intern("net.string_acknowledgements");
}  // namespace

NameHandle* NetStringTable::announcement_queue_name() { return name_add_ref(g_announcement_queue); }

NameHandle* NetStringTable::acknowledgement_queue_name() { return name_add_ref(g_acknowledgement_queue); }

int32_t NetStringTable::shared_setting() { return g_shared_setting; }
void NetStringTable::set_shared_setting(int32_t value) { g_shared_setting = value; }
