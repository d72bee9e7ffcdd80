// The loader's animation and its iterator, two GObject types over a decoded
// picture. The picture stays as decoded (palette indices); each iterator
// composites the frames it shows with its own ShownFrames, so memory stays at
// one canvas per iterator however many frames there are, and iterators of one
// animation share nothing that changes.
//
// Timing follows gdk-pixbuf's own GIF loader, so that a QVZ file plays as its
// source GIF plays in the same viewer: a delay of 0 shows for 100 ms, any
// other below 20 ms for 20 ms (a frame of no length would make a viewer
// spin); a GIF's loop count repeats the frames after the first play (as
// browsers count it too), APNG's counts the plays, none means one play; once
// the plays are over the last frame stays.
#include "qvz_animation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tesmar::desktop {
namespace {

int64_t shownMilliseconds(double stored) {
    if (stored == 0) return 100;
    return std::max<int64_t>(20, std::llround(stored));
}

int playsOf(const Picture& picture) {
    if (picture.loop < 0) return 1;
    if (picture.loop == 0) return 0;
    return picture.kind == FileKind::gif ? picture.loop + 1 : picture.loop;
}

// When each frame of a play ends, and how many plays there are.
class Timeline {
public:
    struct Moment {
        size_t frame;  // the shown frame, 0..frames-1
        int64_t left;  // milliseconds until the next frame; -1 once every play is over (the last frame stays)
    };

    // plays: 0 for ever, else at least 1.
    explicit Timeline(int plays) : plays_(plays) {}
    // milliseconds: above 0.
    void add(int64_t milliseconds) { ends_.push_back((ends_.empty() ? 0 : ends_.back()) + milliseconds); }

    // elapsed: milliseconds since the start, >= 0; at least one frame added.
    Moment at(int64_t elapsed) const {
        const int64_t play = ends_.back();
        if (plays_ != 0 && elapsed / play >= plays_) return {ends_.size() - 1, -1};
        const int64_t position = elapsed % play;
        const size_t frame = size_t(std::upper_bound(ends_.begin(), ends_.end(), position) - ends_.begin());
        return {frame, ends_[frame] - position};
    }
    size_t frames() const { return ends_.size(); }

private:
    std::vector<int64_t> ends_;  // milliseconds from a play's start to the end of each frame, increasing
    int plays_;
};

GdkPixbuf* newCanvasPixbuf(const Picture& picture) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, picture.width, picture.height);
    if (pixbuf == nullptr) throw std::bad_alloc();
    return pixbuf;
}

// rgba: the pixbuf's size, 4 bytes a pixel, rows packed; the pixbuf's rows
// may be padded.
void paintCanvas(std::span<const uint8_t> rgba, GdkPixbuf* pixbuf) {
    const size_t rowBytes = size_t(gdk_pixbuf_get_width(pixbuf)) * 4;
    const size_t stride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    for (size_t y = 0; y < size_t(gdk_pixbuf_get_height(pixbuf)); ++y) {
        std::memcpy(rows + y * stride, rgba.data() + y * rowBytes, rowBytes);
    }
}

// What an animation holds; the picture never changes once made.
struct AnimationState {
    Picture picture;
    Timeline timeline;
    GdkPixbuf* first = nullptr;  // the first shown frame, the static image; ours

    explicit AnimationState(Picture&& taken) : picture(std::move(taken)), timeline(playsOf(picture)) {}
    ~AnimationState() {
        if (first != nullptr) g_object_unref(first);
    }
};

// What an iterator holds: where it is, and the frames it has composited.
struct IterState {
    const AnimationState& animation;
    int64_t startMicroseconds;
    Timeline::Moment moment;           // where the iterator was last advanced to
    std::optional<ShownFrames> shown;  // made when a frame is first asked for
    size_t drawn = 0;                  // frames shown has drawn
    GdkPixbuf* pixbuf = nullptr;       // the frame drawn last, as handed out; ours

    IterState(const AnimationState& played, int64_t start)
        : animation(played), startMicroseconds(start), moment(played.timeline.at(0)) {}
    ~IterState() {
        if (pixbuf != nullptr) g_object_unref(pixbuf);
    }

    // The pixbuf of the current frame, composited up to it from where shown
    // stands, or from the start for a frame before that (a new play).
    GdkPixbuf* current() {
        const size_t frame = moment.frame;
        if (pixbuf != nullptr && drawn == frame + 1) return pixbuf;
        if (!shown.has_value() || drawn > frame + 1) {
            shown.reset();
            drawn = 0;
            shown.emplace(animation.picture);
        }
        while (drawn < frame + 1 && shown->next()) ++drawn;
        if (pixbuf == nullptr) pixbuf = newCanvasPixbuf(animation.picture);
        paintCanvas(shown->rgba(), pixbuf);
        return pixbuf;
    }
};

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
int64_t microsecondsOf(const GTimeVal& time) { return int64_t(time.tv_sec) * G_USEC_PER_SEC + time.tv_usec; }
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace
}  // namespace tesmar::desktop

// The GObject types, in C's shape: each instance holds its C++ state by pointer.
extern "C" {

typedef struct {
    GdkPixbufAnimation parent;
    tesmar::desktop::AnimationState* state;
} TesmarQvzAnimation;

typedef struct {
    GdkPixbufAnimationClass parent;
} TesmarQvzAnimationClass;

typedef struct {
    GdkPixbufAnimationIter parent;
    tesmar::desktop::IterState* state;
    TesmarQvzAnimation* animation;  // a reference held
} TesmarQvzAnimationIter;

typedef struct {
    GdkPixbufAnimationIterClass parent;
} TesmarQvzAnimationIterClass;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
G_DEFINE_TYPE(TesmarQvzAnimation, tesmar_qvz_animation, GDK_TYPE_PIXBUF_ANIMATION)
G_DEFINE_TYPE(TesmarQvzAnimationIter, tesmar_qvz_animation_iter, GDK_TYPE_PIXBUF_ANIMATION_ITER)
G_GNUC_END_IGNORE_DEPRECATIONS

}  // extern "C"

