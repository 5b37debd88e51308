// Drawing the editor: the scaled panel picture, the state of every control on it, and the
// text strip below.
#include <cmath>
#include <numbers>
#include <string>

#include "gui/gui.h"
#include "gui/hit_test.h"
#include "gui/layout.h"
#include "gui/rounded_rect.h"
#include "instance/ctext.h"
#include "instance/params.h"
#include "instance/version.h"

namespace korvelgui {

namespace {

// Channels run from 0 to 1, the range cairo takes; the constants below are written as 0..255 and
// converted by rgb255.
struct Rgb {
    double r, g, b;
};
// The 255.0 keeps the division in floating point; in integers each channel below 255 would become
// 0. Here 232 gives about 0.91.
constexpr Rgb rgb255(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

constexpr Rgb BACKGROUND = rgb255(10, 10, 10);
constexpr Rgb FACE_UP = rgb255(232, 223, 196);
constexpr Rgb FACE_DOWN = rgb255(184, 173, 142);
constexpr Rgb SHADE_UP = rgb255(180, 170, 140);
constexpr Rgb SHADE_DOWN = rgb255(140, 130, 104);
constexpr Rgb INK = rgb255(38, 40, 38);
constexpr Rgb LAMP = rgb255(255, 176, 48);
constexpr Rgb HIGHLIGHT = rgb255(208, 154, 16);
constexpr Rgb HEAD_TIME = rgb255(170, 168, 152);
constexpr Rgb LEVER = rgb255(216, 216, 204);
constexpr Rgb LEVER_TIP = rgb255(242, 242, 234);
constexpr Rgb POINTER = rgb255(42, 38, 34);
constexpr Rgb STRIP = rgb255(25, 27, 31);
constexpr Rgb VERSION_INK = rgb255(108, 112, 121);
constexpr Rgb STATUS_INK = rgb255(141, 145, 154);
constexpr Rgb READOUT_INK = rgb255(232, 196, 120);
constexpr Rgb LINE1_INK = rgb255(220, 222, 226);
constexpr Rgb LINE2_INK = rgb255(154, 158, 166);

void colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Sets the font on the context, where it stays until the next call. text() measures with whatever
// font is current, so call this first.
void font(cairo_t* cr, bool bold, double size) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

enum class Align { LEFT, CENTRE, RIGHT };

// Places the inked part of the string, not its origin, against x; y is the baseline. Subtracting
// x_bearing removes the gap before the first glyph. With a width of 20 and a bearing of 1, CENTRE
// at x = 100 starts at 100 - 10 - 1 = 89, so the ink spans 90 to 110.
void text(cairo_t* cr, const char* s, double x, double y, Align a) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    const double dx = a == Align::LEFT ? 0 : a == Align::CENTRE ? e.width / 2 : e.width;
    cairo_move_to(cr, x - dx - e.x_bearing, y);
    cairo_show_text(cr, s);
}

// Needs its own new path: text() leaves a current point behind, and cairo_arc would join it to the
// circle with a line.
void lamp(cairo_t* cr, double x, double y) {
    cairo_new_path(cr);
    cairo_arc(cr, x, y, 3, 0, 2 * std::numbers::pi);
    colour(cr, LAMP);
    cairo_fill(cr);
}

// One push button: face, bottom shade, label and, when pressed, its lamp. Pressed buttons
// sit `dy` = 3 units lower.
struct ButtonShape {
    // Panel units of the button at rest; button() adds the pressed offset to each y, so callers
    // never do. labelY is a baseline and lampX, lampY a centre.
    double faceL, faceT, faceW, faceH;
    double shadeL, shadeT, shadeW;
    double labelX, labelY, labelSize;
    double lampX, lampY;
};

// Paints from back to front, face, shade, label, lamp, with one dy for all parts so that they move
// together. The save and restore keep colour and font from leaking into the caller.
void button(cairo_t* cr, const ButtonShape& b, const char* label, bool pressed) {
    const double dy = pressed ? 3 : 0;
    cairo_save(cr);
    roundedRect(cr, b.faceL, b.faceT + dy, b.faceW, b.faceH, 4);
    colour(cr, pressed ? FACE_DOWN : FACE_UP);
    cairo_fill(cr);
    cairo_rectangle(cr, b.shadeL, b.shadeT + dy, b.shadeW, 3);
    colour(cr, pressed ? SHADE_DOWN : SHADE_UP);
    cairo_fill(cr);
    colour(cr, INK);
    font(cr, true, b.labelSize);
    text(cr, label, b.labelX, b.labelY + dy, Align::CENTRE);
    if (pressed) lamp(cr, b.lampX, b.lampY + dy);
    cairo_restore(cr);
}

// Takes the centre and size of a control and strokes an outline 4 units outside it on each side: a
// 74 by 34 button gets a box of 82 by 42.
void hoverBox(cairo_t* cr, double cx, double cy, double w, double h) {
    roundedRect(cr, cx - w / 2 - 4, cy - h / 2 - 4, w + 8, h + 8, 6);
    colour(cr, HIGHLIGHT);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
}

}  // namespace

// Paints back to front. The scale comes from the width alone. The panel is drawn before
// cairo_scale because its cached copy is already in window pixels, and the strip after the restore
// because it sets a scale of its own.
void Gui::drawTo(cairo_t* cr) {
    const double s = winW / PANEL_W;
    colour(cr, BACKGROUND);
    cairo_paint(cr);
    // A zero-width window has no scale to draw at.
    if (!(s > 0)) return;
    drawPanel(cr, s);
    cairo_save(cr);
    cairo_scale(cr, s, s);
    drawEye(cr);
    drawButtons(cr);
    drawSwitches(cr);
    drawKnobs(cr);
    cairo_restore(cr);
    drawStrip(cr);
}

// Resampling the picture is costly, so a copy at window size is kept and remade only when the
// scale changes. Without a decoded panel the background simply shows through. Expects an unscaled
// context; a scaled one would enlarge the copy twice.
void Gui::drawPanel(cairo_t* cr, double s) {
    if (!panel) return;
    if (!panelCache || panelCacheScale != s) {
        if (panelCache) cairo_surface_destroy(panelCache);
        // Rounded up so that a fractional last row or column still has pixels: a scaled height of
        // 228.4 gets 229.
        panelCache = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(PANEL_W * s)),
                                                static_cast<int>(std::ceil(PANEL_H * s)));
        panelCacheScale = s;
        cairo_t* c = cairo_create(panelCache);
        cairo_scale(c, s, s);
        // The scale must be set before the source, as cairo fixes the source's position and size
        // by the matrix in force at this call. One picture pixel is one panel unit.
        cairo_set_source_surface(c, panel, 0, 0);
        cairo_rectangle(c, 0, 0, PANEL_W, PANEL_H);
        cairo_fill(c);
        cairo_destroy(c);
    }
    cairo_set_source_surface(cr, panelCache, 0, 0);
    cairo_rectangle(cr, 0, 0, PANEL_W * s, PANEL_H * s);
    cairo_fill(cr);
}

