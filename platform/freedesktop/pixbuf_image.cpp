#include "pixbuf_image.hpp"

namespace platform::freedesktop {

GdkPixbuf* decode_image(const Image& image) {
  if (image.png.empty()) return nullptr;
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, image.png.data(), image.png.size(), nullptr);
  // close must run even after a failed write, or the loader complains on finalize.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  if (!ok) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  return pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

}  // namespace platform::freedesktop
