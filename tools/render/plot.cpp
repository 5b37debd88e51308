/*
 * Collects samples into a fixed number of columns while rendering and later draws them as three
 * stacked boxes. addInput() and addOutput() go through column(), which folds the columns together
 * when a frame lies past the last one, so memory stays constant for a render of unknown length.
 * writePlot() reads the finished columns, lets cairo encode the PNG, and passes the bytes to an
 * OutFile that the caller has opened and must commit.
 */
#include "tools/render/plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/render/out_file.h"

namespace render {

namespace {

constexpr int WIDTH = 1000, HEIGHT = 560;
constexpr double LEFT = 62, RIGHT = 16, TOP = 34, GAP = 26, BOTTOM = 36;
constexpr double DB_FLOOR = -72;

struct Box {
    double x, y, w, h;
};

// Here y is the baseline, and right = true makes x the end of the text. The colour is whatever the
// caller set last.
void text(cairo_t* cr, double x, double y, const char* s, double size, bool right = false) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    cairo_move_to(cr, right ? x - e.x_advance : x, y);
    cairo_show_text(cr, s);
}

void frame(cairo_t* cr, const Box& b, const char* label) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    // Keeps the rectangle as the current path, so the stroke below outlines it. The white fill
    // covers what lies beneath, so a frame must be drawn before its grid and curves.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    text(cr, b.x + 6, b.y + 14, label, 12);
}

// Vertical lines at whole seconds (or halves and tenths for short renders).
void timeGrid(cairo_t* cr, const Box& b, double seconds, bool labels) {
    // Keeps the number of lines moderate: 10 seconds get a line each second, 30 seconds one every
    // 5.
    const double step = seconds > 200 ? 60 : seconds > 20 ? 5 : seconds > 4 ? 1 : seconds > 1 ? 0.5 : 0.1;
    cairo_set_line_width(cr, 1);
    // The small allowance keeps the last line when repeated adding of 0.1 lands just above the
    // end.
    for (double t = 0; t <= seconds + 1e-9; t += step) {
        // A line one pixel wide is sharp when its centre lies on a half pixel.
        const double x = std::round(b.x + b.w * t / seconds) + 0.5;
        cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
        cairo_move_to(cr, x, b.y);
        cairo_line_to(cr, x, b.y + b.h);
        cairo_stroke(cr);
        if (labels) {
            char s[32];
            std::snprintf(s, sizeof s, step < 1 ? "%.1f s" : "%.0f s", t);
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
            text(cr, x - 10, b.y + b.h + 15, s, 10);
        }
    }
}

// The first n columns across the box.
void waveform(cairo_t* cr, const Box& b, const std::vector<float>& lo, const std::vector<float>& hi,
              const std::vector<int64_t>& counts, size_t n, double r, double g, double bl) {
    float scale = 0;
    for (size_t i = 0; i < n; ++i) scale = std::max({scale, std::fabs(lo[i]), std::fabs(hi[i])});
    // Both directions share one scale, so zero stays in the middle. A peak of 0.5 still draws
    // against 1.0, while a peak of 2.0 makes the box span -2.0 to +2.0.
    const double full = std::max(1.0f, scale);  // louder than full scale: shrink to fit
    const double mid = b.y + b.h / 2, half = b.h / 2 - 4;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_move_to(cr, b.x, std::round(mid) + 0.5);
    cairo_line_to(cr, b.x + b.w, std::round(mid) + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, r, g, bl);
    const double colW = b.w / n;
    for (size_t i = 0; i < n; ++i) {
        // counts grows in addOutput() alone, so the input box too leaves out columns that got no
        // output.
        if (counts[i] == 0) continue;
        const double y0 = mid - hi[i] / full * half, y1 = mid - lo[i] / full * half;
        // At least one pixel each way: 1000 columns on 922 pixels are 0.922 wide, and a silent
        // column would otherwise have no height.
        cairo_rectangle(cr, b.x + i * colW, y0, std::max(colW, 1.0), std::max(y1 - y0, 1.0));
    }
    cairo_fill(cr);
    char s[32];
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    std::snprintf(s, sizeof s, "%+.1f", full);
    text(cr, b.x - 6, b.y + 10, s, 10, true);
    text(cr, b.x - 6, mid + 4, "0", 10, true);
    std::snprintf(s, sizeof s, "%+.1f", -full);
    text(cr, b.x - 6, b.y + b.h, s, 10, true);
}

