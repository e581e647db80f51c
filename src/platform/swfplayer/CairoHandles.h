#pragma once
// Owners of Cairo's handles: each releases its object (or, for the reference-counted surfaces,
// contexts and patterns, its one reference) when it goes out of scope.

#include <cairo.h>

#include <memory>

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

} // namespace quillo::swfplayer
