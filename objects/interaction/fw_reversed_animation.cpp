/*
 * Builds time-reversed copies of key-frame animations and the animation types that fill themselves
 * from a source this way. Setting a source empties the animation's own frames and calls the
 * subclass's rebuild, which runs the reverse function for its kind into a temporary animation and
 * clones those frames into itself. Point and float frames keep their value and take the following
 * frame's easing, while insets frames take the preceding frame's value. In all three a key time t
 * becomes total - t.
 */
#include "objects/interaction/fw_reversed_animation.h"

#include "objects/interaction/fw_attachable.h"

namespace {
constexpr const char kFile[] = "objects/interaction/fw_reversed_animation.cpp";

// Checked downcast using the class's own type(); the result has to be tested for null.
template <typename T>
T* as(FwObject* o) {
    return static_cast<T*>(fw_dynamic_cast(T::type(), o));
}

// Null covers a missing animation, a missing list and an entry that is not a key frame, so callers
// need one test only.
FwKeyFrame* frame_at(FwKeyFrameAnimation* a, uint32_t i) {
    FwKeyFrameCollection* list = a ? a->key_frames() : nullptr;
    return list ? as<FwKeyFrame>(list->at(i)) : nullptr;
}
uint32_t frame_count(FwKeyFrameAnimation* a) {
    FwKeyFrameCollection* list = a ? a->key_frames() : nullptr;
    return list ? list->count() : 0;
}

// Steps 1 and 2: a new animation of the source's kind with its target and name.
FwKeyFrameAnimation* start_reverse(FwKeyFrameAnimation* source) {
    FwKeyFrameAnimation* made = source->new_animation();
    if (!made) return nullptr;
    // Copies the target first and the name next, so the reversed animation drives the same object
    // under the same name.
    FwValue::set_object(made, g_fw_prop_keyframe_target, fw_get_object_value(source, g_fw_prop_keyframe_target));
    FwString23 name;
    FwValue::get_string(source, g_fw_prop_animation_name, &name);
    FwValue::set_string(made, g_fw_prop_animation_name, name.c_str());
    // The local string's storage is given back by hand, after set_string has been handed its text.
    name.free_storage();
    return made;
}

// Kinds A and B: mirrored times, the next frame's reversed easing.
template <typename CopyValue>
FwKeyFrameAnimation** reverse_interpolated(FwKeyFrameAnimation** out, FwKeyFrameAnimation* source, int64_t total,
                                           CopyValue copy_value) {
    *out = source ? start_reverse(source) : nullptr;
    if (!*out) return out;
    FwType* frame_type = source->key_frame_type();
    const uint32_t n = frame_count(source);
    for (uint32_t i = 0; i < n; ++i) {
        FwKeyFrame* from = frame_at(source, i);
        // A frame of another type than the source's own is left out of the result, because
        // copy_value reads a property of this kind.
        if (!from || !fw_dynamic_cast(frame_type, from)) continue;
        FwKeyFrame* made = from->new_instance();
        if (!made) continue;
        copy_value(made, from);
        // Frames are visited in source order, so mirrored times come out descending: with total
        // 100, times 0, 40 and 100 become 100, 60 and 0. A total below a frame's time would make
        // the mirrored time negative.
        made->set_key_time(total - from->key_time());
        // A frame's easing shapes the stretch that leads up to it. Played backwards, the stretch
        // between frames i and i + 1 ends at frame i, so that frame needs the easing of i + 1. The
        // last source frame opens the reversed run, has no stretch before it and gets no easing
        // here.
        if (i + 1 < n) {
            FwKeyFrame* next = frame_at(source, i + 1);
            if (next && fw_dynamic_cast(frame_type, next)) {
                auto* easing = as<FwEasingFunction>(fw_get_object_value(next, g_fw_prop_key_easing));
                FwEasingFunction* reversed = nullptr;
                reverse_easing(&reversed, easing);
                FwValue::set_object(made, g_fw_prop_key_easing, reversed);
                // reverse_easing hands over one reference, which is dropped once the property has
                // been set.
                if (reversed) reversed->release();
            }
        }
        fw_collection_add((*out)->key_frames(), made);
        made->release();
    }
    return out;
}
}  // namespace

