// The gdk-pixbuf loader module for QVZ files: viewers, thumbnailers and every
// GdkPixbufLoader user open .qvz files through tesmar's library.
//
// Incremental loading keeps the bytes as they come. The first six bytes hold
// the size, version and colour count as plain bits (docs/header-facts.md), so
// the size is announced as soon as they are in; the pixels can only be had
// from a whole stream (the library decodes memory), so they come at stop_load.
// A 1.x file is never transparent: its RGB pixbuf is announced with the size.
// A 2.x file says whether it has alpha only behind its coded palette, so its
// pixbuf (RGBA exactly when an alpha entry is below 255) is announced once
// decoded. A file of several frames (2.1) is an animation (qvz_animation.h):
// its first frame, always RGBA as the canvas may show through, is the static
// image that gdk_pixbuf_new_from_file, a GdkPixbufLoader's pixbuf and the
// thumbnailer give. No C++ exception crosses into gdk-pixbuf: every failure
// becomes a GError, GDK_PIXBUF_ERROR_CORRUPT_IMAGE with the library's message
// for a file it refuses.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <tesmar/tesmar.h>

#include "common/failure.h"
#include "picture/picture_form.h"
#include "qvz_animation.h"
#include "stream/stream_decoder.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct HeaderFacts {
    int width;       // 0..4095 (0 only in a damaged file)
    int height;      // 0..4095
    bool formatTwo;  // 2.x: alpha is known only after decoding
};

// bytes: at least 6, beginning with "Qv". The bit layout is docs/header-facts.md.
HeaderFacts readHeaderFacts(const std::vector<uint8_t>& bytes) {
    HeaderFacts facts{};
    facts.width = (bytes[2] << 4) | (bytes[3] >> 4);
    facts.height = ((bytes[3] & 0x0F) << 8) | bytes[4];
    facts.formatTwo = (bytes[5] & 0xC0) == 0xC0;
    return facts;
}

bool hasQvzMagic(const std::vector<uint8_t>& bytes) { return bytes.size() >= 2 && bytes[0] == 'Q' && bytes[1] == 'v'; }

// A library message without its line end: "invalid QVZ file.\n" -> "invalid QVZ file.".
std::string sentence(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

void setCorrupt(GError** error, const std::string& message) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, message.c_str());
}

// A file the library would refuse, with the program's message for it.
void setRefused(GError** error, tesmar::Problem problem) {
    setCorrupt(error, sentence(tesmar::failureMessage(problem)));
}

// More bytes than any stream can use are refused before they fill memory.
bool fitsInStream(size_t bytes, GError** error) {
    if (bytes <= tesmar::longestStream) return true;
    setRefused(error, tesmar::Problem::damagedQvz);
    return false;
}

void setNoMemory(GError** error) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "not enough memory to load a QVZ file.");
}

// What a file shows: one image, or an animation when it has several frames.
struct Decoded {
    std::optional<tesmar::Image> image;
    GdkPixbufAnimation* animation = nullptr;  // a reference held

    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() {
        if (animation != nullptr) g_object_unref(animation);
    }
};

// Decodes bytes into decoded, or sets error and returns false.
bool decodeOrFail(const std::vector<uint8_t>& bytes, Decoded& decoded, GError** error) {
    try {
        tesmar::Picture picture = tesmar::decompressPicture(bytes);
        if (picture.frames.size() > 1) {
            decoded.animation = tesmar::desktop::newAnimation(std::move(picture));
        } else {
            decoded.image = tesmar::singleImage(std::move(picture));
        }
        return true;
    } catch (const tesmar::Failure& failure) {
        // The library's out-of-memory failure (exit code 4) is a lack of
        // memory, not a damaged file.
        if (failure.exitCode == 4) {
            setNoMemory(error);
        } else {
            setCorrupt(error, sentence(failure.message));
        }
    } catch (const std::bad_alloc&) {
        setNoMemory(error);
    } catch (const std::exception& other) {
        setCorrupt(error, other.what());
    }
    return false;
}

GdkPixbuf* newPixbufFor(int width, int height, bool alpha, GError** error) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    if (pixbuf == nullptr) setNoMemory(error);
    return pixbuf;
}

