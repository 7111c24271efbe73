#pragma once
// Joint weight tables: per-joint float arrays of a skeleton kept under case-folded names, built by
// scripts joint by joint and read by the animation code by name hash.
#include <cstddef>
#include <cstdint>

#include "script/binding/int_hash_map.h"
#include "script/binding/name_handle.h"

struct Pose;

struct JointWeightEntry {
    int32_t key;
    int32_t spare;
    NameHandle* name;
    int32_t joint_count;
    int32_t groups;  // (n + 3) / 4
    float* values;   // groups x 4 floats, 16-byte aligned
};
static_assert(sizeof(JointWeightEntry) == 32);

// Cuts a name at 254 bytes on a whole UTF-8 character; the result is terminated.
void joint_weight_name_cut(const char* text, char out[256]);

class JointWeightTable {
public:
    JointWeightTable();
    virtual ~JointWeightTable();
    virtual bool ready() const { return true; }
    virtual const char* name() const { return "JointWeightTable"; }

    // The skeleton is a pose: its joint count and its joint lookup by name.
    void add(const Pose* skeleton, const char* name);
    void set(const Pose* skeleton, const char* name, const char* joint, float value);
    NameHandle* name_of(int32_t key) const;  // the empty name when absent (not counted)
    const JointWeightEntry* find(const char* name) const;
    void clear();
    uint64_t aux_word() const { return aux; }
    int32_t count() const { return map.count(); }

private:
    HeapIntHashMap map;
    uint64_t aux = 0;
};

// A resource holder: the resource's interface, its payload (null until loaded) and its name,
// which the holder releases when it goes.
struct NamedBlobHolder {
    void* interface = nullptr;
    void* payload = nullptr;
    NameHandle* name = nullptr;

    NamedBlobHolder() = default;
    ~NamedBlobHolder() { name_release(name); }
    NamedBlobHolder(const NamedBlobHolder&) = delete;
    NamedBlobHolder& operator=(const NamedBlobHolder&) = delete;

    bool has_payload() const { return payload != nullptr; }
    void set_payload(void* p) { payload = p; }
};
static_assert(sizeof(NamedBlobHolder) == 24 && offsetof(NamedBlobHolder, payload) == 8 &&
              offsetof(NamedBlobHolder, name) == 16);

struct LuaBoundClass;
extern LuaBoundClass g_joint_weight_table_class;
