// Draws the editor's front panel, 2850 by 240 pixels, and writes it as a baseline JPEG with
// three components: korvel-panel-art [output.jpg]
//
// The editor draws pointers, buttons, levers and the magic-eye bars on top of this picture at
// the coordinates of gui/layout.h, so everything here is placed from those same tables.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "gui/layout.h"
#include "gui/rounded_rect.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

using namespace korvelgui;

namespace {

// The layout's sizes as whole numbers, for the pixel loops and the image calls.
constexpr int W = static_cast<int>(PANEL_W);
constexpr int H = static_cast<int>(PANEL_H);
constexpr double CHEEK = 44;  // walnut end cheeks

// Channels from 0 to 1, as cairo takes them.
struct Rgb {
    double r, g, b;
};
// Takes the usual 0 to 255 values. Dividing by 255.0 keeps the fraction: 31 becomes about 0.122.
constexpr Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

constexpr Rgb PLATE = rgb(31, 44, 38);     // deep green enamel
constexpr Rgb BADGE = rgb(17, 24, 21);     // recessed badges and slots
constexpr Rgb CREAM = rgb(232, 222, 194);  // lettering
constexpr Rgb MUTED = rgb(166, 160, 136);  // small print
constexpr Rgb GOLD = rgb(201, 166, 96);    // pin lines and the name
constexpr Rgb WALNUT = rgb(94, 56, 31);

// Replaces the context's current source, a gradient included, and stays in force until the next
// source is set.
void colour(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Small deterministic noise: the same picture on every run.
uint32_t hash(uint32_t x, uint32_t y) {
    // Unsigned arithmetic wraps by definition, so the result does not depend on the platform.
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
double noise(int x, int y) {
    // The low 16 bits scaled to 0 to 1 and centred on zero, so the noise lies between -0.5 and 0.5
    // and leaves the average brightness alone.
    return (hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0xFFFF) / 65535.0 - 0.5;
}

// The choice stays in the context. spacedWidth and spacedText use whatever font is current, so
// this has to be called before them.
void font(cairo_t* cr, const char* face, bool bold, double size) {
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Text with extra space between the letters, the way engraved panels are lettered.
double spacedWidth(cairo_t* cr, const std::string& s, double spacing) {
    // Measures one byte at a time, so the text must be plain ASCII. The gap is counted between
    // letters only: "DRY" with a spacing of 1.2 adds 2.4 to its three advances.
    double w = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c[2] = {s[i], 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, c, &e);
        w += e.x_advance + (i + 1 < s.size() ? spacing : 0);
    }
    return w;
}

// Centres the text on cx, with y as the baseline. It steps by the same advances that spacedWidth
// adds up, so the two must change together or the text drifts off centre.
void spacedText(cairo_t* cr, const std::string& s, double cx, double y, double spacing) {
    double x = cx - spacedWidth(cr, s, spacing) / 2;
    for (char ch : s) {
        const char c[2] = {ch, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, c, &e);
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, c);
        x += e.x_advance + spacing;
    }
}

// Centred text, shrunk to fit `maxW` when it is wider.
void label(cairo_t* cr, const std::string& s, double cx, double y, double size, bool bold, Rgb c, double maxW,
           double spacing = 1.2) {
    font(cr, "Sans", bold, size);
    const double w = spacedWidth(cr, s, spacing);
    // Letters and gaps shrink by the same factor, so the text ends up about maxW wide. With a
    // width of 120 and a limit of 90 the factor is 0.75: size 11.5 becomes 8.625 and spacing 1.2
    // becomes 0.9.
    if (w > maxW) {
        font(cr, "Sans", bold, size * maxW / w);
        spacing *= maxW / w;
    }
    colour(cr, c);
    spacedText(cr, s, cx, y, spacing);
}

// The enamel plate with a faint hammered texture, written straight into the pixels.
void plate(cairo_surface_t* s) {
    // Cairo must finish its pending drawing before the pixels are touched directly, and must be
    // told afterwards through cairo_surface_mark_dirty.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    // The stride is in bytes and may be larger than four times the width, so each row is found by
    // byte offset and only then treated as 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < W; ++x) {
            // Hammertone: soft dimples from a few crossed waves, a little grain on top.
            const double dimple =
                std::sin(x * 0.11 + 2.1 * std::sin(y * 0.07)) * std::sin(y * 0.13 + 1.7 * std::sin(x * 0.05));
            const double sheen = 1.10 - 0.22 * y / H;  // light falls from above
            // One factor scales all three channels, which changes the brightness but keeps the
            // hue. The sheen runs from 1.10 at the top to about 0.88 at the bottom, the dimples
            // add or take up to 3.5 percent of it, and the grain shifts the factor by at most
            // 0.0175.
            const double k = sheen * (1 + 0.035 * dimple) + 0.035 * noise(x, y);
            // Clamped before the cast: a value above 255 would spill into the next channel, and a
            // negative one has no defined conversion to unsigned.
            auto ch = [&](double v) { return static_cast<uint32_t>(std::fmin(255, std::fmax(0, v * k * 255))); };
            row[x] = 0xFF000000u | ch(PLATE.r) << 16 | ch(PLATE.g) << 8 | ch(PLATE.b);
        }
    }
    cairo_surface_mark_dirty(s);
}

