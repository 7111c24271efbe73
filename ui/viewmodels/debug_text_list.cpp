/*
 * Builds and tears down named lines of four entries each on the text overlay. `add_line` claims
 * the name's slot in the table, makes the entries and registers them with the host; `line` looks
 * the slot up again. The slots hold bare pointers to entries that `created_` owns, so `clear`
 * empties both together.
 */
#include "ui/viewmodels/debug_text_list.h"

#include "ui/viewmodels/text_overlay.h"

namespace {
const TextOverlayOptions kRegistered{1, 1};
}  // namespace

DebugTextList::DebugTextList(TextOverlay* host) : host_(host) {
    table_.set_grow_step(0);
    table_.reserve(kNameLimit);
}

DebugTextList::~DebugTextList() { clear(); }

bool DebugTextList::add_line(const NameArg& name) {
    NameHandle* key = nullptr;
    name_handle_from_text(name, &key);
    bool existed = false;
    // Looked up before inserting, so a refused name changes nothing; a name already held passes
    // even when the table is full.
    table_.find(key, &existed);
    // The empty name marks free slots, so it cannot name a line.
    if (key->length() == 0 || (!existed && table_.count() >= table_.limit())) {
        name_release(key);
        return false;
    }
    const int32_t slot = table_.insert(key, &existed);
    name_release(key);
    Slot& s = table_.at(slot);
    // A repeated name gets fresh entries: an entry registered twice on the overlay would stay on
    // its list after the first removal.
    for (TextBatchEntry*& e : s.entries) {
        created_.push_back(std::make_unique<TextBatchEntry>());
        e = created_.back().get();
    }
    const int32_t y = next_line_y;
    // Read from the slot's name, as `key` has been released.
    const char* text = s.name->c_str();
    // Shadows first, so the texts lie over them.
    host_->add_entry(kX + 1, y + 1, text, kFontSize, nullptr, kRegistered, s.entries[kNameShadow]);
    host_->add_entry(kX + 1, y + 1, kValueText, kFontSize, nullptr, kRegistered, s.entries[kValueShadow]);
    host_->add_entry(kX, y, text, kFontSize, nullptr, kRegistered, s.entries[kName]);
    host_->add_entry(kX, y, kValueText, kFontSize, nullptr, kRegistered, s.entries[kValue]);
    for (LineEntry v : {kValue, kValueShadow}) {
        TextBatchEntry* e = s.entries[v];
        if (e->state != 1 && !e->disabled) {
            e->state = 1;
            e->hidden = 1;
        }
    }
    s.entries[kValue]->set_position(kX, y);
    s.entries[kValueShadow]->set_position(kX + 1, y + 1);
    s.entries[kNameShadow]->set_colour(0, 0, 0, 255);
    s.entries[kValueShadow]->set_colour(0, 0, 0, 255);
    next_line_y += kLineStep;
    return true;
}

void DebugTextList::clear() {
    // `created_` also holds the entries of lines whose name was added again. No slot points to
    // those any more, so a walk over the table would leave them on the overlay.
    for (std::unique_ptr<TextBatchEntry>& e : created_) {
        if (host_) host_->remove_entry(e.get());
        e->destroy();
    }
    created_.clear();
    table_.clear();
}

TextBatchEntry* const* DebugTextList::line(const NameArg& name) {
    NameHandle* key = nullptr;
    name_handle_from_text(name, &key);
    bool found = false;
    const int32_t slot = table_.find(key, &found);
    name_release(key);
    return found ? table_.at(slot).entries : nullptr;
}
