// Times the decoding of QVZ files in one process: the library's
// decompressPicture (what the program runs) against gdk-pixbuf loading the
// same bytes through the QVZ loader (decoding, then painting the pixbuf, or
// for an animation compositing every frame once), for decode_time.sh.
//
//   pixbuf_load_time RUNS QVZ...   prints per file: pixels (of all frames), library ms, gdk-pixbuf ms (best of RUNS)
// gdk-pixbuf must find the loader (GDK_PIXBUF_MODULE_FILE).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <tesmar/tesmar.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The bytes through a GdkPixbufLoader for the type "qvz", as viewers feed it;
// nullptr when it fails.
GdkPixbuf* loadThroughPixbuf(const std::vector<uint8_t>& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("qvz", nullptr);
    if (loader == nullptr) return nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr) g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

int main(int argc, char** argv) try {
    const int runs = argc > 2 ? std::atoi(argv[1]) : 0;
    if (runs < 1) {
        fprintf(stderr, "usage: pixbuf_load_time RUNS QVZ...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        double library = 1e300, pixbuf = 1e300;
        long pixels = 0;
        for (int run = 0; run < runs; ++run) {
            Clock::time_point start = Clock::now();
            const tesmar::Picture picture = tesmar::decompressPicture(bytes);
            library = std::min(library, millisecondsSince(start));
            pixels = 0;
            for (const tesmar::Frame& frame : picture.frames) pixels += long(frame.width) * frame.height;

            start = Clock::now();
            GdkPixbuf* loaded = loadThroughPixbuf(bytes);
            pixbuf = std::min(pixbuf, millisecondsSince(start));
            if (loaded == nullptr) {
                fprintf(stderr, "%s: gdk-pixbuf could not load it\n", argv[i]);
                return 1;
            }
            g_object_unref(loaded);
        }
        printf("%s\t%ld\t%.1f\t%.1f\n", argv[i], pixels, library, pixbuf);
    }
    return 0;
} catch (const tesmar::Failure& failure) {
    fputs(failure.message.c_str(), stderr);
    return failure.exitCode;
}