// Overwrites the columns from x0 up to but not including x1 over the full height, so it has to run
// after plate.
void cheek(cairo_surface_t* s, int x0, int x1, bool left) {
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = x0; x < x1; ++x) {
            // Walnut grain runs along the cheek, wavering a little.
            const double u = x + 3.5 * std::sin(y * 0.021 + x * 0.31) + 1.5 * std::sin(y * 0.083);
            // The product of the two sines lies between -1 and 1, so the grain lies between 0 and
            // 1.
            const double grain = 0.5 + 0.5 * std::sin(u * 1.7) * std::sin(u * 0.37 + 1.3);
            // The position of the pixel's centre across the cheek, from just above 0 to just below
            // 1. On the left cheek the shading rises from about 0.77 at the outer edge to 1 at
            // three quarters of the width, then eases to about 0.97; the right cheek mirrors this.
            const double edge = (x - x0 + 0.5) / (x1 - x0);
            // The outer edge is rounded off: darker towards the outside.
            const double round = left ? 0.62 + 0.38 * std::sin(std::numbers::pi * 0.5 * (0.25 + edge))
                                      : 0.62 + 0.38 * std::sin(std::numbers::pi * 0.5 * (1.25 - edge));
            const double k = round * (0.78 + 0.3 * grain) + 0.05 * noise(x, y);
            auto ch = [&](double v) { return static_cast<uint32_t>(std::fmin(255, std::fmax(0, v * k * 255))); };
            row[x] = 0xFF000000u | ch(WALNUT.r) << 16 | ch(WALNUT.g) << 8 | ch(WALNUT.b);
        }
    }
    cairo_surface_mark_dirty(s);
}

// The gradient's bright centre sits up and to the left, which makes the head look domed. The angle
// of the slot is in radians, and its half length of 4.5 stays inside the head's radius of 5.5.
void screw(cairo_t* cr, double x, double y, double angle) {
    cairo_pattern_t* g = cairo_pattern_create_radial(x - 2, y - 2, 0.5, x, y, 6);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.93, 0.92, 0.88);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.42, 0.41, 0.38);
    cairo_set_source(cr, g);
    cairo_arc(cr, x, y, 5.5, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    // The context holds its own reference to the source, so the pattern can be released here, as
    // with every gradient below.
    cairo_pattern_destroy(g);
    cairo_set_source_rgba(cr, 0.12, 0.12, 0.11, 0.9);
    cairo_set_line_width(cr, 1.4);
    cairo_move_to(cr, x - 4.5 * std::cos(angle), y - 4.5 * std::sin(angle));
    cairo_line_to(cr, x + 4.5 * std::cos(angle), y + 4.5 * std::sin(angle));
    cairo_stroke(cr);
}

