#include "objects/ui/fw_view.h"

#include "objects/core/fw_assert.h"
#include "objects/core/fw_convert.h"
#include "objects/core/fw_member.h"
#include "objects/interaction/fw_actions.h"
#include "objects/interaction/fw_attachable.h"
#include "objects/interaction/fw_comparers.h"
#include "objects/interaction/fw_triggers.h"
#include "objects/ui/framework.h"
#include "objects/ui/fw_image_source.h"
#include "objects/ui/fw_text_faces.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

FwDocumentLoader* g_fw_document_loader = nullptr;
FwImageProvider g_fw_image_provider = nullptr;
void* g_fw_image_provider_user = nullptr;
const FwEventId g_fw_event_scroll{"Scroll"};
const FwEventId g_fw_event_pointer_down{"PointerDown"};
const FwEventId g_fw_event_pointer_up{"PointerUp"};

namespace {
// The visual's numbers with their bounds, which a document line and an action's write alike must
// keep (a line refuses a number outside it with `outside`; a number that is not finite, or beyond
// kMaxCoordinate either way, is a bad number).
constexpr float kMaxCoordinate = 1.0e6f;
struct VisualNumber {
    const char* key;
    float FwElement::*field;
    float lowest, highest;
    const char* outside;
};
constexpr VisualNumber kVisualNumbers[] = {
    {"x", &FwElement::left, -kMaxCoordinate, kMaxCoordinate, "bad number"},
    {"y", &FwElement::top, -kMaxCoordinate, kMaxCoordinate, "bad number"},
    {"w", &FwElement::width, 0.0f, kMaxCoordinate, "negative size"},
    {"h", &FwElement::height, 0.0f, kMaxCoordinate, "negative size"},
    {"opacity", &FwElement::opacity, 0.0f, 1.0f, "opacity outside 0 to 1"},
};

// The visual's keys as members, so that actions can write them.
void visual_init(FwTypeInitContext* c) {
    c->set_base(FwElement::type());
    for (const VisualNumber& n : kVisualNumbers)
        FwMemberRecord::add_field(c, FwMemberKind::kFloatField, n.key, fw_field_offset(n.field))->number_bound = {
            n.lowest, n.highest};
    FwMemberRecord::add_field(c, FwMemberKind::kBoolField, "clip", fw_field_offset(&FwVisual::clip));
    FwMemberRecord::add_field(c, FwMemberKind::kBoolField, "hidden", fw_field_offset(&FwVisual::hidden));
    FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, "image", fw_getter<&FwVisual::image_object>(),
                                 fw_setter<&FwVisual::set_image_object>(), FwImageSource::type());
}
}  // namespace

FwType* FwVisual::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwVisual", fw_type_factory_class, visual_init);
}

void FwVisual::set_image_object(FwObject* value) {
    auto* source = fw_cast<FwImageSource>(value);
    image_source.assign(source);
    image.assign(source ? source->proxy.get() : nullptr);
    // The object's texture replaces a named image, which is not looked up again.
    image_name = kFwNoSymbol;
    image_missed = kFwNoSymbol;
}
FwType* FwDocumentRequest::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwDocumentRequest", fw_type_factory_class, fw_type_init_base_object);
}
FwType* FwView::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwView", fw_type_factory_class, [](FwTypeInitContext* c) { c->set_base(FwViewHost::type()); });
}
static const FwTypeRegistration s_view_types([] {
    FwVisual::type();
    FwDocumentRequest::type();
    FwView::type();
});

// ---- loader ---------------------------------------------------------------------------------------

