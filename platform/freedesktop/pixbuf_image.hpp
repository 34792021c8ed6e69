#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/image.hpp"

namespace platform::freedesktop {

// Decodes the PNG bytes; nullptr when they do not decode. The caller owns the
// returned reference.
GdkPixbuf* decode_image(const Image& image);

}  // namespace platform::freedesktop