// An engraved frame around one group of controls with its name on a badge in the top line.
void section(cairo_t* cr, double l, double r, const char* title) {
    // A dark line one pixel to the right and below, then the light line over it; the pair reads as
    // a groove. The order matters, as the light line must lie on top.
    roundedRect(cr, l + 1, 13, r - l, 219, 7);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    roundedRect(cr, l, 12, r - l, 219, 7);
    colour(cr, CREAM, 0.32);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // Without a title only the frame is drawn.
    if (!title || !*title) return;
    font(cr, "Sans", true, 10);
    const double tw = spacedWidth(cr, title, 2.2);
    const double cx = (l + r) / 2;
    // The badge is drawn after the frame and covers its top line at y 12, reaching from 4 to 21.
    // Its width follows the title, with 9 pixels to spare on each side.
    roundedRect(cr, cx - tw / 2 - 9, 4, tw + 18, 17, 4);
    colour(cr, BADGE);
    // Keeps the path, so the outline below follows the same shape.
    cairo_fill_preserve(cr);
    colour(cr, GOLD, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    colour(cr, CREAM);
    spacedText(cr, title, cx, 16.5, 2.2);
}

// Knob skirt with its 0 to 10 scale over the 300 degree travel, and an ivory cap; the
// pointer is the editor's.
void knob(cairo_t* cr, const KnobSpot& k, const char* name, const char* sub) {
    const double x = k.x, y = k.y, r = k.r;
    auto at = [&](double pos, double radius, double& px, double& py) {
        // Angles run clockwise from straight up. With a travel of 300 degrees, position 0 lies at
        // -150, 0.5 at the top and 1 at +150; the cosine is subtracted because y grows downwards.
        // The editor's pointer must use the same mapping to meet these marks.
        const double a = (KNOB_TRAVEL_DEG * pos - KNOB_TRAVEL_DEG / 2) * std::numbers::pi / 180;
        px = x + radius * std::sin(a);
        py = y - radius * std::cos(a);
    };
    colour(cr, CREAM);
    // Cairo keeps the line cap until it is changed, so strokes made after the first knob have
    // round ends as well.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // 21 ticks, two to a number: the even ones are the long, thick marks for 0 to 10, the odd ones
    // the halves between them.
    for (int i = 0; i <= 20; ++i) {
        const bool major = i % 2 == 0;
        double x0, y0, x1, y1;
        at(i / 20.0, 1.2 * r, x0, y0);
        at(i / 20.0, (major ? 1.42 : 1.31) * r, x1, y1);
        cairo_set_line_width(cr, major ? 1.8 : 1.0);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    }
    // The small head knobs sit close together: even numbers only, nearer the skirt.
    const bool small = r < 28;
    font(cr, "Sans", true, small ? 8.5 : 0.36 * r);
    for (int n = 0; n <= 10; n += small ? 2 : 1) {
        // Room for "10" and its terminator.
        char t[4];
        std::snprintf(t, sizeof t, "%d", n);
        double px, py;
        at(n / 10.0, (small ? 1.62 : 1.7) * r, px, py);
        cairo_text_extents_t e;
        cairo_text_extents(cr, t, &e);
        // Centres the inked shape of the digits, not their advance, on the point. The bearings are
        // the offset from the pen position to that shape and have to be taken out.
        cairo_move_to(cr, px - e.width / 2 - e.x_bearing, py - e.height / 2 - e.y_bearing);
        cairo_show_text(cr, t);
    }
    // Drop shadow, knurled metal skirt, ivory cap.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_arc(cr, x + 2, y + 3.5, 1.08 * r, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    // The gradient runs from the upper left to the lower right, so the light comes from the same
    // side as on the screws and the cap.
    cairo_pattern_t* metal = cairo_pattern_create_linear(x - r, y - r, x + r, y + r);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.86, 0.85, 0.80);
    cairo_pattern_add_color_stop_rgb(metal, 0.5, 0.58, 0.57, 0.53);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.30, 0.29, 0.27);
    cairo_set_source(cr, metal);
    cairo_arc(cr, x, y, 1.05 * r, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(metal);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.09, 0.45);
    cairo_set_line_width(cr, 1);
    // One line every 6 degrees, all gathered in a single path and stroked once, so the
    // half-transparent colour is not laid down twice where lines touch.
    for (int i = 0; i < 60; ++i) {
        const double a = i * 2 * std::numbers::pi / 60;
        cairo_move_to(cr, x + 0.88 * r * std::cos(a), y + 0.88 * r * std::sin(a));
        cairo_line_to(cr, x + 1.04 * r * std::cos(a), y + 1.04 * r * std::sin(a));
    }
    cairo_stroke(cr);
    // The cap's radius of 0.82 r leaves the knurled ring, which starts at 0.88 r, in view around
    // it.
    cairo_pattern_t* ivory = cairo_pattern_create_radial(x - 0.3 * r, y - 0.35 * r, 0.05 * r, x, y, 0.84 * r);
    cairo_pattern_add_color_stop_rgb(ivory, 0, 0.99, 0.97, 0.91);
    cairo_pattern_add_color_stop_rgb(ivory, 0.7, 0.89, 0.84, 0.72);
    cairo_pattern_add_color_stop_rgb(ivory, 1, 0.74, 0.68, 0.56);
    cairo_set_source(cr, ivory);
    cairo_arc(cr, x, y, 0.82 * r, 0, 2 * std::numbers::pi);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(ivory);
    cairo_set_source_rgba(cr, 0.2, 0.17, 0.12, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    // The captions sit at fixed heights, not relative to the knob, so they line up along the panel
    // whatever the knob's own y. The width limit grows with the radius: a knob of radius 28 allows
    // 102.8 pixels.
    label(cr, name, x, 207, 11.5, true, CREAM, 2.6 * r + 30);
    if (sub && *sub) label(cr, sub, x, 222, 9, false, MUTED, 2.6 * r + 30, 0.6);
}

