// The listed-entity kernel. Inputs by index: 0 (208), 1 (16: its first 8 bytes are the run's
// word), 2 (112), 3 (44), 4 (224), 5 SidePair of EntityLists, 6 (448), 7 EventRing, 8 MatchContext,
// 9 (136), 10 (3), 11 (2), 12-15 tables, 16-21 Mask128s, 22 table, 23 (336), 24 (304), 25 (272),
// 26 (24), 27 (160), 28 (344), 29 (288), 30 and 31 side pairs, 32 GroundPath, 33 (32), 34 (1),
// 35 (64), 36 and 37 tables, 38 side pair, 39 the table carried forward.
#include "game/types/listed_entities.h"

#include <cstring>

#include "game/data/tags/mask128.h"
#include "game/state/jobs/job_record.h"
#include "game/types/event_ring.h"
#include "game/types/ground_path.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/services/world_queries.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"

// The registration below is constructed from this descriptor, so it has to stay first: objects in
// one file are initialised in the order they are defined.
const JobTypeDescriptor g_listed_entities_job_type =
    make_job_type(listed_entities_kernel, hash_name32("listed_entities_kernel"));
namespace {
const JobTypeRegistration s_listed_entities_job(g_listed_entities_job_type);

enum class Check : uint8_t { kRecord, kTable, kEntityPair, kAnyPair };
struct InputCheck {
    Check kind;
    int32_t size;
};
// The position in this table is the input index, so an entry added or moved shifts the checks of
// those after it. Entries left out would become records of size 0. Tables and pairs carry 0
// because their checks don't use the size.
constexpr InputCheck kChecks[listed_entity_inputs::kCount] = {
    {Check::kRecord, 208},  {Check::kRecord, 16},  {Check::kRecord, 112}, {Check::kRecord, 44},
    {Check::kRecord, 224},  {Check::kEntityPair, 0}, {Check::kRecord, 448},
    {Check::kRecord, static_cast<int32_t>(sizeof(EventRing))}, {Check::kRecord, static_cast<int32_t>(sizeof(MatchContext))},
    {Check::kRecord, 136},  {Check::kRecord, 3},   {Check::kRecord, 2},
    {Check::kTable, 0},     {Check::kTable, 0},    {Check::kTable, 0},    {Check::kTable, 0},
    {Check::kRecord, 16},   {Check::kRecord, 16},  {Check::kRecord, 16},  {Check::kRecord, 16},
    {Check::kRecord, 16},   {Check::kRecord, 16},  {Check::kTable, 0},
    {Check::kRecord, 336},  {Check::kRecord, 304}, {Check::kRecord, 272}, {Check::kRecord, 24},
    {Check::kRecord, 160},  {Check::kRecord, 344}, {Check::kRecord, 288},
    {Check::kAnyPair, 0},   {Check::kAnyPair, 0},
    {Check::kRecord, static_cast<int32_t>(sizeof(GroundPath))}, {Check::kRecord, 32}, {Check::kRecord, 1},
    {Check::kRecord, 64},   {Check::kTable, 0},    {Check::kTable, 0},    {Check::kAnyPair, 0},
    {Check::kTable, 0},
};

// Element side - 1 of a side pair of any element type, or null.
const void* side_element(const ComponentRef& ref, uint8_t side) {
    if (!ref.data || (side != 1 && side != 2)) return nullptr;
    const auto* header = static_cast<const int32_t*>(ref.data);
    return static_cast<const unsigned char*>(ref.data) + align_up(8, static_cast<size_t>(header[0])) +
           static_cast<size_t>(side - 1) * static_cast<size_t>(header[1]);
}

uint8_t mask_bit(const ComponentRef& ref, uint8_t e) {
    if (!ref.data || e >= kNoEntity) return 0;
    const Mask128 m = Mask128::load(ref.data);
    // The upper bits of e choose the 64-bit word and the lower six the bit in it: entity 70 is bit
    // 6 of word 1.
    return static_cast<uint8_t>((m.words[e >> 6] >> (e & 63)) & 1u);
}

}  // namespace