FwKeyFrameAnimation** reverse_keyframe_animation_a(FwKeyFrameAnimation** out, FwPointAnimation* source, int64_t total) {
    return reverse_interpolated(out, source, total, [](FwKeyFrame* to, FwKeyFrame* from) {
        // Reads the point through a pointer to its storage. If there is none, the value is left
        // unset, but the frame still gets its time and easing and is added.
        void* value = fw_property_storage(from, g_fw_prop_point_value, sizeof(FwPoint));
        if (!value) return;
        FwSetValueArgs a{to, g_fw_prop_point_value, nullptr, value, nullptr, 0, nullptr, nullptr, 0, 0};
        fw_set_value(a);
    });
}

FwKeyFrameAnimation** reverse_keyframe_animation_b(FwKeyFrameAnimation** out, FwFloatKeyFrameAnimation* source,
                                                   int64_t total) {
    return reverse_interpolated(out, source, total, [](FwKeyFrame* to, FwKeyFrame* from) {
        FwValue::set_float(to, g_fw_prop_float_value, FwValue::get_float(from, g_fw_prop_float_value));
    });
}

FwKeyFrameAnimation** reverse_keyframe_animation_c(FwKeyFrameAnimation** out, FwInsetsAnimation* source, int64_t total) {
    *out = source ? start_reverse(source) : nullptr;
    if (!*out) return out;
    const uint32_t n = frame_count(source);
    for (uint32_t i = 0; i < n; ++i) {
        FwKeyFrame* from = frame_at(source, i);
        // Going backwards past a frame's time leads to the value that stood before it, hence the
        // previous frame's value; the first frame has none before it and uses its own. With total
        // 100, values A, B, C at 0, 40, 100 become A at 100, A at 60 and B at 0.
        FwKeyFrame* value_from = frame_at(source, i >= 1 ? i - 1 : 0);
        if (!from || !value_from) continue;
        FwInsetsKeyFrame* made = fw_new<FwInsetsKeyFrame>();
        if (!made) continue;
        const FwInsetsValue value = FwValue::get_insets(value_from, g_fw_prop_insets_value);
        FwValue::set_insets(made, g_fw_prop_insets_value, &value);
        made->set_key_time(total - from->key_time());
        fw_collection_add((*out)->key_frames(), made);
        made->release();
    }
    return out;
}

// The caller receives one reference in *out, or null when there is no easing or no new instance
// could be made.
FwEasingFunction** reverse_easing(FwEasingFunction** out, FwEasingFunction* easing) {
    *out = nullptr;
    if (!easing) return out;
    FwEasingFunction* made = easing->new_instance();
    if (!made) return out;
    fw_copy_local_values(made, easing);
    const int32_t mode = easing->mode();
    // Modes 0 and 1 swap and any other mode stays as it is. The mode is set after the local values
    // are copied, since the copy could otherwise put the source's mode back.
    const int32_t reversed = mode == 0 ? 1 : mode == 1 ? 0 : mode;
    made->set_mode(reversed, reversed);
    *out = made;
    return out;
}

// Appends copies and leaves existing destination frames in place, so a caller wanting a
// replacement clears first. The result is the source's frame count, including frames that were
// skipped, and 0 for a null source.
int32_t clone_key_frames(FwKeyFrameAnimation* destination, FwKeyFrameAnimation* source) {
    const uint32_t n = frame_count(source);
    for (uint32_t i = 0; i < n; ++i) {
        FwKeyFrame* from = frame_at(source, i);
        if (!from) continue;
        FwKeyFrame* made = from->new_instance();
        if (!made) continue;
        fw_copy_local_values(made, from);
        fw_collection_add(destination ? destination->key_frames() : nullptr, made);
        made->release();
    }
    return static_cast<int32_t>(n);
}

namespace {
void reversed_init(FwTypeInitContext* c) {
    c->set_base(FwKeyFrameAnimation::type());
    // "Source" goes through set_source, so assigning the member by name also rebuilds the frames.
    FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, "Source",
                                 fw_getter<&ReversedAnimation::get_source>(),
                                 fw_setter<&ReversedAnimation::set_source>(),
                                 fw_type_generic(0, FwTimeline::type()));
}
void reversed_based(FwTypeInitContext* c) { c->set_base(ReversedAnimation::type()); }

