#pragma once
// What every fuzz target shares. A target is one function, LLVMFuzzerTestOneInput, that hands the
// bytes to a loader's real entry point and walks whatever the loader accepts. The same function
// runs under libFuzzer (build-fuzz) and under the plain replay driver of the normal test suite,
// which feeds it every file of the target's committed corpus.
//
// A fatal_error reached from input bytes is a finding: the hook prints the input in hex and the
// stack, then aborts. Each target may also write its seed files with the engine's own writers
// (`fuzz_replay_<name> --write-seeds <folder>`).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Seeds of the target, written through the engine's writers: {file name, bytes}.
struct FuzzSeed {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::vector<FuzzSeed> fuzz_seeds();

namespace fuzz {

// Installs the fatal-error hook (once) and records the input being run, for the reports.
void begin_input(const uint8_t* data, size_t size);
// Prints the current input in hex to stderr.
void print_input();
// Fails the run: prints why, the input and the stack, then aborts.
[[noreturn]] void fail(const char* why);
inline void expect(bool condition, const char* why) {
    if (!condition) fail(why);
}

// Makes sure the optimiser cannot drop the reads of a walk.
inline void consume(uint64_t value) {
    static volatile uint64_t sink;
    sink = sink + value;
}

}  // namespace fuzz