void envelope(cairo_t* cr, const Box& b, const PlotData& d) {
    cairo_set_line_width(cr, 1);
    for (double db = 0; db >= DB_FLOOR; db -= 12) {
        // db / DB_FLOOR runs from 0 at the top of the box to 1 at its bottom, so -36 dB lies
        // halfway down.
        const double y = std::round(b.y + b.h * (db / DB_FLOOR)) + 0.5;
        cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
        cairo_move_to(cr, b.x, y);
        cairo_line_to(cr, b.x + b.w, y);
        cairo_stroke(cr);
        char s[16];
        std::snprintf(s, sizeof s, "%.0f dB", db);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        text(cr, b.x - 6, y + 4, s, 10, true);
    }
    const size_t n = d.used();
    const double colW = b.w / n;
    cairo_set_source_rgb(cr, 0.80, 0.30, 0.10);
    cairo_set_line_width(cr, 1.5);
    bool started = false;
    for (size_t i = 0; i < n; ++i) {
        if (d.counts[i] == 0) continue;
        const double rms = std::sqrt(d.outSquares[i] / d.counts[i]);
        // Silence has no logarithm and goes to the floor; levels above full scale stay on the top
        // edge. An RMS of 0.5 is about -6 dB, a twelfth of the way down.
        const double db = std::clamp(rms > 0 ? 20 * std::log10(rms) : DB_FLOOR, DB_FLOOR, 0.0);
        const double x = b.x + (i + 0.5) * colW, y = b.y + b.h * (db / DB_FLOOR);
        if (started)
            cairo_line_to(cr, x, y);
        else
            cairo_move_to(cr, x, y);
        started = true;
    }
    cairo_stroke(cr);
}