// Source is the animation class this kind accepts and Reverse its matching function. A source of
// another class returns early, leaving the list that set_source has already emptied. The source's
// duration serves as the total for mirroring.
template <typename Source, auto Reverse>
void rebuild_reversed(ReversedAnimation* self, FwKeyFrameAnimation* from) {
    auto* source = as<Source>(from);
    if (!source) return;
    FwKeyFrameAnimation* reversed = nullptr;
    Reverse(&reversed, source, source->duration());
    if (!reversed) return;
    clone_key_frames(self, reversed);
    // The clones belong to self, so the temporary animation can go with its own frames.
    reversed->release();
}
}  // namespace

FwType* ReversedAnimation::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ReversedAnimation", fw_type_factory_class, reversed_init);
}

void ReversedAnimation::set_source(FwKeyFrameAnimation* animation) {
    source = animation;
    FwKeyFrameCollection* list = key_frames();
    // A read-only list is reported and left untouched, and no rebuild follows; the check must
    // precede clearing and filling.
    if (list && (list->flags & FwKeyFrameCollection::kReadOnly)) {
        fw_assert_failed(kFile, 404, 0, "key frames not read-only");
        return;
    }
    // Cloning only appends, so old frames have to go first or they would mix with the new ones. A
    // null animation stops after this step and leaves no frames.
    if (list && list->count()) clear_key_frames();
    if (animation) rebuild_from_source(animation);
}

FwType* ReversedPointAnimation::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ReversedPointAnimation", fw_type_factory_class, reversed_based);
}
FwType* ReversedFloatAnimation::type() {
    static FwType* s_type;
    // The registered name says Double although the class says Float; searches by name need the
    // registered one.
    return fw_type_cached(s_type, "ReversedDoubleAnimation", fw_type_factory_class, reversed_based);
}
FwType* ReversedInsetsAnimation::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ReversedInsetsAnimation", fw_type_factory_class, reversed_based);
}
void ReversedPointAnimation::rebuild_from_source(FwKeyFrameAnimation* from) {
    rebuild_reversed<FwPointAnimation, reverse_keyframe_animation_a>(this, from);
}
void ReversedFloatAnimation::rebuild_from_source(FwKeyFrameAnimation* from) {
    rebuild_reversed<FwFloatKeyFrameAnimation, reverse_keyframe_animation_b>(this, from);
}
void ReversedInsetsAnimation::rebuild_from_source(FwKeyFrameAnimation* from) {
    rebuild_reversed<FwInsetsAnimation, reverse_keyframe_animation_c>(this, from);
}

namespace {
void suffixed_collection_init(FwTypeInitContext* c) { c->set_base(fw_collection_base_type()); }
// Collection types named from six animation types with the fixed suffix.
FwType* collection_of(FwType* t) {
    // The collection type's name is derived from the element type's name and resolved by symbol,
    // so no static pointer is kept here.
    FwSymbol symbol = kFwNoSymbol;
    fw_symbol_of_suffixed_name(&symbol, fw_type_name(t));
    return fw_type_get_by_symbol(symbol, fw_type_factory_class, suffixed_collection_init);
}

const FwTypeRegistration s_reversed_types[] = {
    FwTypeRegistration([] { ReversedAnimation::type(); }),
    FwTypeRegistration([] { ReversedPointAnimation::type(); }),
    FwTypeRegistration([] { ReversedFloatAnimation::type(); }),
    FwTypeRegistration([] { ReversedInsetsAnimation::type(); }),
    FwTypeRegistration([] {
        // Covers the three animation types and their three key-frame types; the calls are made to
        // get the collection types registered, and the results are dropped.
        for (FwType* t : {FwPointAnimation::type(), FwFloatKeyFrameAnimation::type(), FwInsetsAnimation::type(),
                          FwPointKeyFrame::type(), FwFloatKeyFrame::type(), FwInsetsKeyFrame::type()}) {
            collection_of(t);
        }
    }),
};
}  // namespace