// Writes image's colours (the palette is blue, green, red per entry) into
// pixbuf, which has the image's size and 3 or 4 channels; a 3-channel pixbuf
// drops the alpha table, which the callers only do for an opaque image.
void paint(const tesmar::Image& image, GdkPixbuf* pixbuf) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    const bool hasAlphaTable = !image.alpha.empty();
    for (int y = 0; y < image.height; ++y) {
        guchar* out = rows + size_t(y) * size_t(stride);
        const uint8_t* in = image.pixels.data() + size_t(y) * size_t(image.width);
        for (int x = 0; x < image.width; ++x) {
            const size_t k = in[x];
            out[0] = image.palette[3 * k + 2];
            out[1] = image.palette[3 * k + 1];
            out[2] = image.palette[3 * k];
            if (channels == 4) out[3] = hasAlphaTable ? image.alpha[k] : 255;
            out += channels;
        }
    }
}

// One GdkPixbufLoader's state, from begin_load to stop_load.
struct LoadContext {
    GdkPixbufModuleSizeFunc sizeFunc;
    GdkPixbufModulePreparedFunc preparedFunc;
    GdkPixbufModuleUpdatedFunc updatedFunc;
    gpointer userData;
    std::vector<uint8_t> bytes;
    bool headerSeen = false;
    bool declined = false;        // the size function asked for no image
    GdkPixbuf* pixbuf = nullptr;  // announced ahead of the pixels (1.x only); ours
};

// Announces the size once six bytes are in; a 1.x file also gets its pixbuf
// announced. Returns false with error set when the bytes cannot be a QVZ file.
bool takeHeader(LoadContext& context, GError** error) {
    if (context.bytes.size() >= 2 && !hasQvzMagic(context.bytes)) {
        setRefused(error, tesmar::Problem::noQvzMagic);
        return false;
    }
    if (context.headerSeen || context.bytes.size() < 6) return true;
    context.headerSeen = true;
    HeaderFacts facts = readHeaderFacts(context.bytes);
    // A side of 0 is damage the decoder reports at stop_load.
    if (facts.width == 0 || facts.height == 0) return true;
    int width = facts.width;
    int height = facts.height;
    if (context.sizeFunc != nullptr) {
        context.sizeFunc(&width, &height, context.userData);
        // Zero is the caller's hint that it will close without wanting pixels.
        if (width == 0 || height == 0) {
            context.declined = true;
            return true;
        }
    }
    if (!facts.formatTwo) {
        context.pixbuf = newPixbufFor(facts.width, facts.height, false, error);
        if (context.pixbuf == nullptr) return false;
        gdk_pixbuf_fill(context.pixbuf, 0x000000FFu);
        if (context.preparedFunc != nullptr) context.preparedFunc(context.pixbuf, nullptr, context.userData);
    }
    return true;
}

gpointer beginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
    try {
        return new LoadContext{sizeFunc, preparedFunc, updatedFunc, userData, {}};
    } catch (const std::bad_alloc&) {
        setNoMemory(error);
        return nullptr;
    }
}

gboolean loadIncrement(gpointer data, const guchar* buffer, guint size, GError** error) {
    auto& context = *static_cast<LoadContext*>(data);
    if (context.declined) return TRUE;
    if (!fitsInStream(context.bytes.size() + size, error)) return FALSE;
    try {
        context.bytes.insert(context.bytes.end(), buffer, buffer + size);
    } catch (const std::bad_alloc&) {
        setNoMemory(error);
        return FALSE;
    }
    return takeHeader(context, error) ? TRUE : FALSE;
}

