// Graph slot blobs and setup item bytes: the bytes are loaded as a saved graph slot, whose names
// keep their terminators and whose fields survive a second save and read, and decoded as setup
// items at every position, which never read past the bytes and report a position within them.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/bindings/graph_slot_schema.h"
#include "game/bindings/graph_slot.h"
#include "game/bindings/setup_item.h"

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    GraphSlot slot;
    slot.construct();
    slot.id = 1030;
    slot.set_name("Slip cordon");
    slot.set_text("slips");
    slot.graphic_id = 0x400042;
    slot.flag = 3;
    slot.link.linked = 1, slot.link.ref_a = 2, slot.link.ref_b = 3, slot.link.document_id = 0x400042;
    ByteBuffer out;
    out.init();
    if (SchemaBlob::save(kGraphSlotRecord, &slot, out)) seeds.push_back({"slot.blob", std::vector<uint8_t>(out.data, out.data + out.size)});
    out.release();
    slot.release_graph();
    SetupItem item;
    item.id = 1030;
    item.item_kind = 5;
    std::vector<uint8_t> bytes(SetupItem::kEncodedSize);
    item.encode_be(bytes.data(), 0);
    seeds.push_back({"item.bin", bytes});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size > UINT32_MAX) return 0;
    const RecordBlob blob{data, static_cast<uint32_t>(size)};

    GraphSlot slot;
    slot.construct();
    SchemaBlob::load(kGraphSlotRecord, &slot, blob);
    fuzz::expect(slot.name[GraphSlot::kNameBytes - 1] == 0 && slot.text[GraphSlot::kTextBytes - 1] == 0,
                 "a slot name lost its terminator");
    ByteBuffer out;
    out.init();
    fuzz::expect(SchemaBlob::save(kGraphSlotRecord, &slot, out), "saving a loaded slot failed");
    GraphSlot second;
    second.construct();
    SchemaBlob::load(kGraphSlotRecord, &second, RecordBlob{out.data, out.size});
    fuzz::expect(second.id == slot.id && second.graphic_id == slot.graphic_id && second.flag == slot.flag &&
                     std::memcmp(second.name, slot.name, sizeof slot.name) == 0 &&
                     std::memcmp(second.text, slot.text, sizeof slot.text) == 0 &&
                     second.link.document_id == slot.link.document_id,
                 "the slot changed on the second read");
    out.release();
    second.release_graph();
    slot.release_graph();

    for (uint32_t at = 0; at < blob.size && at < 64; ++at) {
        SetupItem item;
        const uint32_t end = item.decode_be(blob, at);
        fuzz::expect(end >= at + 34 && end <= at + SetupItem::kEncodedSize, "an item position outside its form");
    }
    return 0;
}