namespace {

bool parse_number(const std::string& v, float* out) {
    if (v.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const float f = std::strtof(v.c_str(), &end);
    if (errno || end != v.c_str() + v.size() || !std::isfinite(f) || std::fabs(f) > kMaxCoordinate) return false;
    *out = f;
    return true;
}

bool parse_flag(const std::string& v, uint8_t* out) {
    if (v != "0" && v != "1") return false;
    *out = v == "1" ? 1 : 0;
    return true;
}

bool parse_colour(const std::string& v, uint32_t* out) {
    if (v.size() != 8) return false;
    uint32_t c = 0;
    for (char ch : v) {
        int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
        if (d < 0) return false;
        c = (c << 4) | static_cast<uint32_t>(d);
    }
    *out = c;
    return true;
}

bool valid_name(const std::string& v) {
    if (v.empty() || v.size() > 127) return false;
    for (char ch : v)
        if (static_cast<unsigned char>(ch) <= ' ' || ch == '=' || static_cast<unsigned char>(ch) >= 0x7F) return false;
    return true;
}

// The names a document gives are held by what carries them (FwHeldSymbol), so that they go with
// the document's elements.
constexpr const char kNoMemoryForName[] = "not enough memory for a name";

const VisualNumber* visual_number(const std::string& key) {
    for (const VisualNumber& n : kVisualNumbers)
        if (key == n.key) return &n;
    return nullptr;
}

// One key=value pair applied to the element; an error text when refused.
const char* apply(FwVisual* e, const std::string& key, const std::string& value) {
    float f = 0;
    if (key == "name") {
        if (!valid_name(value)) return "bad name";
        if (!fw_element_set_name(e, value.c_str())) return kNoMemoryForName;
    } else if (const VisualNumber* n = visual_number(key)) {
        if (!parse_number(value, &f)) return "bad number";
        if (f < n->lowest || f > n->highest) return n->outside;
        e->*(n->field) = f;
    } else if (key == "fill") {
        if (!parse_colour(value, &e->fill)) return "bad colour";
    } else if (key == "image") {
        if (!valid_name(value)) return "bad image name";
        if (!e->image_name.assign(value.data(), value.size())) return kNoMemoryForName;
    } else if (key == "clip") {
        if (!parse_flag(value, &e->clip)) return "bad flag";
    } else if (key == "hidden") {
        if (!parse_flag(value, &e->hidden)) return "bad flag";
    } else {
        return "unknown key";
    }
    return nullptr;
}

std::string nullable(const char* why) { return why ? why : ""; }

// A key of a text style: its name or the name of its face.
const char* apply_style(FwTextStyle* e, const std::string& key, const std::string& value) {
    if (key != "name" && key != "font") return "unknown key";
    if (!valid_name(value)) return key == "name" ? "bad name" : "bad font name";
    const bool held = key == "name" ? fw_element_set_name(e, value.c_str()) : e->font.assign(value.data(), value.size());
    return held ? nullptr : kNoMemoryForName;
}

// ---- framework types named by their type names ----

// The value of `text` for a member or property of `value_type`, or null when the text is no value
// of that type: the type's text converter when it has one, else the text itself (texts and object
// members; the caller checks that the member takes it).
FwObject* value_from_text(FwType* value_type, const std::string& text) {
    const auto n = static_cast<uint32_t>(text.size());
    if (value_type == fw_type_text512()) return fw_box_text512(text.c_str(), n);
    FwPtr<FwObject> box = FwPtr<FwObject>::adopt(fw_box_string(text.c_str(), n));
    if (!box || !value_type || !fw_type_can_convert(value_type)) return box.detach();
    FwPtr<FwTypeConverter> converter = FwPtr<FwTypeConverter>::adopt(fw_type_converter_create(value_type));
    FwObject* made = nullptr;
    return converter && converter->convert(box.get(), &made) ? made : nullptr;
}

// One key=value pair set on an object of a named type; an error text when refused.
std::string apply_member(FwObject* o, const std::string& key, const std::string& value) {
    FwType* type = o->get_type();
    const FwSymbol symbol = fw_symbol_lookup(key.c_str());
    FwProperty* p = symbol != kFwNoSymbol ? fw_type_find_property(type, symbol) : nullptr;
    FwMemberRecord* m = p || symbol == kFwNoSymbol ? nullptr : fw_type_find_member(type, symbol);
    if (!p && !m) {
        if (key == "name") {
            auto* e = fw_cast<FwElement>(o);
            if (!e) return std::string("no name on ") + fw_type_name(type);
            if (!valid_name(value)) return "bad name";
            if (!fw_element_set_name(e, value.c_str())) return kNoMemoryForName;
            return {};
        }
        return "unknown member '" + key + "' of " + fw_type_name(type);
    }
    if (m && m->read_only()) return "read-only member " + key + " of " + fw_type_name(type);
    FwPtr<FwObject> box = FwPtr<FwObject>::adopt(value_from_text(p ? p->value_type : m->value_type, value));
    FwObject* checked = box.get();
    if (!checked || !(p ? fw_property_check_object(o, &checked, p) : m->takes(checked)))
        return "bad value '" + value + "' for " + key + " of " + fw_type_name(type);
    if (p) FwValue::set_boxed(o, p, checked);
    else m->set_from_box(o, checked);
    return {};
}

// The content property of a type: the one its type (or the nearest base type) names.
FwProperty* content_property(FwType* type) {
    for (FwType* t = type; t; t = t->base()) {
        if (t->shape() != FwTypeShape::kClass) break;
        for (FwObject* a : static_cast<FwClassType*>(t)->attachments) {
            if (auto* record = fw_cast<FwPropertyNameRecord>(a)) return fw_type_find_property(type, record->name);
        }
    }
    return nullptr;
}

// A trigger or behaviour waiting for the end of the document to join its element.
struct PendingAttachable {
    FwElement* element;  // in the tree
    FwPtr<FwObject> item;
    size_t line;
};

std::string refusal(FwObject* parent, FwObject* child) {
    return std::string(fw_type_name(parent->get_type())) + " takes no " + fw_type_name(child->get_type());
}

// Adds a trigger or behaviour to its element's list (which attaches it); an error text when the
// list refuses it.
std::string join(FwElement* element, FwObject* item) {
    const bool trigger = fw_cast<FwTrigger>(item) != nullptr;
    FwAttachableCollection* list = trigger ? static_cast<FwAttachableCollection*>(fw_element_triggers(element))
                                           : fw_element_behaviours(element);
    if (!list || !fw_collection_add(list, item)) return refusal(element, item);
    return {};
}

// Puts a line's object where its parent takes it; an error text when the parent does not. A
// trigger or behaviour joins its element only once the whole document is read (`pending`): a
// trigger that acts when it is attached (a comparison that holds) then has the actions of the
// lines under it and finds the elements its actions name.
std::string attach(FwObject* parent, FwObject* child, std::vector<PendingAttachable>* pending, size_t line) {
    auto* parent_element = fw_cast<FwElement>(parent);
    auto* child_element = fw_cast<FwElement>(child);
    auto* attachable = fw_cast<FwElementDerivedA>(child);
    const std::string refused = refusal(parent, child);
    if (fw_cast<FwTextStyle>(parent)) return "a style holds no elements";
    if (parent_element && child_element) {
        parent_element->add_child(child_element);
        return {};
    }
    const bool trigger = fw_cast<FwTrigger>(child) != nullptr, behaviour = fw_cast<FwBehaviour>(child) != nullptr;
    if (parent_element && (trigger || behaviour)) {
        if (attachable->associated_type && !fw_type_is(parent->get_type(), attachable->associated_type)) return refused;
        pending->push_back({parent_element, FwPtr<FwObject>(child), line});
        return {};
    }
    FwProperty* content = content_property(parent->get_type());
    if (!content) return refused;
    if (auto* list = fw_cast<FwCollection>(fw_get_object_value(parent, content))) {
        if (!fw_collection_add(list, child)) return refused;
        return {};
    }
    FwObject* checked = child;
    if (!fw_property_check_object(parent, &checked, content)) return refused;
    if (fw_has_local_value(parent, content)) return refused + " beside its " + content->name_text();
    FwValue::set_boxed(parent, content, child);
    return {};
}

}  // namespace

FwElement* fw_parse_layout(const char* text, size_t size, std::string* error) {
    // The reason may echo the document's bytes: shown escaped.
    auto fail = [&](size_t line, const char* why) -> FwElement* {
        if (error) *error = "line " + std::to_string(line) + ": " + fw_printable_text(why);
        return nullptr;
    };
    if (!text || size > kFwLayoutMaxBytes) return fail(0, "no document or document too large");
    FwPtr<FwElement> root;
    std::vector<FwObject*> chain;  // the open ancestors, borrowed from the tree or from `pending`
    std::vector<PendingAttachable> pending;
    // The set-property actions, with the element each sits under and its line, borrowed from the
    // tree: their values are checked against their targets once every line is read.
    struct PendingWrite {
        FwSetPropertyAction* action;
        FwElement* owner;
        size_t line;
    };
    std::vector<PendingWrite> writes;
    int32_t elements = 0;
    size_t line_no = 0;
    size_t at = 0;
    std::string why;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n') ++end;
        std::string line(text + at, end - at);
        at = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        if (indent == line.size() || line[indent] == '#') continue;
        if (line.find('\0') != std::string::npos || line.find('\t') != std::string::npos) return fail(line_no, "bad character");
        if (indent % 2) return fail(line_no, "odd indentation");
        const size_t depth = indent / 2;
        if (depth > chain.size()) return fail(line_no, "indented more than one level");
        if (depth == 0 && root) return fail(line_no, "second root");
        if (depth >= static_cast<size_t>(kFwLayoutMaxDepth)) return fail(line_no, "too deep");
        if (++elements > kFwLayoutMaxElements) return fail(line_no, "too many elements");

        std::vector<std::string> words;
        size_t p = indent;
        while (p < line.size()) {
            while (p < line.size() && line[p] == ' ') ++p;
            size_t q = p;
            while (q < line.size() && line[q] != ' ') ++q;
            if (q > p) words.emplace_back(line, p, q - p);
            p = q;
        }
        const bool is_style = words[0] == "style", is_visual = words[0] == "visual";
        if (depth > 0 && fw_cast<FwTextStyle>(chain[depth - 1])) return fail(line_no, "a style holds no elements");
        FwObject* made = nullptr;
        if (is_visual) {
            made = fw_new<FwVisual>();
        } else if (is_style) {
            made = fw_new<FwTextStyle>();
        } else {
            // A registered type with a creation function; names no type knows make no symbols.
            const FwSymbol symbol = valid_name(words[0]) ? fw_symbol_lookup(words[0].c_str()) : kFwNoSymbol;
            if (symbol == kFwNoSymbol || !fw_type_find(symbol))
                return fail(line_no, ("unknown type '" + words[0] + "'").c_str());
            if (!fw_has_factory(symbol))
                return fail(line_no, ("type '" + words[0] + "' has no creation function").c_str());
            // A creation function that refuses its type (a base no object may be) reports why.
            const int64_t reports_before = fw_assert_count();
            made = fw_create_object(symbol);
            if (!made && fw_assert_count() != reports_before)
                return fail(line_no, ("type '" + words[0] + "' makes no objects").c_str());
        }
        if (!made) return fail(line_no, "out of memory");
        FwPtr<FwObject> held = FwPtr<FwObject>::adopt(made);
        for (size_t w = 1; w < words.size(); ++w) {
            const size_t eq = words[w].find('=');
            if (eq == std::string::npos || eq == 0) return fail(line_no, "expected key=value");
            const std::string key = words[w].substr(0, eq), value = words[w].substr(eq + 1);
            if (is_visual) why = nullable(apply(static_cast<FwVisual*>(made), key, value));
            else if (is_style) why = nullable(apply_style(static_cast<FwTextStyle*>(made), key, value));
            else why = apply_member(made, key, value);
            if (!why.empty()) return fail(line_no, why.c_str());
        }
        chain.resize(depth);
        if (depth == 0) {
            auto* e = fw_cast<FwElement>(made);
            if (!e) return fail(line_no, "the root is not an element");
            root.assign(e);
        } else if (!(why = attach(chain.back(), made, &pending, line_no)).empty()) {
            return fail(line_no, why.c_str());
        }
        if (auto* command = fw_cast<FwCommandAction>(made); command && !command->names_command())
            return fail(line_no, "FwInvokeCommandAction names no command (CommandName=: a command member of its "
                                 "element or of the screen's view model)");
        if (auto* action = fw_cast<FwAction>(made)) {
            // An action acts on the element its trigger joins: one of a kind it cannot act on is a
            // child that element does not hold.
            FwElement* owner = nullptr;
            for (size_t i = chain.size(); i-- > 0 && !owner;) owner = fw_cast<FwElement>(chain[i]);
            if (owner && action->associated_type && !fw_type_is(owner->get_type(), action->associated_type))
                return fail(line_no, refusal(owner, made).c_str());
            if (auto* write = fw_cast<FwSetPropertyAction>(made)) writes.push_back({write, owner, line_no});
        }
        chain.push_back(made);
    }
    if (!root) return fail(line_no, "no element");
    // A value its target's member cannot take is refused now where the target is known: the
    // element the target name names in this document, else the element the action sits under.
    // Checked before the triggers join their elements, since a trigger that holds when it joins
    // runs its actions at once.
    for (const PendingWrite& w : writes) {
        if (fw_get_object_value(w.action, g_fw_prop_target_object)) continue;
        FwString23 name;
        FwValue::get_string(w.action, g_fw_prop_target_name, &name);
        FwElement* target = name.size() ? fw_find_named(root.get(), name.c_str()) : w.owner;
        name.free_storage();
        if (!target) continue;  // a name the document does not hold: the run reports it
        if (!(why = w.action->refusal_on(target)).empty()) return fail(w.line, why.c_str());
    }
    for (PendingAttachable& p : pending) {
        // A source name that names no element of the document: the trigger could never fire.
        if (auto* t = fw_cast<FwSourceTrigger>(p.item.get()); t && !fw_get_object_value(t, g_fw_prop_source_object)) {
            FwString23 name;
            FwValue::get_string(t, g_fw_prop_source_name, &name);
            const std::string text(name.c_str(), name.size());
            name.free_storage();
            if (!text.empty() && !fw_find_named(root.get(), text.c_str()))
                return fail(p.line, ("SourceName=" + text + " names no element of the document").c_str());
        }
        if (!(why = join(p.element, p.item.get())).empty()) return fail(p.line, why.c_str());
    }
    return root.detach();
}

