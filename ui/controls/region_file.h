#pragma once
// The region file request: one fixed data file read through the file read service without
// blocking, then parsed into named groups of named regions (a rectangle and an outline each) that
// scripts read.
//
// File layout (little-endian): a leading byte (ignored), u8 group count, then per group a short
// string name (u8 length, bytes), u8 region count, and per region a short string name, four
// floats (height, width, x, y), u16 point count and that many (x, y) float pairs.
//
// A record the bytes cannot fully hold ends the parse: whole records before it are kept, and
// nothing is ever stored under the empty name. A group record whose name was seen before (in this
// response or an earlier one) replaces that group's regions. Groups, regions and maps are counted
// objects: a script value keeps what it refers to alive, so nothing it holds dangles when the
// request reparses or goes away (a replaced group is a new object; old values keep the old one).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/file_read_contract.h"
#include "script/binding/lua_class.h"

// The data file, by its path under the data folder.
constexpr char kRegionFilePath[] = "ui/regions.bin";
static_assert(sizeof(kRegionFilePath) - 1 <= 25);

// The program's bounded byte stream (reading or writing over a caller's buffer). A transfer moves
// what fits, advances by that count and clears `ok` when it moved less than asked; once `ok` is
// clear nothing moves.
class ByteStream {
public:
    ByteStream(void* data, uint64_t size, bool writes) : data_(static_cast<uint8_t*>(data)), size_(size), writes_(writes) {}
    virtual ~ByteStream() = default;
    bool transfer(void* value, uint64_t n);
    bool transfer_u8(uint8_t* v) { return transfer(v, 1); }
    bool transfer_u16(uint16_t* v) { return transfer(v, 2); }
    bool transfer_f32(float* v) { return transfer(v, 4); }
    // u8 length, then that many bytes; a short stream gives the bytes it had, zero-padded to the
    // length read (and clears `ok`).
    std::string read_short_string();
    bool ok() const { return ok_; }
    uint64_t position() const { return position_; }

private:
    uint8_t* data_;
    uint64_t size_;
    uint64_t position_ = 0;
    bool writes_;
    bool ok_ = true;
};

struct RegionPoint {
    float x, y;
};

struct RegionEntry {
    std::vector<RegionPoint> points;
    float height = 0.0f;
    float width = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// Name -> counted value, in name order.
template <typename V>
struct RegionMap {
    std::map<std::string, std::shared_ptr<V>> entries;
    std::shared_ptr<V> find(const std::string& name) const {
        auto it = entries.find(name);
        return it == entries.end() ? nullptr : it->second;
    }
};
using RegionEntryMap = RegionMap<RegionEntry>;
struct RegionGroup {
    std::shared_ptr<RegionEntryMap> entries = std::make_shared<RegionEntryMap>();
};
using RegionGroupMap = RegionMap<RegionGroup>;

class RegionFileRequest {
public:
    RegionFileRequest() = default;
    RegionFileRequest(const RegionFileRequest&) = delete;
    RegionFileRequest& operator=(const RegionFileRequest&) = delete;
    ~RegionFileRequest() { drop_pending(); }

    // Starts reading the data file through `service`; a read still in flight is dropped first.
    void send(FileReadService* service);
    // When the read has finished (done or failed), parses what it holds and drops it.
    void parse_response();
    // Parses a response's bytes into `groups`.
    void parse(const uint8_t* data, uint64_t size);
    bool pending() const { return pending_ != nullptr; }

    std::shared_ptr<RegionGroupMap> groups = std::make_shared<RegionGroupMap>();

private:
    struct PendingRead {
        FileReadService* service;
        FileReadRequest request;
    };
    void drop_pending();
    std::unique_ptr<PendingRead> pending_;
};

extern LuaBoundClass g_region_file_request_class;
extern LuaBoundClass g_region_group_map_class;
extern LuaBoundClass g_region_entry_map_class;
extern LuaBoundClass g_region_group_class;
extern LuaBoundClass g_region_entry_class;
