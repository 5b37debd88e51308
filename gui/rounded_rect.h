// A rectangle with rounded corners as a closed cairo sub-path; the editor and the
// panel-art generator draw the same shapes.
#pragma once

#include <cairo.h>

#include <numbers>

namespace korvelgui {

inline void roundedRect(cairo_t* cr, double l, double t, double w, double h, double c) {
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, l + w - c, t + c, c, -pi / 2, 0);
    cairo_arc(cr, l + w - c, t + h - c, c, 0, pi / 2);
    cairo_arc(cr, l + c, t + h - c, c, pi / 2, pi);
    cairo_arc(cr, l + c, t + c, c, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

}  // namespace korvelgui
