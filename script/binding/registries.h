#pragma once
// The four start-up registries. Static initialisers of every module append to them before the
// entry point; the runs come later. They are zero-initialised static data with no constructor or
// destructor, so they are valid before the first initialiser of any module runs.
#include <cstdint>
#include <source_location>
#include <type_traits>

struct LuaRegistrationContext;
using LuaRegistrationFunction = void (*)(LuaRegistrationContext*);
using EnsureTypeFunction = void (*)();

struct LuaClassRegistry {
    static constexpr int32_t kCapacity = 4096;
    LuaRegistrationFunction entries[kCapacity];
    int32_t count;
    uint8_t done[kCapacity];

    // Appends a registration and returns its slot (also stored into *slot_index). `where` names
    // the registering module for the boot report.
    int32_t add(LuaRegistrationFunction function, int32_t* slot_index,
                std::source_location where = std::source_location::current());
    // Runs the slot's registration unless it has run: the done flag is set before the call.
    void run_once(int32_t slot, LuaRegistrationContext* context);
    // Runs every pending slot in slot order.
    void run_all(LuaRegistrationContext* context);
};

struct TypeRegistry {
    static constexpr int32_t kCapacity = 65536;
    EnsureTypeFunction entries[kCapacity];
    int32_t count;
    uint8_t done[kCapacity];

    int32_t add(EnsureTypeFunction function, int32_t* slot_index,
                std::source_location where = std::source_location::current());
    // Runs every pending entry once, in slot order, each done flag set before its call.
    void run_pending();
};

// Two words fixed at load that let the job system find the kernel of a record stamped with it.
struct alignas(8) JobTypeDescriptor {
    uint64_t words[2];
};
static_assert(sizeof(JobTypeDescriptor) == 16 && std::is_trivially_copyable_v<JobTypeDescriptor>);

struct JobTypeList {
    static constexpr int32_t kCapacity = 256;
    int32_t count;
    const JobTypeDescriptor* entries[kCapacity];

    void add(const JobTypeDescriptor* descriptor, std::source_location where = std::source_location::current());
};

struct StaticNode {
    StaticNode* next;
};

struct StaticNodeChain {
    StaticNode* head;
    void push(StaticNode* node, std::source_location where = std::source_location::current());
};

extern LuaClassRegistry g_lua_class_registry;
extern TypeRegistry g_type_registry;
extern JobTypeList g_job_type_list;
extern StaticNodeChain g_static_node_chain;

// A module's job type, declared beside its kernels: the descriptor is fixed at load, and this
// initialiser appends its address to the list (consecutive entries, in definition order). Job
// producers copy the descriptor by value into every record of the type.
//     constinit const JobTypeDescriptor kPoseJob{{...}};
//     static JobTypeRegistration s_pose_job(kPoseJob);
struct JobTypeRegistration {
    explicit JobTypeRegistration(const JobTypeDescriptor& descriptor, JobTypeList& list = g_job_type_list,
                                 std::source_location where = std::source_location::current()) {
        list.add(&descriptor, where);
    }
};

// Links a module's static node onto the chain; a walk from the head visits the newest node first.
struct StaticChainLink {
    explicit StaticChainLink(StaticNode& node, StaticNodeChain& chain = g_static_node_chain,
                             std::source_location where = std::source_location::current()) {
        chain.push(&node, where);
    }
};

// What the process-wide registries hold, by module group: the source folder of the module that
// made each registration (relative to the source tree), in order of first registration.
enum RegistryKind : int32_t { kRegistryLuaClass, kRegistryType, kRegistryJobType, kRegistryStaticNode, kRegistryKinds };
struct RegistryGroupCount {
    const char* group;  // not zero-terminated: `group_length` characters
    int32_t group_length;
    int32_t counts[kRegistryKinds];
};
// Fills at most `capacity` groups and returns how many there are.
int32_t registry_counts_by_group(RegistryGroupCount* out, int32_t capacity);

// A full registry ends the process: nothing in the engine comes near the capacities, so reaching
// one is a fault in start-up code.
void registry_full();
