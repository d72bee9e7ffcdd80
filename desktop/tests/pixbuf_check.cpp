// Checks the QVZ loader from the outside, through gdk-pixbuf alone, for the
// desktop tests (desktop_test.sh): pixels against the source image as
// gdk-pixbuf's own loaders read it, the failures, the MIME type sniffed.
//
//   pixbuf_check pixels SOURCE QVZ   QVZ loaded four ways equals SOURCE
//   pixbuf_check same A B            the images A and B (any format) are equal
//   pixbuf_check fails QVZ MESSAGE   loading fails as a corrupt image with MESSAGE
//   pixbuf_check type FILE           prints the MIME type guessed from the bytes alone
// Exit code 0 when the check holds, 1 (with the reason on stderr) when not.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdio>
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

// Same size, RGBA exactly when the source has a pixel below full alpha, and
// every pixel's colour and alpha equal; a fully transparent pixel's colour
// only when the source's reader keeps it (gdk-pixbuf's GIF loader gives 0, 0, 0).
bool samePicture(GdkPixbuf* source, GdkPixbuf* loaded, const char* how, bool hiddenColoursKept) {
    const int w = gdk_pixbuf_get_width(source);
    const int h = gdk_pixbuf_get_height(source);
    if (gdk_pixbuf_get_width(loaded) != w || gdk_pixbuf_get_height(loaded) != h) {
        fprintf(stderr, "%s: size %d x %d, source %d x %d\n", how, gdk_pixbuf_get_width(loaded),
                gdk_pixbuf_get_height(loaded), w, h);
        return false;
    }
    const bool wantAlpha = anyTransparency(source);
    if (bool(gdk_pixbuf_get_has_alpha(loaded)) != wantAlpha) {
        fprintf(stderr, "%s: has_alpha %d, source transparent %d\n", how, int(gdk_pixbuf_get_has_alpha(loaded)),
                int(wantAlpha));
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
// by sniffing the bytes); returns the pixbuf (a new reference) or nullptr
// with error set.
GdkPixbuf* loadIncrementally(const std::vector<guchar>& bytes, size_t chunk, const char* type, Signals& signals,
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
    GdkPixbuf* pixbuf = nullptr;
    if (ok) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    }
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

    // Incrementally: the type sniffed from the bytes (the MIME magic) or
    // named, in pieces small enough to split the six header bytes, or in one.
    struct Way {
        const char* type;
        size_t chunk;
    };
    for (Way way : {Way{nullptr, 5}, Way{"qvz", 5}, Way{"qvz", size_t(1) << 30}}) {
        Signals signals;
        GdkPixbuf* pixbuf = loadIncrementally(bytes, way.chunk, way.type, signals, &error);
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

// Both ways of loading fail with GDK_PIXBUF_ERROR_CORRUPT_IMAGE and message.
int checkFailure(const char* qvzPath, const char* message) {
    const std::vector<guchar> bytes = readAll(qvzPath);
    int failures = 0;
    for (size_t chunk : {size_t(3), size_t(1) << 30}) {
        GError* error = nullptr;
        Signals signals;
        GdkPixbuf* pixbuf = loadIncrementally(bytes, chunk, "qvz", signals, &error);
        if (pixbuf != nullptr) {
            fprintf(stderr, "%s: loaded, expected \"%s\"\n", qvzPath, message);
            g_object_unref(pixbuf);
            ++failures;
        } else if (error == nullptr || error->domain != GDK_PIXBUF_ERROR ||
                   error->code != GDK_PIXBUF_ERROR_CORRUPT_IMAGE || strcmp(error->message, message) != 0) {
            fprintf(stderr, "%s: pieces of %zu: error %s %d \"%s\", expected corrupt image \"%s\"\n", qvzPath,
                    std::min(chunk, bytes.size()), error != nullptr ? g_quark_to_string(error->domain) : "none",
                    error != nullptr ? error->code : 0, error != nullptr ? error->message : "", message);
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
    if (argc == 4 && strcmp(argv[1], "fails") == 0) return checkFailure(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "same") == 0) return checkSame(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "type") == 0) return printType(argv[2]);
    fprintf(stderr, "usage: pixbuf_check pixels SOURCE QVZ | same A B | fails QVZ MESSAGE | type FILE\n");
    return 2;
}
