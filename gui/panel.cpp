// Decoding the panel picture into a cairo image surface.
#include "gui/panel.h"

#include <cstdint>

#include "gui/gui.h"

// The decoder stays private to this file: the host may carry its own copy of stb_image.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace korvelgui {

void Gui::decodePanel() {
    int w = 0, h = 0, n = 0;
    unsigned char* rgb = stbi_load_from_memory(KORVELPANEL_JPG, static_cast<int>(KORVELPANEL_JPG_SIZE), &w, &h, &n, 3);
    // Without a picture the editor still draws its controls on the background.
    if (!rgb) return;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        stbi_image_free(rgb);
        return;
    }
    cairo_surface_flush(img);
    unsigned char* dst = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = rgb + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
        // The native pixel word 0xFFRRGGBB, which is B, G, R, 255 in memory on x86-64.
        auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | uint32_t{src[3 * x]} << 16 | uint32_t{src[3 * x + 1]} << 8 | src[3 * x + 2];
    }
    cairo_surface_mark_dirty(img);
    stbi_image_free(rgb);
    panel = img;
}

}  // namespace korvelgui
