// Setup graphs and graph library files: a graph record read from the bytes is written again and
// read back, and the second write gives the same bytes; the bytes read as a library file are
// written as a library file that loads to the same file again.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/graph_library.h"

namespace {

std::vector<uint8_t> encode(const SetupGraph& g) {
    std::vector<uint8_t> bytes(g.encoded_size(), 0);
    const uint32_t end = g.encode_be(bytes.data(), 0);
    fuzz::expect(end == bytes.size(), "a graph writes other than its encoded size");
    return bytes;
}

void graph_round_trip(const RecordBlob& blob) {
    SetupGraph g;
    const uint32_t end = g.decode_be(blob, 0);
    fuzz::consume(end);
    const std::vector<uint8_t> first = encode(g);
    SetupGraph again;
    const uint32_t used = again.decode_be(RecordBlob{first.data(), static_cast<uint32_t>(first.size())}, 0);
    fuzz::expect(used == first.size(), "a written graph does not read back to its end");
    fuzz::expect(encode(again) == first, "a written graph reads back to other content");
}

void library_round_trip(const RecordBlob& blob) {
    // Bytes cut inside a slot or its count, or naming more slots than the library holds, are
    // refused and leave the library as it was (here empty); what loads writes back as it read.
    auto* lib = graph_new<GraphLibrary>();
    if (!lib->load(blob, 1)) {
        fuzz::expect(lib->count() == 0, "a refused library file left slots behind");
        graph_delete(lib);
        return;
    }
    fuzz::expect(lib->count() <= GraphLibrary::kCapacity, "more slots than the library holds");
    lib->write_file();
    const std::vector<uint8_t> first(lib->file_buffer().data, lib->file_buffer().data + lib->file_buffer().size);
    auto* back = graph_new<GraphLibrary>();
    fuzz::expect(back->load(RecordBlob{first.data(), static_cast<uint32_t>(first.size())}, 1),
                 "a written library file is refused");
    fuzz::expect(back->count() == lib->count(), "a written library file loads to another slot count");
    back->write_file();
    const ByteBuffer& second = back->file_buffer();
    fuzz::expect(second.size == first.size() && std::memcmp(second.data, first.data(), first.size()) == 0,
                 "a written library file loads to other content");
    graph_delete(back);
    graph_delete(lib);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size > (1u << 24)) return 0;
    const RecordBlob blob{data, static_cast<uint32_t>(size)};
    graph_round_trip(blob);
    library_round_trip(blob);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    SetupGraph g;
    g.option_a = 33;
    g.int_params[1] = 7;
    g.graphic_b.id = 1030;
    auto* group = graph_new<SetupGroup>();
    group->set_name("seed group", 10);
    group->description(5)->stored_int(2) = 3;
    g.add_group(group);
    auto* item = graph_new<SetupItem>();
    item->id = 12;
    item->triple_c[0] = 200;
    g.add_item(item);
    const std::vector<uint8_t> graph = encode(g);
    std::vector<FuzzSeed> seeds;
    seeds.push_back({"graph.bin", graph});
    seeds.push_back({"graph_cut.bin", std::vector<uint8_t>(graph.begin(), graph.begin() + graph.size() / 2)});
    std::vector<uint8_t> old = graph;
    old[0] = 2;
    seeds.push_back({"graph_v2.bin", old});

    auto* lib = graph_new<GraphLibrary>();
    GraphSlot source;
    source.construct();
    source.id = 1024;
    source.set_name("seed slot");
    source.graph->assign(g);
    lib->append_copy(source);
    lib->duplicate(1024);
    source.release_graph();
    lib->write_file();
    const std::vector<uint8_t> file(lib->file_buffer().data, lib->file_buffer().data + lib->file_buffer().size);
    graph_delete(lib);
    seeds.push_back({"library.bin", file});
    std::vector<uint8_t> big_count = file;
    big_count[0] = 0x7F;
    seeds.push_back({"library_count.bin", big_count});
    std::vector<uint8_t> v1 = file;
    v1[4] = 1;
    seeds.push_back({"library_v1.bin", v1});
    return seeds;
}