// ---- view -----------------------------------------------------------------------------------------

FwView* fw_view_create(FwElement* root) { return root ? fw_new<FwView>(root) : nullptr; }

// The tree's attachables were attached while it was read, before it had a host: they take the
// view now (a timer trigger starts its timer), and give it up when the view goes.
FwView::FwView(FwElement* root) : root_(root) {
    if (!root) return;
    root->view_host = this;
    fw_tree_refresh_view_hosts(root);
}

FwView::~FwView() {
    if (!root_ || root_->view_host != this) return;
    root_->view_host = nullptr;
    fw_tree_refresh_view_hosts(root_.get());
}

void FwView::set_size(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
}

// A view's time counts from its first update: the clock it is given (the screen manager's, since
// the engine started) only sets where it begins, so a timer of a screen opened late starts then.
void FwView::update(double time) {
    const double step = updates_ ? time - time_ : 0.0;
    time_ = time;
    ++updates_;
    if (step > 0) advance(static_cast<int32_t>(step * 1000.0));
}

FwElement* FwView::key_origin() const {
    FwElement* f = focus();
    return f ? f : root_.get();
}

void FwView::set_focus(FwElement* element) {
    FwPtr<FwElement> old(focus());
    if (old.get() == element) return;
    FwViewHost::set_focus(element);
    if (g_fw_focus_callback && old) g_fw_focus_callback(g_fw_focus_host, old.get(), 0);
    if (g_fw_focus_callback && element) g_fw_focus_callback(g_fw_focus_host, element, 1);
}