namespace {

using tesmar::desktop::AnimationState;
using tesmar::desktop::IterState;

TesmarQvzAnimation* animationOf(gpointer object) { return reinterpret_cast<TesmarQvzAnimation*>(object); }
TesmarQvzAnimationIter* iterOf(gpointer object) { return reinterpret_cast<TesmarQvzAnimationIter*>(object); }

void finalizeAnimation(GObject* object) {
    delete animationOf(object)->state;
    G_OBJECT_CLASS(tesmar_qvz_animation_parent_class)->finalize(object);
}

gboolean isStaticImage(GdkPixbufAnimation* animation) {
    return animationOf(animation)->state->timeline.frames() == 1 ? TRUE : FALSE;
}

GdkPixbuf* staticImage(GdkPixbufAnimation* animation) { return animationOf(animation)->state->first; }

void animationSize(GdkPixbufAnimation* animation, int* width, int* height) {
    const tesmar::Picture& picture = animationOf(animation)->state->picture;
    if (width != nullptr) *width = picture.width;
    if (height != nullptr) *height = picture.height;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GdkPixbufAnimationIter* newIter(GdkPixbufAnimation* animation, const GTimeVal* start) {
    auto* state = new (std::nothrow) IterState(*animationOf(animation)->state, tesmar::desktop::microsecondsOf(*start));
    if (state == nullptr) return nullptr;
    auto* iter = iterOf(g_object_new(tesmar_qvz_animation_iter_get_type(), nullptr));
    iter->state = state;
    iter->animation = animationOf(g_object_ref(animation));
    return &iter->parent;
}

gboolean advanceIter(GdkPixbufAnimationIter* object, const GTimeVal* now) {
    IterState& state = *iterOf(object)->state;
    int64_t microseconds = tesmar::desktop::microsecondsOf(*now);
    // A clock set back starts the animation again from now, as gdk-pixbuf's
    // GIF animation does.
    if (microseconds < state.startMicroseconds) state.startMicroseconds = microseconds;
    const auto moment = state.animation.timeline.at((microseconds - state.startMicroseconds) / 1000);
    const bool changed = moment.frame != state.moment.frame || (moment.left < 0) != (state.moment.left < 0);
    state.moment = moment;
    return changed ? TRUE : FALSE;
}
G_GNUC_END_IGNORE_DEPRECATIONS

int iterDelay(GdkPixbufAnimationIter* object) { return int(iterOf(object)->state->moment.left); }

GdkPixbuf* iterPixbuf(GdkPixbufAnimationIter* object) {
    IterState& state = *iterOf(object)->state;
    try {
        return state.current();
    } catch (...) {
        // Out of memory while compositing: the last frame drawn, or the first,
        // rather than nothing, which viewers do not expect.
        return state.pixbuf != nullptr ? state.pixbuf : state.animation.first;
    }
}

// Every frame is whole when the animation is handed out.
gboolean onLoadingFrame(GdkPixbufAnimationIter*) { return FALSE; }

void finalizeIter(GObject* object) {
    TesmarQvzAnimationIter* iter = iterOf(object);
    delete iter->state;
    g_object_unref(iter->animation);
    G_OBJECT_CLASS(tesmar_qvz_animation_iter_parent_class)->finalize(object);
}

}  // namespace

extern "C" {

static void tesmar_qvz_animation_class_init(TesmarQvzAnimationClass* type) {
    G_OBJECT_CLASS(type)->finalize = finalizeAnimation;
    GdkPixbufAnimationClass* animation = GDK_PIXBUF_ANIMATION_CLASS(type);
    animation->is_static_image = isStaticImage;
    animation->get_static_image = staticImage;
    animation->get_size = animationSize;
    animation->get_iter = newIter;
}

static void tesmar_qvz_animation_init(TesmarQvzAnimation*) {}

static void tesmar_qvz_animation_iter_class_init(TesmarQvzAnimationIterClass* type) {
    G_OBJECT_CLASS(type)->finalize = finalizeIter;
    GdkPixbufAnimationIterClass* iter = GDK_PIXBUF_ANIMATION_ITER_CLASS(type);
    iter->get_delay_time = iterDelay;
    iter->get_pixbuf = iterPixbuf;
    iter->on_currently_loading_frame = onLoadingFrame;
    iter->advance = advanceIter;
}

static void tesmar_qvz_animation_iter_init(TesmarQvzAnimationIter*) {}

}  // extern "C"

namespace tesmar::desktop {

GdkPixbufAnimation* newAnimation(Picture&& picture) {
    auto state = std::make_unique<AnimationState>(std::move(picture));
    // One pass over the frames gives their delays (as ShownFrames reads them)
    // and the first one's pixels.
    ShownFrames shown(state->picture);
    while (shown.next()) {
        if (state->first == nullptr) {
            state->first = newCanvasPixbuf(state->picture);
            paintCanvas(shown.rgba(), state->first);
        }
        state->timeline.add(shownMilliseconds(shown.durationMilliseconds()));
    }
    auto* animation = animationOf(g_object_new(tesmar_qvz_animation_get_type(), nullptr));
    animation->state = state.release();
    return &animation->parent;
}

}  // namespace tesmar::desktop