// Nickel plate of a lever switch with its two positions; the lever is the editor's.
void leverPlate(cairo_t* cr, Spot at, const char* up, const char* down, const char* name) {
    const double x = at.x, y = at.y;
    // The shadow goes down first. It lies 2 pixels to the right of the plate and shows 4 pixels
    // below it.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    roundedRect(cr, x - 15, y - 43, 34, 92, 9);
    cairo_fill(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(x - 17, 0, x + 17, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.55, 0.55, 0.52);
    cairo_pattern_add_color_stop_rgb(g, 0.35, 0.9, 0.9, 0.86);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.42, 0.42, 0.4);
    cairo_set_source(cr, g);
    roundedRect(cr, x - 17, y - 45, 34, 90, 9);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    screw(cr, x, y - 36, 0.6);
    screw(cr, x, y + 36, 2.1);
    // The bushing the lever comes out of.
    cairo_pattern_t* b = cairo_pattern_create_radial(x - 3, y - 3, 1, x, y, 11);
    cairo_pattern_add_color_stop_rgb(b, 0, 0.75, 0.75, 0.72);
    cairo_pattern_add_color_stop_rgb(b, 1, 0.15, 0.15, 0.14);
    cairo_set_source(cr, b);
    cairo_arc(cr, x, y, 11, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(b);
    // The dark hole in the middle of the bushing, where the editor's lever comes out.
    cairo_set_source_rgb(cr, 0.06, 0.06, 0.06);
    cairo_arc(cr, x, y, 5, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    // These three heights are fixed panel positions. Moving the switch up or down in the layout
    // moves its plate but not its captions.
    label(cr, up, x, 73, 10.5, true, CREAM, 80);
    label(cr, down, x, 185, 10.5, true, CREAM, 80);
    label(cr, name, x, 211, 11.5, true, CREAM, 90);
}

// A dark recess behind each push button the editor draws.
void slot(cairo_t* cr, double cx, double top, double w, double h) {
    // cx is the middle of the slot, but top is its upper edge.
    roundedRect(cr, cx - w / 2, top, w, h, 6);
    colour(cr, BADGE);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void magicEye(cairo_t* cr) {
    // The bezel reaches 12 pixels beyond the eye's rectangle from the layout and the glass 3
    // pixels, so a dark rim remains around the area the editor draws the bars in.
    const double cx = (EYE_L + EYE_R) / 2;
    // Chrome bezel and the dark glass the green bars light up in.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, EYE_T - 16, 0, EYE_T + EYE_H + 16);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.92, 0.91, 0.87);
    cairo_pattern_add_color_stop_rgb(g, 0.5, 0.5, 0.5, 0.47);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.8, 0.79, 0.75);
    cairo_set_source(cr, g);
    roundedRect(cr, EYE_L - 12, EYE_T - 12, EYE_R - EYE_L + 24, EYE_H + 24, 12);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgb(cr, 0.03, 0.05, 0.04);
    roundedRect(cr, EYE_L - 3, EYE_T - 3, EYE_R - EYE_L + 6, EYE_H + 6, 5);
    cairo_fill(cr);
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, EYE_T + EYE_H / 2, 2, cx, EYE_T + EYE_H / 2, 60);
    cairo_pattern_add_color_stop_rgba(glow, 0, 0.2, 0.5, 0.3, 0.35);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.05, 0.12, 0.08, 0);
    cairo_set_source(cr, glow);
    // The rectangle confines the glow to the eye's own area; the gradient has faded to nothing 60
    // pixels from the centre.
    cairo_rectangle(cr, EYE_L, EYE_T, EYE_R - EYE_L, EYE_H);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    label(cr, "MAGIC EYE", cx, 177, 10.5, true, CREAM, 110);
    label(cr, "bars meet at wire saturation", cx, 194, 8.5, false, MUTED, 124, 0.3);
}

