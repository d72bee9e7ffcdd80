// Checks the QVZ loader from the outside, through gdk-pixbuf alone, for the
// desktop tests (desktop_test.sh): pixels against the source image as
// gdk-pixbuf's own loaders read it, animations against gdk-pixbuf's GIF
// animation, the failures, the MIME type sniffed.
//
//   pixbuf_check pixels SOURCE QVZ   QVZ of one frame loaded five ways equals SOURCE
//   pixbuf_check animation GIF QVZ FRAMES
//                                    QVZ's animation, loaded three ways, plays
//                                    as gdk-pixbuf plays GIF (FRAMES a play);
//                                    prints its frames, play length and plays
//   pixbuf_check same A B            the images A and B (any format) are equal
//   pixbuf_check fails QVZ MESSAGE   loading (four ways) fails as a corrupt image with MESSAGE
//   pixbuf_check type FILE           prints the MIME type guessed from the bytes alone
// Exit code 0 when the check holds, 1 (with the reason on stderr) when not.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<guchar> readAll(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

struct Rgba {
    guchar r, g, b, a;
};

Rgba pixelAt(GdkPixbuf* pixbuf, int x, int y) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + size_t(y) * size_t(gdk_pixbuf_get_rowstride(pixbuf)) +
                      size_t(x) * size_t(channels);
    return {p[0], p[1], p[2], channels == 4 ? p[3] : guchar(255)};
}

bool anyTransparency(GdkPixbuf* pixbuf) {
    if (!gdk_pixbuf_get_has_alpha(pixbuf)) return false;
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) {
            if (pixelAt(pixbuf, x, y).a != 255) return true;
        }
    }
    return false;
}

// Same size and every pixel's colour and alpha equal; a fully transparent
// pixel's colour only when the source's reader keeps it (gdk-pixbuf's GIF
// loader gives 0, 0, 0).
bool samePixels(GdkPixbuf* source, GdkPixbuf* loaded, const char* how, bool hiddenColoursKept) {
    const int w = gdk_pixbuf_get_width(source);
    const int h = gdk_pixbuf_get_height(source);
    if (gdk_pixbuf_get_width(loaded) != w || gdk_pixbuf_get_height(loaded) != h) {
        fprintf(stderr, "%s: size %d x %d, source %d x %d\n", how, gdk_pixbuf_get_width(loaded),
                gdk_pixbuf_get_height(loaded), w, h);
        return false;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgba s = pixelAt(source, x, y);
            Rgba l = pixelAt(loaded, x, y);
            if (s.a != l.a || ((s.a != 0 || hiddenColoursKept) && (s.r != l.r || s.g != l.g || s.b != l.b))) {
                fprintf(stderr, "%s: pixel (%d, %d) is %d %d %d %d, source %d %d %d %d\n", how, x, y, l.r, l.g, l.b,
                        l.a, s.r, s.g, s.b, s.a);
                return false;
            }
        }
    }
    return true;
}

// The same pixels, and RGBA exactly when the source has a pixel below full alpha.
bool samePicture(GdkPixbuf* source, GdkPixbuf* loaded, const char* how, bool hiddenColoursKept) {
    if (!samePixels(source, loaded, how, hiddenColoursKept)) return false;
    const bool wantAlpha = anyTransparency(source);
    if (bool(gdk_pixbuf_get_has_alpha(loaded)) != wantAlpha) {
        fprintf(stderr, "%s: has_alpha %d, source transparent %d\n", how, int(gdk_pixbuf_get_has_alpha(loaded)),
                int(wantAlpha));
        return false;
    }
    return true;
}

struct Signals {
    int sizeCalls = 0;
    int width = 0, height = 0;
    int preparedCalls = 0;
    size_t preparedAfterBytes = 0;  // bytes written when area-prepared came
    size_t written = 0;
};

void onSize(GdkPixbufLoader*, int width, int height, gpointer data) {
    auto* s = static_cast<Signals*>(data);
    ++s->sizeCalls;
    s->width = width;
    s->height = height;
}

void onPrepared(GdkPixbufLoader*, gpointer data) {
    auto* s = static_cast<Signals*>(data);
    ++s->preparedCalls;
    s->preparedAfterBytes = s->written;
}