// Decodes what came in and fills (1.x) or announces (2.x) the pixbuf, or the
// animation with its first frame; frees the context whatever happens.
gboolean stopLoad(gpointer data, GError** error) {
    auto* context = static_cast<LoadContext*>(data);
    bool ok = context->declined;
    Decoded decoded;
    if (!ok && decodeOrFail(context->bytes, decoded, error)) {
        GdkPixbuf* pixbuf = context->pixbuf;
        const tesmar::Image* image = decoded.image.has_value() ? &*decoded.image : nullptr;
        if (decoded.animation != nullptr && pixbuf == nullptr) {
            GdkPixbuf* first = gdk_pixbuf_animation_get_static_image(decoded.animation);
            if (context->preparedFunc != nullptr) context->preparedFunc(first, decoded.animation, context->userData);
            if (context->updatedFunc != nullptr) {
                context->updatedFunc(first, 0, 0, gdk_pixbuf_get_width(first), gdk_pixbuf_get_height(first),
                                     context->userData);
            }
            ok = true;
        } else if (image == nullptr || (pixbuf != nullptr && (gdk_pixbuf_get_width(pixbuf) != image->width ||
                                                              gdk_pixbuf_get_height(pixbuf) != image->height))) {
            // Only a stream whose header was damaged in ways the decoder still
            // accepts could disagree with the announced pixbuf; never paint past it.
            setRefused(error, tesmar::Problem::damagedQvz);
        } else {
            if (pixbuf == nullptr) pixbuf = newPixbufFor(image->width, image->height, !image->alpha.empty(), error);
            if (pixbuf != nullptr) {
                paint(*image, pixbuf);
                if (context->pixbuf == nullptr) {
                    context->pixbuf = pixbuf;
                    if (context->preparedFunc != nullptr) context->preparedFunc(pixbuf, nullptr, context->userData);
                }
                if (context->updatedFunc != nullptr) {
                    context->updatedFunc(pixbuf, 0, 0, image->width, image->height, context->userData);
                }
                ok = true;
            }
        }
    }
    if (context->pixbuf != nullptr) g_object_unref(context->pixbuf);
    delete context;
    return ok ? TRUE : FALSE;
}

// The whole file, or nothing with error set.
bool readWhole(FILE* file, std::vector<uint8_t>& bytes, GError** error) {
    try {
        uint8_t chunk[65536];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
            if (!fitsInStream(bytes.size() + got, error)) return false;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    } catch (const std::bad_alloc&) {
        setNoMemory(error);
        return false;
    }
    if (ferror(file)) {
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO, "cannot read the QVZ file.");
        return false;
    }
    return true;
}

// The pixbuf of a decoded image, or nullptr with error set.
GdkPixbuf* pixbufOf(const tesmar::Image& image, GError** error) {
    GdkPixbuf* pixbuf = newPixbufFor(image.width, image.height, !image.alpha.empty(), error);
    if (pixbuf != nullptr) paint(image, pixbuf);
    return pixbuf;
}

// The whole file at once (gdk_pixbuf_new_from_file and friends): an
// animation's first frame.
GdkPixbuf* loadFile(FILE* file, GError** error) {
    std::vector<uint8_t> bytes;
    Decoded decoded;
    if (!readWhole(file, bytes, error) || !decodeOrFail(bytes, decoded, error)) return nullptr;
    if (decoded.animation != nullptr) {
        return GDK_PIXBUF(g_object_ref(gdk_pixbuf_animation_get_static_image(decoded.animation)));
    }
    return pixbufOf(*decoded.image, error);
}

// The whole file as an animation (gdk_pixbuf_animation_new_from_file): a
// file of one frame is a still one.
GdkPixbufAnimation* loadAnimation(FILE* file, GError** error) {
    std::vector<uint8_t> bytes;
    Decoded decoded;
    if (!readWhole(file, bytes, error) || !decodeOrFail(bytes, decoded, error)) return nullptr;
    if (decoded.animation != nullptr) return std::exchange(decoded.animation, nullptr);
    GdkPixbuf* pixbuf = pixbufOf(*decoded.image, error);
    if (pixbuf == nullptr) return nullptr;
    GdkPixbufAnimation* still = gdk_pixbuf_non_anim_new(pixbuf);
    g_object_unref(pixbuf);
    return still;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

void fill_vtable(GdkPixbufModule* module) {
    module->load = loadFile;
    module->load_animation = loadAnimation;
    module->begin_load = beginLoad;
    module->load_increment = loadIncrement;
    module->stop_load = stopLoad;
}

void fill_info(GdkPixbufFormat* info) {
    // "Qv" alone is a weak sign; Debian's gdk-pixbuf chooses by the MIME
    // type, whose entry also tests the version bits (tesmar-qvz.xml).
    static GdkPixbufModulePattern signature[] = {
        {const_cast<char*>("Qv"), nullptr, 80},
        {nullptr, nullptr, 0},
    };
    static gchar* mimeTypes[] = {const_cast<gchar*>("image/x-qvz"), nullptr};
    static gchar* extensions[] = {const_cast<gchar*>("qvz"), nullptr};
    info->name = const_cast<gchar*>("qvz");
    info->signature = signature;
    info->description = const_cast<gchar*>("QVZ palette image");
    info->mime_types = mimeTypes;
    info->extensions = extensions;
    // The library's calls share no state.
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("MIT");
}

}  // extern "C"
