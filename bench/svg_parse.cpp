// SVG texts to shapes: the engine's parser against librsvg loading the same bytes (not drawing).
#include <benchmark/benchmark.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vector/svg/svg_parser.h"

namespace {

// A drawing of `n` elements of every kind, with gradients, classes and transforms.
std::string document(int n) {
    // The radial gradient lists no stops and takes those of `g` through xlink:href, so the
    // reference has to be followed before circles can be painted. Class `a` serves the paths below
    // and class `b` the groups.
    std::string s = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"512\" height=\"512\" viewBox=\"0 0 1000 1000\">\n"
                    "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#f00\"/>"
                    "<stop offset=\"1\" stop-color=\"#00f\"/></linearGradient>"
                    "<radialGradient id=\"r\" xlink:href=\"#g\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\"/></defs>\n"
                    "<style>.a{fill:#336699;stroke:#000000;stroke-width:2} .b{fill-opacity:0.5}</style>\n";
    for (int i = 0; i < n; ++i) {
        // The products wrap at 900 to keep the base coordinates inside the 1000-unit view box:
        // element 25 gets x = 925 % 900 = 25 and y = 1325 % 900 = 425.
        int x = (i * 37) % 900, y = (i * 53) % 900;
        std::string t = " transform=\"translate(" + std::to_string(i % 7) + "," + std::to_string(i % 5) + ") rotate(" +
                        std::to_string(i % 90) + ")\"";
        // The kinds take turns, so a drawing of 10 elements has two of each. The transform in `t`
        // goes on paths and rectangles; the other three kinds leave it out.
        switch (i % 5) {
        case 0:
            s += "<path class=\"a\" d=\"M" + std::to_string(x) + " " + std::to_string(y) +
                 " c 10 20 30 40 50 0 s 20 -30 40 0 q 10 10 20 0 t 20 0 l 10 10 h 20 v 20 a 15 10 30 1 1 -40 -20 z\"" +
                 t + "/>\n";
            break;
        case 1:
            s += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                 "\" width=\"40\" height=\"30\" rx=\"5\" fill=\"url(#g)\"" + t + "/>\n";
            break;
        case 2:
            s += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) +
                 "\" r=\"20\" fill=\"url(#r)\" style=\"stroke:#123456;stroke-width:3\"/>\n";
            break;
        case 3:
            s += "<g class=\"b\"><ellipse cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) +
                 "\" rx=\"30\" ry=\"10\" fill=\"rgb(10,200,30)\"/><line x1=\"0\" y1=\"0\" x2=\"" + std::to_string(x) +
                 "\" y2=\"" + std::to_string(y) + "\" stroke=\"black\"/></g>\n";
            break;
        default:
            s += "<polygon points=\"" + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(x + 30) + "," +
                 std::to_string(y) + " " + std::to_string(x + 15) + "," + std::to_string(y + 25) +
                 "\" fill=\"#abc\" opacity=\"0.8\"/>\n";
            break;
        }
    }
    return s + "</svg>\n";
}

// A style sheet of `n` class rules of distinct names, then 20 elements each of two of the classes:
// every rule looks its name up among those before it, and every element its classes among all.
std::string class_rules(int n) {
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><style>";
    char rule[64];
    for (int i = 1; i <= n; ++i) {
        // The colour is the rule number in six hex digits, so rule 255 reads .c255{fill:#0000ff}.
        // The longest rule, for 80000, fits easily in the 64 bytes.
        std::snprintf(rule, sizeof rule, ".c%d{fill:#%06x}", i, i % 0xFFFFFF);
        s += rule;
    }
    s += "</style>";
    // The first class steps through the sheet by n / 20 and the second counts back from its end.
    // With 10000 rules, element 1 has c500 and c9999 and element 20 has c10000 and c9980, so both
    // names always have a rule.
    for (int i = 1; i <= 20; ++i)
        s += "<rect class=\"c" + std::to_string(i * (n / 20)) + " c" + std::to_string(n - i) + "\" x=\"" + std::to_string(i) +
             "\" y=\"0\" width=\"1\" height=\"1\"/>";
    return s + "</svg>";
}

// A gradient of `n` stops given in falling offset order, each of which goes before all the
// others, painted on one rectangle.
std::string falling_stops(int n) {
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><linearGradient id=\"g\">";
    for (int i = n; i > 0; --i) s += "<stop offset=\"" + std::to_string(i) + "\"/>";
    return s + "</linearGradient><rect width=\"1\" height=\"1\" fill=\"url(#g)\"/></svg>";
}

// Times parsing plus destroying the image. The parser is given a mutable buffer, so each iteration
// gets a new copy of the text, and whatever the parse does to the buffer cannot reach the next
// one.
void run_engine(benchmark::State& state, const std::string* text) {
    std::vector<char> buffer(text->size() + 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(text->begin(), text->end(), buffer.begin());
        // The buffer is one byte longer than the text to hold this terminator, since the parser
        // receives a pointer and no length.
        buffer[text->size()] = 0;
        state.ResumeTiming();
        SvgImage* image = SvgParser::create(buffer.data());
        benchmark::DoNotOptimize(image);
        SvgImage::destroy(image);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text->size()));
}

// Freeing the handle is timed here just as destroying the image is in run_engine. The bytes are
// passed as const with their length, so no copy or terminator is needed.
void run_rsvg(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        GError* error = nullptr;
        RsvgHandle* handle =
            rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text->data()), text->size(), &error);
        benchmark::DoNotOptimize(handle);
        // A failed load returns a null handle and sets the error, so each is released only if
        // present.
        if (handle) g_object_unref(handle);
        if (error) g_error_free(error);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text->size()));
}

// Holds the texts for the whole process, because the registered benchmarks keep pointers to them
// and run after the registering calls have returned.
std::vector<std::string>& texts() {
    static std::vector<std::string> t;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int counts[] = {10, 100, 1000};
    const int rule_counts[] = {10000, 80000};
    const int stop_counts[] = {10000, 80000};
    // Room for all 3 + 2 + 2 = 7 texts is reserved first. Without it a later push_back could move
    // the strings and leave the pointers already registered dangling. A new list of sizes must be
    // added to this sum.
    texts().reserve(std::size(counts) + std::size(rule_counts) + std::size(stop_counts));
    // Registers one text under both parsers, giving pairs such as engine/class_rules/10000 and
    // librsvg/class_rules/10000 that read the same string.
    auto add = [](const std::string& name, std::string text) {
        texts().push_back(std::move(text));
        const std::string* t = &texts().back();
        benchmark::RegisterBenchmark(("engine/" + name).c_str(), run_engine, t)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("librsvg/" + name).c_str(), run_rsvg, t)->Unit(benchmark::kMicrosecond);
    };
    for (int n : counts) add(std::to_string(n), document(n));
    for (int n : rule_counts) add("class_rules/" + std::to_string(n), class_rules(n));
    for (int n : stop_counts) add("falling_stops/" + std::to_string(n), falling_stops(n));
    // Registration has to be finished before the run starts, which is why this program has its own
    // main instead of the library's macro.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