void listed_entities_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    uint64_t word = 0;
    for (int32_t i = 0; i < listed_entity_inputs::kCount; ++i) {
        switch (kChecks[i].kind) {
        case Check::kRecord: kernel_check_size(in[i], kChecks[i].size); break;
        case Check::kTable: check_table(in[i]); break;
        case Check::kEntityPair: check_side_pair<EntityList>(in[i]); break;
        case Check::kAnyPair: check_side_pair_header(in[i]); break;
        }
        // The word is copied only after its input has passed the size check, and stays 0 without
        // one. The evaluation calls share this local copy, so a change made for one entity would
        // reach the next, in side and list order, but not the input.
        if (i == 1 && in[1].data) std::memcpy(&word, in[1].data, sizeof word);
    }
    const ComponentRef& carried = in[39];
    if (!out[0].data) return;
    // Starting from the carried table lets entities that are on neither list keep their carried
    // elements.
    kernel_copy_output(carried, out[0]);
    const auto* table = out[0].as<ComponentTable>();
    const uint64_t size = table->byte_size();
    // The table's own size must match both references before elements are written. Going through
    // uint32_t keeps a size with the top bit set positive in the 64-bit comparison.
    if (size != static_cast<uint64_t>(static_cast<uint32_t>(out[0].size32())) ||
        (carried.data && size != static_cast<uint64_t>(static_cast<uint32_t>(carried.size32()))))
        fatal_error("listed entities: a reference of the wrong size");
    auto* output = out[0].as<ComponentTable>();
    const auto* pair = in[5].as<const SidePair<EntityList>>();
    // Without the lists the output stays a plain copy of the carried table.
    if (!pair) return;

    for (uint8_t side = 1; side <= 2; ++side) {
        const EntityList* list = pair->side(side);
        for (int32_t i = 0; i < list->size(); ++i) {
            const uint8_t e = list->entities[i];
            void* element = output->element(e);
            if (!element) continue;  // listed without an element of the carried table
            // A fresh zeroed context per entity keeps bytes filled under a condition below, such
            // as element_bytes and first_byte, from showing the previous entity's values.
            ListedEntityContext c{};
            c.entity = e;
            c.side = side;
            c.side_list = list;
            c.side_record_a = side_element(in[30], side);
            c.side_record_b = side_element(in[31], side);
            c.side_record_c = side_element(in[38], side);
            // The order is not that of the inputs: input 21 becomes flags[1], and inputs 17 to 20
            // become flags[2] to flags[5].
            const int32_t kMaskInputs[6] = {16, 21, 17, 18, 19, 20};
            for (int32_t k = 0; k < 6; ++k) c.flags[k] = mask_bit(in[kMaskInputs[k]], e);
            if (const auto* b = static_cast<const uint8_t*>(table_element(in[22], e))) {
                c.element_bytes[0] = b[8];
                c.element_bytes[1] = b[9];
            }
            c.single_byte = in[34].data ? *in[34].as<const uint8_t>() : 0;
            if (const auto* b = static_cast<const uint8_t*>(table_element(in[14], e))) c.first_byte = b[0];
            // Input 5 is left out, so from there on positions shift: records_a[3] is input 6.
            const int32_t kRecordsA[9] = {2, 3, 4, 6, 7, 8, 9, 10, 11};
            for (int32_t k = 0; k < 9; ++k) c.records_a[k] = in[kRecordsA[k]].data;
            c.elements_a[0] = table_element(in[12], e);
            c.elements_a[1] = table_element(in[13], e);
            for (int32_t k = 0; k < 5; ++k) c.records_b[k] = in[23 + k].data;
            c.records_c[0] = in[32].data;
            c.records_c[1] = in[33].data;
            c.records_d[0] = in[28].data;
            c.records_d[1] = in[29].data;
            c.element_b = table_element(in[15], e);
            c.record_e = in[35].data;
            c.record_f = in[0].data;
            c.element_c = table_element(in[36], e);
            // The test keeps a missing element null instead of turning it into an address of 176.
            c.element_c_tail = c.element_c ? static_cast<const unsigned char*>(c.element_c) + 176 : nullptr;
            c.element_d = table_element(in[37], e);
            // Clears at most the first 32 bytes, so the evaluation doesn't start from carried
            // values there. A stride of 24 clears 24 bytes and stays inside the element; a stride
            // of 48 leaves the last 16 as carried.
            std::memset(element, 0, output->stride < 32 ? static_cast<size_t>(output->stride) : 32);
            world_queries()->evaluate_listed_entity(element, c, &word);
        }
    }
}
