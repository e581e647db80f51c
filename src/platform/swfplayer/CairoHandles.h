#pragma once
// Owners of Cairo's handles: each releases its object (or, for the reference-counted surfaces,
// contexts and patterns, its one reference) when it goes out of scope.

#include <cairo.h>

#include <cstddef>
#include <memory>
#include <new>

namespace quillo::swfplayer {

struct CairoSurfaceRelease {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct CairoContextRelease {
    void operator()(cairo_t *cr) const { cairo_destroy(cr); }
};
struct CairoPatternRelease {
    void operator()(cairo_pattern_t *p) const { cairo_pattern_destroy(p); }
};
struct CairoPathRelease {
    void operator()(cairo_path_t *p) const { cairo_path_destroy(p); }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;
using ContextPtr = std::unique_ptr<cairo_t, CairoContextRelease>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoPatternRelease>;
using PathPtr = std::unique_ptr<cairo_path_t, CairoPathRelease>;

// One more reference to a surface someone else holds: the surface stays alive while this owner
// does, whatever the other holder does with its own reference.
inline SurfacePtr ShareSurface(cairo_surface_t *surface)
{
    return SurfacePtr(surface ? cairo_surface_reference(surface) : nullptr);
}

// A new image surface, or nothing when Cairo could not make it (its size or memory).
inline SurfacePtr NewImageSurface(cairo_format_t format, int width, int height)
{
    SurfacePtr surface(cairo_image_surface_create(format, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return surface;
}

// A new image surface whose pixels are left as the allocator hands them over, for an image the
// caller writes whole at once (a decoded photo): the zero fill that cairo_image_surface_create
// does would be megabytes of wasted writes. The surface owns its pixels and frees them with
// itself; nothing when Cairo could not make it.
inline SurfacePtr NewUnclearedImageSurface(cairo_format_t format, int width, int height)
{
    const int stride = cairo_format_stride_for_width(format, width);
    if (stride <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<unsigned char[]> pixels;
    try {
        pixels = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(stride) * std::size_t(height));
    } catch (const std::bad_alloc &) {
        return nullptr; // as Cairo's own allocation failing: no image
    }
    SurfacePtr surface(cairo_image_surface_create_for_data(pixels.get(), format, width, height, stride));
    static const cairo_user_data_key_t pixelsKey{};
    const auto freePixels = [](void *data) {
        std::default_delete<unsigned char[]>()(static_cast<unsigned char *>(data));
    };
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface.get(), &pixelsKey, pixels.get(), freePixels) != CAIRO_STATUS_SUCCESS)
        return nullptr; // the surface goes first, then the pixels it pointed at
    pixels.release();   // now the surface's own
    return surface;
}

} // namespace quillo::swfplayer