bool FwView::route_key(const FwEventId* event, int32_t key) {
    FwElement* origin = key_origin();
    if (!origin) return false;
    FwKeyEventArgs args{key, 0};
    fw_route_event(origin, event, &args);
    return args.handled != 0;
}

bool FwView::key_down(int32_t key) { return route_key(&g_fw_event_key_down, key); }
bool FwView::key_up(int32_t key) { return route_key(&g_fw_event_key_up, key); }

bool FwView::scroll_horizontal(float value) {
    FwElement* origin = key_origin();
    if (!origin) return false;
    FwScrollArgs args{0, value, 0};
    fw_route_event(origin, &g_fw_event_scroll, &args);
    return args.handled != 0;
}

bool FwView::scroll_vertical(float value) {
    FwElement* origin = key_origin();
    if (!origin) return false;
    FwScrollArgs args{1, value, 0};
    fw_route_event(origin, &g_fw_event_scroll, &args);
    return args.handled != 0;
}

namespace {
FwElement* hit(FwElement* e, float x, float y) {
    auto* v = static_cast<FwVisual*>(fw_dynamic_cast(FwVisual::type(), e));
    if (v && v->hidden) return nullptr;
    const float lx = x - e->left, ly = y - e->top;
    for (uint32_t i = e->child_count(); i-- > 0;)
        if (FwElement* found = hit(e->child_at(i), lx, ly)) return found;
    return lx >= 0 && ly >= 0 && lx < e->width && ly < e->height ? e : nullptr;
}
}  // namespace