// Draws two bars that grow inwards from the left and right edges of the eye. A level of 0.25 gives
// 0.12 + 0.38 * 0.5 = 0.31 of the width to each. The fmin stops at 0.5 each, so the bars touch but
// never overlap. A negative or NaN level fails the comparison and draws the resting eye.
void Gui::drawEye(cairo_t* cr) {
    // The shadow angle closes with the square root of the level: 0.12 open at rest, 0.5
    // (the two bars meeting in the middle) at wire saturation.
    const double open = eyeShown > 0 ? 0.12 + 0.38 * std::fmin(std::sqrt(eyeShown), 1.0) : 0.12;
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 113, 0, 143);
    cairo_pattern_add_color_stop_rgba(g, 0, 0.25, 0.85, 0.45, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 0.5, 0.45, 1.0, 0.6, 0.95);
    cairo_pattern_add_color_stop_rgba(g, 1, 0.25, 0.85, 0.45, 0.55);
    cairo_set_source(cr, g);
    const double barW = (EYE_R - EYE_L) * open;
    cairo_rectangle(cr, EYE_L, EYE_T, barW, EYE_H);
    cairo_rectangle(cr, EYE_R - barW, EYE_T, barW, EYE_H);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Above 1.05 a brighter patch is laid over the bars. Its opacity grows with the excess, 0.3 at
    // a level of 1.5, and stays at 0.6 from 2 upwards.
    if (eyeShown > 1.05) {
        cairo_set_source_rgba(cr, 128 / 255.0, 1.0, 176 / 255.0, std::fmin(0.6 * (eyeShown - 1), 0.6));
        cairo_rectangle(cr, 324, EYE_T, 12, EYE_H);
        cairo_fill(cr);
    }
}