// cairo wants a plain function, so the OutFile travels as the closure. Its own message is dropped
// here, and writePlot() builds one from the cairo status.
cairo_status_t toFile(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<OutFile*>(closure)->write(data, length).empty() ? CAIRO_STATUS_SUCCESS
                                                                       : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

// The share is rounded up, so the expected frames fit without folding: 480000 frames in 1000
// columns give 480 each. An expected length of 0 gives 1, which keeps the divisions by it valid.
// The extremes start at 0, so a column's bar always reaches the zero line.
PlotData::PlotData(int64_t expectedFrames, double sampleRate, int columns)
    : framesPerColumn(std::max<int64_t>((expectedFrames + columns - 1) / columns, 1)),
      rate(sampleRate),
      inMin(columns, 0.0f),
      inMax(columns, 0.0f),
      outMin(columns, 0.0f),
      outMax(columns, 0.0f),
      outSquares(columns, 0.0),
      counts(columns, 0) {}

// The index holds for the columns as they are after folding, so take it before touching them. With
// 1000 columns of 480 frames, frame 480000 would be column 1000; one fold makes the share 960 and
// the index 500.
size_t PlotData::column(int64_t frame) {
    total = std::max(total, frame + 1);
    while (frame / framesPerColumn >= static_cast<int64_t>(counts.size())) foldPairs();
    return static_cast<size_t>(frame / framesPerColumn);
}

void PlotData::foldPairs() {
    const size_t n = counts.size();
    for (size_t i = 0; i < n / 2; ++i) {
        // Working upwards in place is sound because column i is written after its old content was
        // read, and the sources of later columns lie further on. The number of columns must be
        // even, or the last one would be cleared without being merged.
        inMin[i] = std::min(inMin[2 * i], inMin[2 * i + 1]);
        inMax[i] = std::max(inMax[2 * i], inMax[2 * i + 1]);
        outMin[i] = std::min(outMin[2 * i], outMin[2 * i + 1]);
        outMax[i] = std::max(outMax[2 * i], outMax[2 * i + 1]);
        // Sums and counts are kept instead of averages, so adding them gives the exact mean square
        // of the merged column.
        outSquares[i] = outSquares[2 * i] + outSquares[2 * i + 1];
        counts[i] = counts[2 * i] + counts[2 * i + 1];
    }
    for (size_t i = n / 2; i < n; ++i) {
        inMin[i] = inMax[i] = outMin[i] = outMax[i] = 0.0f;
        outSquares[i] = 0.0;
        counts[i] = 0;
    }
    framesPerColumn *= 2;
}

size_t PlotData::used() const {
    const auto n = static_cast<size_t>((total + framesPerColumn - 1) / framesPerColumn);
    // At least 1 even before the first frame, because the drawing code divides by this and by
    // span().
    return std::clamp<size_t>(n, 1, counts.size());
}

void PlotData::addInput(int64_t frame, float v) {
    const size_t c = column(frame);
    inMin[c] = std::min(inMin[c], v);
    inMax[c] = std::max(inMax[c], v);
}

void PlotData::addOutput(int64_t frame, float v) {
    const size_t c = column(frame);
    outMin[c] = std::min(outMin[c], v);
    outMax[c] = std::max(outMax[c], v);
    outSquares[c] += static_cast<double>(v) * v;
    ++counts[c];
}

std::string writePlot(const PlotData& d, const std::string& title, OutFile& file) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, WIDTH, HEIGHT);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.94, 0.93, 0.90);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, LEFT, 22, title.c_str(), 14);

    const double seconds = d.span() / d.rate;
    const double w = WIDTH - LEFT - RIGHT;
    // (560 - 34 - 36 - 52) / 3 gives boxes 146 pixels high, with tops at 34, 206 and 378.
    const double h = (HEIGHT - TOP - BOTTOM - 2 * GAP) / 3;
    const Box boxes[3] = {{LEFT, TOP, w, h}, {LEFT, TOP + h + GAP, w, h}, {LEFT, TOP + 2 * (h + GAP), w, h}};
    const char* labels[3] = {"Input (channels averaged)", "Output", "Output envelope (RMS, dB)"};
    for (int k = 0; k < 3; ++k) {
        frame(cr, boxes[k], labels[k]);
        timeGrid(cr, boxes[k], seconds, k == 2);
    }
    waveform(cr, boxes[0], d.inMin, d.inMax, d.counts, d.used(), 0.15, 0.35, 0.65);
    waveform(cr, boxes[1], d.outMin, d.outMax, d.counts, d.used(), 0.10, 0.45, 0.30);
    envelope(cr, boxes[2], d);
    // Where the input ends and the echo's tail begins.
    if (d.inputFrames > 0 && d.inputFrames < d.total) {
        // Measured against span(), not total, because the columns fill the width in whole shares;
        // the line then falls on the matching column.
        const double x = std::round(LEFT + w * d.inputFrames / d.span()) + 0.5;
        cairo_set_source_rgba(cr, 0.6, 0.1, 0.1, 0.5);
        const double dash[] = {4, 3};
        cairo_set_dash(cr, dash, 2, 0);
        for (const Box& b : boxes) {
            cairo_move_to(cr, x, b.y);
            cairo_line_to(cr, x, b.y + b.h);
        }
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        text(cr, x + 4, TOP + 2 * (h + GAP) + h - 6, "tail", 10);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // A surface that could not be created ignores the drawing above and reports its error here, so
    // this one status covers that case and failed writes.
    const cairo_status_t st = cairo_surface_write_to_png_stream(surface, toFile, &file);
    cairo_surface_destroy(surface);
    if (st != CAIRO_STATUS_SUCCESS) return "cannot write " + file.path() + ": " + cairo_status_to_string(st);
    return {};
}

}  // namespace render