void nameplate(cairo_t* cr) {
    // Gives l = 58, r = 252 and cx = 155.
    const double l = CHEEK + 14, r = 252, cx = (l + r) / 2;
    // A brass plate with the name sunk into it.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 40, 0, 200);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.86, 0.74, 0.46);
    cairo_pattern_add_color_stop_rgb(g, 0.45, 0.66, 0.52, 0.27);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.48, 0.36, 0.17);
    // The shadow needs its own source, so the brass gradient made above is only set after the
    // shadow has been filled.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    roundedRect(cr, l + 2, 45, r - l - 4, 152, 10);
    cairo_fill(cr);
    cairo_set_source(cr, g);
    roundedRect(cr, l, 42, r - l - 4, 150, 10);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgba(cr, 0.25, 0.17, 0.06, 0.8);
    cairo_set_line_width(cr, 1.2);
    roundedRect(cr, l + 6, 48, r - l - 16, 138, 6);
    cairo_stroke(cr);
    // The plate is 4 pixels narrower than r - l and runs from 58 to 248, so its middle is 153, two
    // less than cx.
    const double pcx = cx - 2;
    // Fits the text to maxW the way label does, then draws it twice: a light copy shifted by 0.8
    // down and to the right, and the dark letters over it, which makes them look cut into the
    // brass. The spacing is a copy, so shrinking it affects this call alone.
    auto engraved = [&](const char* s, double y, double size, bool bold, double spacing, double maxW) {
        font(cr, "Serif", bold, size);
        double w = spacedWidth(cr, s, spacing);
        if (w > maxW) {
            font(cr, "Serif", bold, size * maxW / w);
            spacing *= maxW / w;
        }
        cairo_set_source_rgba(cr, 1, 0.95, 0.8, 0.45);
        spacedText(cr, s, pcx + 0.8, y + 0.8, spacing);
        cairo_set_source_rgb(cr, 0.17, 0.11, 0.04);
        spacedText(cr, s, pcx, y, spacing);
    };
    engraved("KORVEL", 96, 34, true, 3, 160);
    engraved("VANTRELL", 134, 30, true, 2, 164);
    cairo_set_source_rgba(cr, 0.25, 0.17, 0.06, 0.8);
    cairo_set_line_width(cr, 1);
    // From 82 to 224, which is centred on pcx.
    cairo_move_to(cr, l + 24, 148);
    cairo_line_to(cr, r - 28, 148);
    cairo_stroke(cr);
    engraved("DRUM TUBE ECHO", 170, 11, false, 1.6, 150);
}

}  // namespace