// The mode buttons act as one group with a single one pressed, while each feedback and playback
// button follows its own parameter. The hover outline comes last so that no button face covers it.
void Gui::drawButtons(cairo_t* cr) {
    const int pressedMode = roundedMode(param(P_MODE));
    for (int i = 0; i < 3; ++i) {
        const double cx = MODE_BUTTONS[i].x, cy = MODE_BUTTONS[i].y;
        // Values follow ButtonShape's field order: face, shade, label, lamp. The face ends at cy -
        // 17 + 31 = cy + 14 and the 3-unit shade starts at cy + 11, so their bottom edges agree.
        // The two rows below keep the same rule, for example 85 + 27 = 109 + 3.
        const ButtonShape b{cx - 37, cy - 17, 74, 31, cx - 34, cy + 11, 68, cx, cy + 5, 12.5, cx + 29, cy - 9};
        button(cr, b, MODE_LABELS[i], i == pressedMode);
    }

    colour(cr, HEAD_TIME);
    font(cr, false, 10);
    for (int h = 0; h < 4; ++h) {
        char t[16];
        ctext::format(t, sizeof t, "%.0f ms", headTimeMs(h));
        text(cr, t, HEAD_COLUMN_X[h], 66, Align::CENTRE);
    }

    // k counts from 1 because it is also the printed label; columns and parameters are indexed
    // with k - 1.
    for (int k = 1; k <= 4; ++k) {
        const double x = HEAD_COLUMN_X[k - 1];
        char label[12];
        ctext::format(label, sizeof label, "%d", k);
        const ButtonShape feedback{x - 28, 85, 56, 27, x - 25, 109, 50, x, 105, 14, x + 20, 93};
        button(cr, feedback, label, param(P_FEEDBACK1 + k - 1) > 0.5);
        const ButtonShape playback{x - 28, 157, 56, 27, x - 25, 181, 50, x, 177, 14, x + 20, 165};
        button(cr, playback, label, param(P_PLAY1 + k - 1) > 0.5);
    }

    // hover holds a single id, so at most one box is drawn. The row centres 100 and 172 must match
    // those in hitTest, or the box would sit away from the area that reacts.
    if (hover >= HIT_MODE && hover < HIT_MODE + 3) {
        hoverBox(cr, MODE_BUTTONS[hover - HIT_MODE].x, MODE_BUTTONS[hover - HIT_MODE].y, 74, 34);
    } else if (hover >= HIT_FEEDBACK && hover < HIT_FEEDBACK + 4) {
        hoverBox(cr, HEAD_COLUMN_X[hover - HIT_FEEDBACK], 100, 56, 30);
    } else if (hover >= HIT_PLAYBACK && hover < HIT_PLAYBACK + 4) {
        hoverBox(cr, HEAD_COLUMN_X[hover - HIT_PLAYBACK], 172, 56, 30);
    }
}