FwElement* FwView::hit_test(int32_t x, int32_t y) const {
    return root_ ? hit(root_.get(), static_cast<float>(x), static_cast<float>(y)) : nullptr;
}

bool FwView::pointer_move(int32_t x, int32_t y) {
    FwElement* now = hit_test(x, y);
    const bool changed = now != hovered_;
    hovered_ = now;
    return changed;
}

bool FwView::route_pointer(const FwEventId* event, int32_t x, int32_t y, int32_t button) {
    FwElement* origin = hit_test(x, y);
    if (!origin) return false;
    FwPointerArgs args{x, y, button, 0};
    fw_route_event(origin, event, &args);
    return args.handled != 0;
}

bool FwView::button_down(int32_t x, int32_t y, int32_t button) { return route_pointer(&g_fw_event_pointer_down, x, y, button); }
bool FwView::button_up(int32_t x, int32_t y, int32_t button) { return route_pointer(&g_fw_event_pointer_up, x, y, button); }

// ---- renderer -------------------------------------------------------------------------------------

namespace {

struct Quad {
    FwVisual* visual;
    float x, y, w, h;
    float alpha;
};

// Visible visuals in drawing order, with their absolute rectangles; clip elements are marked by a
// quad entry with w < 0 for begin and h < 0 for end of their subtree.
struct Item {
    enum Kind : uint8_t { kDraw, kClipBegin, kClipEnd } kind;
    Quad quad;
};

void collect(FwElement* e, float ox, float oy, float alpha, std::vector<Item>& out) {
    auto* v = static_cast<FwVisual*>(fw_dynamic_cast(FwVisual::type(), e));
    if (v && v->hidden) return;
    const float x = ox + e->left, y = oy + e->top;
    const float a = alpha * e->opacity;
    if (a <= 0.0f) return;
    const Quad q{v, x, y, e->width, e->height, a};
    if (v && ((v->fill & 0xFF) || v->image)) out.push_back({Item::kDraw, q});
    const bool clip = v && v->clip && e->child_count();
    if (clip) out.push_back({Item::kClipBegin, q});
    for (uint32_t i = 0; i < e->child_count(); ++i) collect(e->child_at(i), x, y, a, out);
    if (clip) out.push_back({Item::kClipEnd, q});
}

}  // namespace