// Paints from back to front: first the plate and cheeks as raw pixels, then everything else
// through cairo, and last the copy into the JPEG's layout. Returns 1 if the file cannot be
// written.
int main(int argc, char** argv) {
    // The default path is relative to the working directory.
    const std::string out = argc > 1 ? argv[1] : "assets/korvelpanel.jpg";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    plate(s);
    cheek(s, 0, static_cast<int>(CHEEK), true);
    cheek(s, W - static_cast<int>(CHEEK), W, false);
    // Created after the raw pixel work, so no cairo drawing is pending while the pixels are
    // written.
    cairo_t* cr = cairo_create(s);

    // Gold pin line around the plate, and a shadow where the plate meets the cheeks.
    for (double x : {CHEEK, W - CHEEK}) {
        cairo_pattern_t* sh = cairo_pattern_create_linear(x - 8, 0, x + 8, 0);
        const bool left = x < W / 2;
        // Offset 0.5 is the seam itself. On the plate's side the shadow fades from 0.6 to nothing
        // over 8 pixels; on the cheek's side no further stop follows, so the 0.6 stays constant
        // there.
        cairo_pattern_add_color_stop_rgba(sh, left ? 0.5 : 0, 0, 0, 0, left ? 0.6 : 0);
        cairo_pattern_add_color_stop_rgba(sh, left ? 1 : 0.5, 0, 0, 0, left ? 0 : 0.6);
        cairo_set_source(cr, sh);
        cairo_rectangle(cr, x - 8, 0, 16, H);
        cairo_fill(cr);
        cairo_pattern_destroy(sh);
    }
    colour(cr, GOLD, 0.8);
    cairo_set_line_width(cr, 1.5);
    roundedRect(cr, CHEEK + 5, 3.5, W - 2 * CHEEK - 10, H - 7, 5);
    cairo_stroke(cr);
    // The slot angle comes from the position, so the corner screws are turned differently but come
    // out the same on every run.
    for (double x : {CHEEK + 12.0, W - CHEEK - 12.0})
        for (double y : {13.0, H - 13.0}) screw(cr, x, y, x * 0.37 + y);

    nameplate(cr);

    // The edges of the sections are plain panel coordinates. A control moved in gui/layout.h may
    // need its frame moved here as well.
    section(cr, 262, 398, "RECORD LEVEL");
    magicEye(cr);

    section(cr, 410, 1010, "ECHO AND TONE");
    // Both lists are matched to KNOB_SPOTS by index, so a knob added or moved there needs the same
    // change here. A missing last entry would be null, which knob accepts for the small print but
    // not for the name.
    const char* names[KNOB_COUNT] = {"INPUT", "LENGTH OF SWELL", "VOLUME", "BASS",   "TREBLE", "LEVEL",  "OUTPUT",
                                     "DRY",   "VARISPEED",       "WOBBLE", "HEAD 1", "HEAD 2", "HEAD 3", "HEAD 4"};
    const char* subs[KNOB_COUNT] = {
        "",           "",         "",          "",          "",          "20-2000 mV", "-24..+24 dB",
        "trimmer TD", "0.25-2 x", "worn drum", "20-770 ms", "20-770 ms", "20-770 ms",  "20-770 ms"};

    section(cr, 1036, 1134, "MODE");
    // The slot reaches from 20 pixels above the button's y to 18 below it.
    for (const Spot& m : MODE_BUTTONS) slot(cr, m.x, m.y - 20, 80, 38);

    section(cr, 1146, 1548, "HEADS");
    // Two slots for each head: the upper row is feedback, the lower one playback, as the captions
    // to the left say.
    for (double x : HEAD_COLUMN_X) {
        slot(cr, x, 82, 62, 36);
        slot(cr, x, 154, 62, 36);
    }
    // Halfway between the left edge of the frame and that of the first slot, which is 62 wide and
    // so begins 31 before its column.
    const double rowX = (1146 + HEAD_COLUMN_X[0] - 31) / 2;
    label(cr, "DELAY", rowX, 70, 9, false, MUTED, 70);
    label(cr, "FEEDBACK", rowX, 98, 10, true, CREAM, 74, 0.8);
    label(cr, "repeat", rowX, 112, 8.5, false, MUTED, 74, 0.4);
    label(cr, "PLAYBACK", rowX, 170, 10, true, CREAM, 74, 0.8);
    label(cr, "to output", rowX, 184, 8.5, false, MUTED, 74, 0.4);
    for (int h = 0; h < 4; ++h) {
        const char n[2] = {static_cast<char>('1' + h), 0};
        label(cr, n, HEAD_COLUMN_X[h], 212, 10, true, MUTED, 20);
    }

    section(cr, 1592, 2042, "HEAD POSITIONS");
    leverPlate(cr, LINK_SWITCH, "LINKED", "FREE", "HEAD LINK");

    section(cr, 2072, 2428, "DRUM AND TRIM");
    section(cr, 2436, 2666, "INTERFACE");
    // Drawn after the frames of their sections, so scales and caps lie on top of them.
    for (int k = 0; k < KNOB_COUNT; ++k) knob(cr, KNOB_SPOTS[k], names[k], subs[k]);

    section(cr, 2690, 2784, "MAINS");
    leverPlate(cr, MAINS_SWITCH, "60 Hz", "50 Hz", "DRUM SPEED");

    // The context goes first, then the flush makes sure all drawing has reached the memory read
    // below.
    cairo_destroy(cr);
    cairo_surface_flush(s);

    // Three bytes for each pixel with no gaps between rows, as the JPEG writer expects: 2850 by
    // 240 makes 2,052,000 bytes. The cast makes the product a size_t from the start.
    std::vector<unsigned char> rgbPixels(static_cast<size_t>(W) * H * 3);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < H; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < W; ++x) {
            unsigned char* p = &rgbPixels[(static_cast<size_t>(y) * W + x) * 3];
            // The pixel is a 32-bit number with red in bits 16 to 23, green below it and blue
            // lowest. The casts keep the low 8 bits, which drops the unused top byte, and shifting
            // makes this independent of byte order.
            p[0] = static_cast<unsigned char>(row[x] >> 16);
            p[1] = static_cast<unsigned char>(row[x] >> 8);
            p[2] = static_cast<unsigned char>(row[x]);
        }
    }
    // The pixel pointer is dead from here on; the writer works from the copy.
    cairo_surface_destroy(s);
    // Quality 90 out of 100; the call returns 0 when it fails.
    if (!stbi_write_jpg(out.c_str(), W, H, 3, rgbPixels.data(), 90)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
