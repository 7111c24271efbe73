#pragma once
// Lets the members of a session refer to interned names by 16-bit ids instead of text. A name gets
// an id from the table's own range the first time it is written into a replication stream; its
// text travels with the id until the peers have acknowledged it, and the id alone afterwards. The
// host serialises its whole table into a joining member's welcome, which the member applies.
#include <cstdint>

#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"

constexpr int32_t kNetStringIds = 8192;
constexpr uint32_t kNetStringSerializeBytes = 2555904;
constexpr int32_t kNetStringMapRoom = 10922;
// The longest name the table gives an id: a name reference's length field counts the name and
// its terminating zero in the range 0 to 511.
constexpr uint32_t kNetStringMaxLength = 510;

// The replication stream's value-with-range and byte-block writes.
class NetReplicationStream {
public:
    virtual ~NetReplicationStream() = default;
    virtual void write_ranged(uint32_t value, uint32_t min_value, uint32_t max_value) = 0;
    virtual void write_bytes(const void* bytes, uint32_t count) = 0;
};

// The stream owner's announcement list and acknowledgement queue.
class NetStringOwner {
public:
    virtual ~NetStringOwner() = default;
    virtual void announce(uint16_t id) = 0;
    // The next acknowledged announcement; false when none waits.
    virtual bool next_acknowledgement(uint16_t* out_id) = 0;
};

struct LuaBoundClass;
// Tables handed to scripts by the objects that hold them (not constructible from scripts).
extern LuaBoundClass g_net_string_table_class;

class NetStringTable {
public:
    // Ids of this table's own names are id_base .. id_base + own_range - 1.
    explicit NetStringTable(uint16_t id_base = 0, uint16_t own_range = kNetStringIds);
    ~NetStringTable();
    NetStringTable(const NetStringTable&) = delete;
    NetStringTable& operator=(const NetStringTable&) = delete;

    void write_ref(NetReplicationStream& stream, NameHandle* name);
    // The name's id, given one from the table's own range (unpublished) when it has none; -1 when
    // the own range is used up, kNetStringTooLong for a name longer than kNetStringMaxLength,
    // kNetStringEmpty for the empty name (the map's free-slot key), which never gets one.
    static constexpr int32_t kNetStringTooLong = -2;
    static constexpr int32_t kNetStringEmpty = -3;
    int32_t id_for(NameHandle* name);
    // The whole table in a new engine-heap buffer of 2,555,904 bytes (the caller frees it);
    // std::bad_alloc when the buffer cannot be had.
    uint8_t* serialize(uint32_t* out_size) const;
    void apply(const uint8_t* bytes, uint32_t size);
    void publish(NetStringOwner& owner);
    void request_rescan() { rescan_ = 1; }

    // Empties the table (every name released) and gives it back its whole default range.
    void clear();
    // The ids the table gives its own names from now on: base .. base + length - 1 (cut at the
    // table's end); names already held keep their ids.
    void set_own_range(uint16_t base, uint16_t length);
    bool is_own(uint16_t id) const { return id >= id_base_ && int32_t{id} < int32_t{id_base_} + own_range_; }
    // Installs a name another member gave `id` (the text held there before is given up); a text
    // the table already holds keeps the id it is looked up by. False (nothing changed) for an id
    // past the table or of the own range, and for a name no reference carries (empty or longer
    // than kNetStringMaxLength).
    bool learn(uint16_t id, NameHandle* name, bool published);
    void mark_published(uint16_t id) {
        if (id < kNetStringIds) ids_[id].published = 1;
    }
    // Takes a host's serialised table in place of this one while keeping the names this table
    // had: the host's names keep the host's ids, and names only this table knew get new ids of
    // the range base .. base + length - 1 (unpublished, so they are announced).
    void adopt(const uint8_t* bytes, uint32_t size, uint16_t base, uint16_t length);

    NameHandle* name_of(uint16_t id) const { return id < kNetStringIds ? ids_[id].name : nullptr; }
    bool is_published(uint16_t id) const { return id < kNetStringIds && ids_[id].published; }
    // Id of a name, -1 when absent.
    int32_t id_of(NameHandle* name) const;
    // The distinct texts the table holds.
    int32_t size() const { return map_.count; }
    // Puts the name into entry id as a valid entry and maps the name to that id: names every peer
    // knows from the start get the same ids everywhere.
    void seed(uint16_t id, NameHandle* name);

    static NameHandle* announcement_queue_name();
    static NameHandle* acknowledgement_queue_name();
    static int32_t shared_setting();
    static void set_shared_setting(int32_t value);

private:
    struct IdEntry {
        NameHandle* name;  // the empty name when free
        uint8_t published;
    };
    void install(uint16_t id, NameHandle* name, bool published);

    NameHashMap map_;  // {name, uint16 id}
    IdEntry* ids_;
    uint16_t scan_start_ = 0;
    uint16_t id_base_;
    uint16_t id_counter_ = 0;
    uint16_t own_range_;
    uint8_t rescan_ = 0;
};