// Feeds bytes in pieces of chunk bytes to a loader chosen by type (nullptr:
// by sniffing the bytes); returns the loader, closed (a new reference), or
// nullptr with error set.
GdkPixbufLoader* loadIncrementally(const std::vector<guchar>& bytes, size_t chunk, const char* type, Signals& signals,
                                   GError** error) {
    GdkPixbufLoader* loader = type != nullptr ? gdk_pixbuf_loader_new_with_type(type, error) : gdk_pixbuf_loader_new();
    if (loader == nullptr) return nullptr;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSize), &signals);
    g_signal_connect(loader, "area-prepared", G_CALLBACK(onPrepared), &signals);
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += chunk) {
        size_t n = std::min(chunk, bytes.size() - at);
        ok = gdk_pixbuf_loader_write(loader, bytes.data() + at, n, error);
        signals.written += n;
    }
    // close must be called whatever happened; its error only when none came before.
    ok = gdk_pixbuf_loader_close(loader, ok ? error : nullptr) && ok;
    if (ok) return loader;
    g_object_unref(loader);
    return nullptr;
}

// The pixbuf loadIncrementally gives (a new reference), or nullptr with error set.
GdkPixbuf* loadPixbufIncrementally(const std::vector<guchar>& bytes, size_t chunk, const char* type, Signals& signals,
                                   GError** error) {
    GdkPixbufLoader* loader = loadIncrementally(bytes, chunk, type, signals, error);
    if (loader == nullptr) return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

int checkPixels(const char* sourcePath, const char* qvzPath) {
    GError* error = nullptr;
    GdkPixbuf* source = gdk_pixbuf_new_from_file(sourcePath, &error);
    if (source == nullptr) {
        fprintf(stderr, "%s: %s\n", sourcePath, error->message);
        return 1;
    }
    const std::vector<guchar> bytes = readAll(qvzPath);
    GdkPixbufFormat* sourceFormat = gdk_pixbuf_get_file_info(sourcePath, nullptr, nullptr);
    gchar* sourceKind = sourceFormat != nullptr ? gdk_pixbuf_format_get_name(sourceFormat) : nullptr;
    const bool hiddenColoursKept = sourceKind == nullptr || strcmp(sourceKind, "gif") != 0;
    g_free(sourceKind);
    int failures = 0;

    // The whole file at once, the loader chosen by gdk-pixbuf from the file.
    GdkPixbuf* whole = gdk_pixbuf_new_from_file(qvzPath, &error);
    if (whole == nullptr) {
        fprintf(stderr, "%s: whole file: %s\n", qvzPath, error->message);
        g_clear_error(&error);
        ++failures;
    } else {
        failures += !samePicture(source, whole, "whole file", hiddenColoursKept);
        g_object_unref(whole);
    }

    // As an animation: a still one.
    GdkPixbufAnimation* still = gdk_pixbuf_animation_new_from_file(qvzPath, &error);
    if (still == nullptr) {
        fprintf(stderr, "%s: whole file as an animation: %s\n", qvzPath, error->message);
        g_clear_error(&error);
        ++failures;
    } else {
        if (!gdk_pixbuf_animation_is_static_image(still)) {
            fprintf(stderr, "%s: whole file as an animation: not a still image\n", qvzPath);
            ++failures;
        } else {
            failures += !samePicture(source, gdk_pixbuf_animation_get_static_image(still), "whole file as an animation",
                                     hiddenColoursKept);
        }
        g_object_unref(still);
    }

    // Incrementally: the type sniffed from the bytes (the MIME magic) or
    // named, in pieces small enough to split the six header bytes, or in one.
    struct Way {
        const char* type;
        size_t chunk;
    };
    for (Way way : {Way{nullptr, 5}, Way{"qvz", 5}, Way{"qvz", size_t(1) << 30}}) {
        Signals signals;
        GdkPixbuf* pixbuf = loadPixbufIncrementally(bytes, way.chunk, way.type, signals, &error);
        std::string how = std::string(way.type != nullptr ? "loader for qvz" : "sniffing loader") + ", pieces of " +
                          std::to_string(std::min(way.chunk, bytes.size()));
        if (pixbuf == nullptr) {
            fprintf(stderr, "%s: %s: %s\n", qvzPath, how.c_str(), error != nullptr ? error->message : "no pixbuf");
            g_clear_error(&error);
            ++failures;
            continue;
        }
        failures += !samePicture(source, pixbuf, how.c_str(), hiddenColoursKept);
        if (signals.sizeCalls != 1 || signals.width != gdk_pixbuf_get_width(source) ||
            signals.height != gdk_pixbuf_get_height(source) || signals.preparedCalls != 1) {
            fprintf(stderr, "%s: %s: size-prepared %d times (%d x %d), area-prepared %d times\n", qvzPath, how.c_str(),
                    signals.sizeCalls, signals.width, signals.height, signals.preparedCalls);
            ++failures;
        }
        // A 1.x file (byte 5's top bits not 11) has its pixbuf as soon as the
        // header is in. (A sniffing loader holds the first bytes back itself.)
        const bool formatOne = bytes.size() > 5 && (bytes[5] & 0xC0) != 0xC0;
        if (way.type != nullptr && way.chunk == 5 && formatOne && bytes.size() > 10 &&
            signals.preparedAfterBytes > 10) {
            fprintf(stderr, "%s: %s: area-prepared only after %zu bytes\n", qvzPath, how.c_str(),
                    signals.preparedAfterBytes);
            ++failures;
        }
        g_object_unref(pixbuf);
    }
    g_object_unref(source);
    return failures == 0 ? 0 : 1;
}

// How an animation played: milliseconds of one play, and the plays (0: more
// than playsSought, for ever in practice).
struct Playing {
    int64_t playMilliseconds = 0;
    int plays = 0;
};
constexpr int playsSought = 1000;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GTimeVal later(GTimeVal time, int64_t milliseconds) {
    const int64_t microseconds = time.tv_usec + milliseconds * 1000;
    time.tv_sec += glong(microseconds / G_USEC_PER_SEC);
    time.tv_usec = glong(microseconds % G_USEC_PER_SEC);
    return time;
}

// Plays expected (gdk-pixbuf's GIF animation) and loaded side by side at the
// same explicit times: at each frame's start and half way through it, both
// show the same pixels with the same time left, and say alike whether the
// frame changed. Two plays frame by frame (frames a play), then the starts
// of later plays until the animation ends. False at the first difference.
bool playsAlike(GdkPixbufAnimation* expected, GdkPixbufAnimation* loaded, size_t frames, const std::string& how,
                Playing& playing) {
    const GTimeVal start{1000000, 250000};
    GdkPixbufAnimationIter* a = gdk_pixbuf_animation_get_iter(expected, &start);
    GdkPixbufAnimationIter* b = gdk_pixbuf_animation_get_iter(loaded, &start);
    int64_t elapsed = 0;
    const auto alike = [&](const char* when) {
        const int delayA = gdk_pixbuf_animation_iter_get_delay_time(a);
        const int delayB = gdk_pixbuf_animation_iter_get_delay_time(b);
        const std::string what = how + ", " + std::to_string(elapsed) + " ms in (" + when + ")";
        if (delayA != delayB) {
            fprintf(stderr, "%s: %d ms left, expected %d\n", what.c_str(), delayB, delayA);
            return false;
        }
        return samePixels(gdk_pixbuf_animation_iter_get_pixbuf(a), gdk_pixbuf_animation_iter_get_pixbuf(b),
                          what.c_str(), false);
    };
    const auto advance = [&](int64_t milliseconds) {
        elapsed += milliseconds;
        const GTimeVal now = later(start, elapsed);
        const bool changedA = gdk_pixbuf_animation_iter_advance(a, &now);
        const bool changedB = gdk_pixbuf_animation_iter_advance(b, &now);
        if (changedA != changedB) {
            fprintf(stderr, "%s, %lld ms in: frame changed %d, expected %d\n", how.c_str(), (long long)elapsed,
                    int(changedB), int(changedA));
        }
        return changedA == changedB;
    };
    bool same = true;
    size_t step = 0;
    for (; step < 2 * frames && (same = alike("a frame's start")); ++step) {
        const int delay = gdk_pixbuf_animation_iter_get_delay_time(a);
        if (delay < 0) break;
        if (step < frames) playing.playMilliseconds += delay;
        same = advance(delay / 2) && alike("half way") && advance(delay - delay / 2);
        if (!same) break;
    }
    if (same && step < 2 * frames) {
        // Ended within two plays, at the end of one.
        playing.plays = step % frames == 0 ? int(step / frames) : -1;
    } else if (same) {
        for (int play = 2; same && play <= playsSought; ++play) {
            same = advance(playing.playMilliseconds * play - elapsed) && alike("a play's start");
            if (same && gdk_pixbuf_animation_iter_get_delay_time(a) < 0) {
                playing.plays = play;
                break;
            }
        }
    }
    g_object_unref(a);
    g_object_unref(b);
    return same;
}
G_GNUC_END_IGNORE_DEPRECATIONS

// QVZ's animation, loaded whole, incrementally by type in pieces of 5 bytes
// and by sniffing at once, plays as gdk-pixbuf's GIF loader plays GIF; its
// static image (also what gdk_pixbuf_new_from_file gives) is the first frame.
// Prints "FRAMES frames, MS ms a play, PLAYS plays" ("1 play", "for ever").
int checkAnimation(const char* gifPath, const char* qvzPath, size_t frames) {
    GError* error = nullptr;
    GdkPixbufAnimation* gif = gdk_pixbuf_animation_new_from_file(gifPath, &error);
    if (gif == nullptr) {
        fprintf(stderr, "%s: %s\n", gifPath, error->message);
        g_clear_error(&error);
        return 1;
    }
    // gdk-pixbuf's GIF animation draws every frame into one pixbuf, its
    // static image too: keep a copy of the first frame.
    GdkPixbuf* gifFirst = gdk_pixbuf_copy(gdk_pixbuf_animation_get_static_image(gif));
    const std::vector<guchar> bytes = readAll(qvzPath);
    int failures = 0;

    GdkPixbuf* whole = gdk_pixbuf_new_from_file(qvzPath, &error);
    if (whole == nullptr) {
        fprintf(stderr, "%s: whole file: %s\n", qvzPath, error->message);
        g_clear_error(&error);
        ++failures;
    } else {
        failures += !samePixels(gifFirst, whole, "whole file as a pixbuf", false);
        g_object_unref(whole);
    }

    std::string summary;
    struct Way {
        const char* type;
        size_t chunk;  // 0: the whole file as an animation
    };
    for (Way way : {Way{nullptr, 0}, Way{"qvz", 5}, Way{nullptr, size_t(1) << 30}}) {
        Signals signals;
        GdkPixbufAnimation* animation = nullptr;
        GdkPixbufLoader* loader = nullptr;
        std::string how = "whole file as an animation";
        if (way.chunk == 0) {
            animation = gdk_pixbuf_animation_new_from_file(qvzPath, &error);
        } else {
            how = std::string(way.type != nullptr ? "loader for qvz" : "sniffing loader") + ", pieces of " +
                  std::to_string(std::min(way.chunk, bytes.size()));
            loader = loadIncrementally(bytes, way.chunk, way.type, signals, &error);
            if (loader != nullptr)
                animation = GDK_PIXBUF_ANIMATION(g_object_ref(gdk_pixbuf_loader_get_animation(loader)));
        }
        if (animation == nullptr) {
            fprintf(stderr, "%s: %s: %s\n", qvzPath, how.c_str(), error != nullptr ? error->message : "no animation");
            g_clear_error(&error);
            ++failures;
            continue;
        }
        if (loader != nullptr && (signals.sizeCalls != 1 || signals.preparedCalls != 1)) {
            fprintf(stderr, "%s: %s: size-prepared %d times, area-prepared %d times\n", qvzPath, how.c_str(),
                    signals.sizeCalls, signals.preparedCalls);
            ++failures;
        }
        Playing playing;
        if (gdk_pixbuf_animation_is_static_image(animation)) {
            fprintf(stderr, "%s: %s: a still image\n", qvzPath, how.c_str());
            ++failures;
        } else if (!samePixels(gifFirst, gdk_pixbuf_animation_get_static_image(animation),
                               (how + ", static image").c_str(), false) ||
                   !playsAlike(gif, animation, frames, how, playing)) {
            fprintf(stderr, "  ... %s: %s\n", qvzPath, how.c_str());
            ++failures;
        } else {
            std::string played =
                std::to_string(frames) + " frames, " + std::to_string(playing.playMilliseconds) + " ms a play, " +
                (playing.plays == 0 ? std::string("for ever")
                                    : std::to_string(playing.plays) + (playing.plays == 1 ? " play" : " plays"));
            if (summary.empty()) summary = played;
            if (played != summary) {
                fprintf(stderr, "%s: %s: %s, whole file %s\n", qvzPath, how.c_str(), played.c_str(), summary.c_str());
                ++failures;
            }
        }
        g_object_unref(animation);
        if (loader != nullptr) g_object_unref(loader);
    }
    g_object_unref(gifFirst);
    g_object_unref(gif);
    if (failures == 0) printf("%s\n", summary.c_str());
    return failures == 0 ? 0 : 1;
}

// Loading fails with GDK_PIXBUF_ERROR_CORRUPT_IMAGE and message: by type
// incrementally, and for a file that begins as QVZ files do (gdk-pixbuf
// gives others to their own loaders) whole, as a pixbuf (gdk-pixbuf puts
// the file's name before the message) and as an animation.
int checkFailure(const char* qvzPath, const char* message) {
    const std::vector<guchar> bytes = readAll(qvzPath);
    const bool qvzMagic = bytes.size() >= 2 && bytes[0] == 'Q' && bytes[1] == 'v';
    int failures = 0;
    // chunk 0: the whole file as a pixbuf, 1: as an animation.
    for (size_t chunk : {size_t(0), size_t(1), size_t(3), size_t(1) << 30}) {
        if (chunk < 2 && !qvzMagic) continue;
        GError* error = nullptr;
        Signals signals;
        GObject* loaded = nullptr;
        std::string how = "whole file";
        if (chunk == 0) {
            loaded = G_OBJECT(gdk_pixbuf_new_from_file(qvzPath, &error));
        } else if (chunk == 1) {
            loaded = G_OBJECT(gdk_pixbuf_animation_new_from_file(qvzPath, &error));
            how = "whole file as an animation";
        } else {
            loaded = G_OBJECT(loadPixbufIncrementally(bytes, chunk, "qvz", signals, &error));
            how = "pieces of " + std::to_string(std::min(chunk, bytes.size()));
        }
        if (loaded != nullptr) {
            fprintf(stderr, "%s: %s: loaded, expected \"%s\"\n", qvzPath, how.c_str(), message);
            g_object_unref(loaded);
            ++failures;
        } else if (error == nullptr || error->domain != GDK_PIXBUF_ERROR ||
                   error->code != GDK_PIXBUF_ERROR_CORRUPT_IMAGE ||
                   !(chunk == 0 ? g_str_has_suffix(error->message, (std::string(": ") + message).c_str())
                                : strcmp(error->message, message) == 0)) {
            fprintf(stderr, "%s: %s: error %s %d \"%s\", expected corrupt image \"%s\"\n", qvzPath, how.c_str(),
                    error != nullptr ? g_quark_to_string(error->domain) : "none", error != nullptr ? error->code : 0,
                    error != nullptr ? error->message : "", message);
            ++failures;
        }
        g_clear_error(&error);
    }
    return failures == 0 ? 0 : 1;
}

int checkSame(const char* first, const char* second) {
    GError* error = nullptr;
    GdkPixbuf* a = gdk_pixbuf_new_from_file(first, &error);
    GdkPixbuf* b = a != nullptr ? gdk_pixbuf_new_from_file(second, &error) : nullptr;
    if (b == nullptr) {
        fprintf(stderr, "%s\n", error->message);
        g_clear_error(&error);
        if (a != nullptr) g_object_unref(a);
        return 1;
    }
    bool same = samePicture(a, b, second, true);
    g_object_unref(a);
    g_object_unref(b);
    return same ? 0 : 1;
}

int printType(const char* path) {
    const std::vector<guchar> bytes = readAll(path);
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(nullptr, bytes.data(), bytes.size(), &uncertain);
    gchar* mime = g_content_type_get_mime_type(type);
    printf("%s\n", mime != nullptr ? mime : type);
    g_free(mime);
    g_free(type);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "pixels") == 0) return checkPixels(argv[2], argv[3]);
    if (argc == 5 && strcmp(argv[1], "animation") == 0)
        return checkAnimation(argv[2], argv[3], strtoul(argv[4], nullptr, 10));
    if (argc == 4 && strcmp(argv[1], "fails") == 0) return checkFailure(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "same") == 0) return checkSame(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "type") == 0) return printType(argv[2]);
    fprintf(
        stderr,
        "usage: pixbuf_check pixels SOURCE QVZ | animation GIF QVZ FRAMES | same A B | fails QVZ MESSAGE | type FILE\n");
    return 2;
}
