#pragma once
// A set of names kept for the run up to a bound: a name already reported once (or looked up in
// vain) is not reported (or looked up) again. Past the bound a new name is not kept, so it is
// reported again each time it comes: a script naming ever new files cannot grow the set, and the
// process, without end. Not locked: its user locks where several threads share one.
#include <cstddef>
#include <set>
#include <string>

// Names kept at most by each set of the engine's own.
constexpr size_t kNamesKeptForTheRun = 4096;

class BoundedNameSet {
public:
    explicit BoundedNameSet(size_t bound = kNamesKeptForTheRun) : bound_(bound) {}
    bool contains(const std::string& name) const { return names_.count(name) != 0; }
    // Keeps the name while there is room; false when it was kept already (true for a name past
    // the bound, every time).
    bool insert(const std::string& name) {
        if (names_.count(name)) return false;
        if (names_.size() < bound_) names_.insert(name);
        return true;
    }
    size_t size() const { return names_.size(); }
    void clear() { names_.clear(); }

private:
    std::set<std::string> names_;
    size_t bound_;
};