void Gui::drawSwitches(cairo_t* cr) {
    // Ties a lever's pivot to the parameter that sets its direction and the hit id that lights its
    // ring.
    struct Lever {
        Spot at;
        int param;
        int hoverId;
    };
    const Lever levers[2] = {{MAINS_SWITCH, P_MAINS, HIT_MAINS}, {LINK_SWITCH, P_LINK, HIT_LINK}};
    for (const Lever& l : levers) {
        // y grows downwards, so -1 puts the tip 30 units above the pivot.
        const double d = param(l.param) > 0.5 ? -1 : 1;  // on = lever up
        const double x = l.at.x, y = l.at.y;
        colour(cr, LEVER);
        cairo_set_line_width(cr, 9);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x, y + 30 * d);
        cairo_stroke(cr);
        colour(cr, LEVER_TIP);
        cairo_new_path(cr);
        cairo_arc(cr, x, y + 30 * d, 7, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        if (hover == l.hoverId) {
            cairo_new_path(cr);
            cairo_arc(cr, x, y, 38, 0, 2 * std::numbers::pi);
            colour(cr, HIGHLIGHT);
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        }
    }
}

// KNOB_SPOTS, KNOB_PARAMS and the ids from HIT_KNOB share the index k, so their orders must agree.
void Gui::drawKnobs(cairo_t* cr) {
    for (int k = 0; k < KNOB_COUNT; ++k) {
        const KnobSpot& kn = KNOB_SPOTS[k];
        const int p = KNOB_PARAMS[k];
        cairo_save(cr);
        // Translate before rotate, so the pointer turns about the knob's centre. It is drawn
        // straight up and the rotation does the rest: position 0.75 turns it 75 degrees clockwise.
        cairo_translate(cr, kn.x, kn.y);
        // Clockwise on screen (y points down): position 0 at -150 degrees, 0.5 straight up.
        cairo_rotate(cr, (KNOB_TRAVEL_DEG * knobPosition(static_cast<uint32_t>(p), param(p)) - KNOB_TRAVEL_DEG / 2) *
                             std::numbers::pi / 180);
        colour(cr, POINTER);
        cairo_set_line_width(cr, 4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, 0, -0.15 * kn.r);
        cairo_line_to(cr, 0, -0.68 * kn.r);
        cairo_stroke(cr);
        cairo_restore(cr);
        // A dragged knob keeps its ring even when the pointer has left the window and hover is
        // cleared. Drawn after the restore, in plain panel units.
        if (dragKnob == k || hover == HIT_KNOB + k) {
            cairo_new_path(cr);
            cairo_arc(cr, kn.x, kn.y, 1.15 * kn.r, 0, 2 * std::numbers::pi);
            colour(cr, HIGHLIGHT);
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
        }
    }
}

// Uses two scales: s finds the panel's bottom edge in pixels, t maps the strip's own units to the
// full window width. Expects the context unscaled.
void Gui::drawStrip(cairo_t* cr) {
    const double s = winW / PANEL_W;
    const double t = winW / STRIP_W;
    cairo_save(cr);
    cairo_translate(cr, 0, PANEL_H * s);
    cairo_scale(cr, t, t);
    colour(cr, STRIP);
    cairo_rectangle(cr, 0, 0, STRIP_W, STRIP_H);
    cairo_fill(cr);
    colour(cr, VERSION_INK);
    font(cr, false, 12);
    text(cr, (std::string("PLUGIN VERSION ") + PLUGIN_VERSION).c_str(), 16, 20, Align::LEFT);
    const std::string status = statusShown();
    // The readout colour marks a knob's value, as opposed to the instance's own status line. The
    // font is still the one set for the version text.
    colour(cr, readoutKnob() >= 0 ? READOUT_INK : STATUS_INK);
    // Right aligned, so a longer status grows leftwards and its end stays 16 units from the edge.
    text(cr, status.c_str(), STRIP_W - 16, 20, Align::RIGHT);
    const std::string first = setupLine();
    colour(cr, LINE1_INK);
    font(cr, true, 13.5);
    text(cr, first.c_str(), 16, 50, Align::LEFT);
    const std::string second = levelLine();
    colour(cr, LINE2_INK);
    font(cr, false, 12.5);
    text(cr, second.c_str(), 16, 76, Align::LEFT);
    cairo_restore(cr);
}

}  // namespace korvelgui
