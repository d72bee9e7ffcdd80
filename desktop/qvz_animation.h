// The GdkPixbufAnimation of a QVZ file of several frames: the frames as a
// viewer shows them (the library's ShownFrames), played by their delays and
// loop count.
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <tesmar/tesmar.h>

namespace tesmar::desktop {

// A new animation (a reference for the caller) of picture, which has several
// frames, as decompressPicture gives it; its first frame, the static image,
// is drawn here. Fails as ShownFrames does, with std::bad_alloc when memory
// or a pixbuf cannot be had.
GdkPixbufAnimation* newAnimation(Picture&& picture);

}  // namespace tesmar::desktop