void FwViewRenderer::update_tree() {
    FwElement* root = view_->root();
    if (!root || !g_fw_image_provider) return;
    std::vector<FwElement*> stack{root};
    while (!stack.empty()) {
        FwElement* e = stack.back();
        stack.pop_back();
        for (uint32_t i = 0; i < e->child_count(); ++i) stack.push_back(e->child_at(i));
        auto* v = static_cast<FwVisual*>(fw_dynamic_cast(FwVisual::type(), e));
        if (!v || v->image || v->image_name == kFwNoSymbol || v->image_name == v->image_missed) continue;
        // A name that resolved to nothing for one visual is not asked about (and reported) again
        // for another.
        if (std::find(missed_images_.begin(), missed_images_.end(), v->image_name) != missed_images_.end()) {
            v->image_missed = v->image_name;
            continue;
        }
        fw_publish(v->image, g_fw_image_provider(g_fw_image_provider_user, fw_symbol_text(v->image_name)));
        if (!v->image) {
            v->image_missed = v->image_name;
            missed_images_.push_back(v->image_name);
        }
    }
}

void FwViewRenderer::render(int32_t) {
    ++frames;
    last_batches = 0;
    FwElement* root = view_->root();
    if (!bridge_ || !root) return;
    std::vector<Item> items;
    collect(root, 0, 0, 1.0f, items);
    uint32_t quads = 0;
    for (const Item& it : items) quads += it.kind == Item::kDraw ? 1 : 0;
    if (!quads) return;
    const float vw = static_cast<float>(view_->width() > 0 ? view_->width() : 1);
    const float vh = static_cast<float>(view_->height() > 0 ? view_->height() : 1);

    auto* vertices = static_cast<uint8_t*>(bridge_->map_vertices(quads * 4 * kFwVertexStride));
    if (!vertices) return;
    uint32_t n = 0;
    for (const Item& it : items) {
        if (it.kind != Item::kDraw) continue;
        const Quad& q = it.quad;
        const float corners[4][4] = {{q.x, q.y, 0, 0}, {q.x + q.w, q.y, 1, 0}, {q.x + q.w, q.y + q.h, 1, 1}, {q.x, q.y + q.h, 0, 1}};
        for (const auto& c : corners) {
            uint8_t* p = vertices + n * kFwVertexStride;
            std::memcpy(p, c, 16);
            const uint32_t white = 0xFFFFFFFFu;
            std::memcpy(p + 16, &white, 4);
            ++n;
        }
    }
    bridge_->unmap_vertices();
    auto* indices = static_cast<uint16_t*>(bridge_->map_indices(quads * 6 * 2));
    if (!indices) return;
    for (uint32_t i = 0; i < quads; ++i) {
        const uint16_t k[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(indices + 6 * i, k, sizeof(k));
    }
    bridge_->unmap_indices();

    // Pixels (y down) to clip space.
    pixel_to_clip_matrix(transform_, vw, vh);
    const uint32_t transform_key = (static_cast<uint32_t>(vw) << 16) ^ static_cast<uint32_t>(vh) ^ 0x80000000u;

    uint32_t index = 0;
    for (const Item& it : items) {
        const Quad& q = it.quad;
        if (it.kind == Item::kClipBegin) {
            bridge_->set_clip_rect(static_cast<int32_t>(q.x), static_cast<int32_t>(vh - q.y - q.h), static_cast<int32_t>(q.w),
                                   static_cast<int32_t>(q.h), static_cast<int32_t>(vh));
            continue;
        }
        if (it.kind == Item::kClipEnd) {
            bridge_->clear_scissor();
            continue;
        }
        FwVisual* v = q.visual;
        // A fill tints the element's image; an image without a fill of its own shows as it is.
        const uint32_t tint = v->image && !(v->fill & 0xFF) ? 0xFFFFFFFFu : v->fill;
        const float a = static_cast<float>(tint & 0xFF) / 255.0f * q.alpha;
        v->colour[0] = static_cast<float>((tint >> 24) & 0xFF) / 255.0f * a;
        v->colour[1] = static_cast<float>((tint >> 16) & 0xFF) / 255.0f * a;
        v->colour[2] = static_cast<float>((tint >> 8) & 0xFF) / 255.0f * a;
        v->colour[3] = a;
        FwRenderBatch b{};
        b.program = v->image ? 1 : 0;
        b.flags = kFwBatchColourWrites | (1u << kFwBatchBlendShift);
        b.vertex_offset = index * 4 * kFwVertexStride;
        b.first_index = index * 6;
        b.index_count = 6;
        if (v->image) b.textures[0] = {v->image.get(), fw_sampler_key(1, 0, 0)};
        b.transform = transform_;
        b.transform_key = transform_key;
        b.colour = v->colour;
        b.colour_key = (tint ^ static_cast<uint32_t>(q.alpha * 255.0f) << 1) | 1u;
        bridge_->draw_batch(b);
        ++index;
        ++last_batches;
    }
    bridge_->clear_scissor();
}
