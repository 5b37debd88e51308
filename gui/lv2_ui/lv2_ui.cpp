// The editor as an LV2 X11 UI: the same panel, knobs and gestures as the CLAP editor, in a
// child of the host's window, driven by the host's idle calls. The UI keeps its own view of
// the parameters, an instance without an engine: the host's port events write into it, and
// what the editor does goes through the instance's editor view and event queue, which this
// UI drains at once into port writes framed by touch (ui:touch) where the host offers it.
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "gui/gui.h"
#include "gui/layout.h"
#include "gui/status_line.h"
#include "gui/window_size.h"
#include "gui/x_errors.h"
#include "instance/editor_view.h"
#include "instance/instance.h"
#include "lv2/ports.h"

namespace {

using korvelgui::Gui;
namespace xerrors = korvelgui::xerrors;

struct Lv2Ui : Instance {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Touch* touch = nullptr;
    const LV2UI_Resize* hostResize = nullptr;
    Display* display = nullptr;
    std::unique_ptr<Gui> gui;
    korvelgui::StatusLine status;
    float eye = 0, load = 0;

    ~Lv2Ui() {
        xerrors::Guard guard;
        gui.reset();
        if (display) xerrors::closeDisplay(display);
    }
};

// The editor queued a change: every queued event goes to the host now, on the UI thread.
void sendQueued(Instance& inst) {
    Lv2Ui& ui = static_cast<Lv2Ui&>(inst);
    ui.editorEvents.drain(ui.params, [&](const EditorEventQueue::Event& e) {
        if (e.kind == EditorEventQueue::Kind::value) {
            const float v = static_cast<float>(e.value);
            ui.write(ui.controller, static_cast<uint32_t>(e.param), sizeof v, 0, &v);
        } else if (ui.touch && ui.touch->touch) {
            ui.touch->touch(ui.touch->handle, static_cast<uint32_t>(e.param), e.kind == EditorEventQueue::Kind::begin);
        }
    });
}

// The host's sample rate from its options, 0 when it gives none.
double sampleRateOf(const LV2_Options_Option* options, const LV2_URID_Map* map) {
    if (!options || !map) return 0;
    const LV2_URID rate = map->map(map->handle, LV2_PARAMETERS__sampleRate);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    for (const LV2_Options_Option* o = options; o->key; ++o)
        if (o->key == rate && o->type == floatType && o->size == sizeof(float))
            return *static_cast<const float*>(o->value);
    return 0;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    Window parent = 0;
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    auto ui = std::unique_ptr<Lv2Ui>(new (std::nothrow) Lv2Ui);
    if (!ui || !write || !widget) return nullptr;
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        const char* uri = (*f)->URI;
        if (std::strcmp(uri, LV2_UI__parent) == 0) parent = reinterpret_cast<Window>((*f)->data);
        if (std::strcmp(uri, LV2_UI__touch) == 0) ui->touch = static_cast<const LV2UI_Touch*>((*f)->data);
        if (std::strcmp(uri, LV2_UI__resize) == 0) ui->hostResize = static_cast<const LV2UI_Resize*>((*f)->data);
        if (std::strcmp(uri, LV2_URID__map) == 0) map = static_cast<const LV2_URID_Map*>((*f)->data);
        if (std::strcmp(uri, LV2_OPTIONS__options) == 0) options = static_cast<const LV2_Options_Option*>((*f)->data);
    }
    if (!parent) return nullptr;
    ui->write = write;
    ui->controller = controller;
    ui->sampleRate = sampleRateOf(options, map);
    ui->editorQueued = sendQueued;
    try {
        xerrors::Guard guard;
        Display* d = xerrors::openDisplay();
        if (!d) return nullptr;
        ui->display = d;
        ui->gui = std::make_unique<Gui>();
        Gui& gui = *ui->gui;
        Lv2Ui* self = ui.get();
        gui.getParam = [self](int i) { return self->params[static_cast<size_t>(i)].load(); };
        gui.setParam = [self](int i, double v) { setParam(*self, i, v); };
        gui.gesture = [self](int i, bool begin) { gesture(*self, i, begin); };
        gui.statusText = [self] { return self->status.line; };
        const int w = static_cast<int>(
            korvelgui::openingWidth(DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))));
        const int h = static_cast<int>(std::lround(korvelgui::WINDOW_RATIO_H * w / korvelgui::PANEL_W));
        gui.winW = w;
        gui.winH = h;
        if (!gui.makeWindow(d, parent, w, h)) return nullptr;
        gui.decodePanel();
        gui.setMapped(true);
        gui.repaint();
        if (ui->hostResize && ui->hostResize->ui_resize) ui->hostResize->ui_resize(ui->hostResize->handle, w, h);
        *widget = reinterpret_cast<LV2UI_Widget>(gui.win);
    } catch (...) {
        return nullptr;
    }
    return ui.release();
}

void cleanup(LV2UI_Handle h) {
    Lv2Ui* ui = static_cast<Lv2Ui*>(h);
    endEditorGesture(*ui);
    delete ui;
}

void portEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (format != 0 || size != sizeof(float) || !buffer) return;
    Lv2Ui& ui = *static_cast<Lv2Ui*>(h);
    const float v = *static_cast<const float*>(buffer);
    if (!std::isfinite(v)) return;
    // The host's value: shown, not sent back.
    if (port < PARAM_COUNT && v != static_cast<float>(ui.params[port].load()))
        ui.params[port].store(clampParam(port, v));
    else if (port == LV2_EYE)
        ui.eye = v;
    else if (port == LV2_CPU_LOAD)
        ui.load = v;
}

int idle(LV2UI_Handle h) {
    Lv2Ui& ui = *static_cast<Lv2Ui*>(h);
    xerrors::Guard guard;
    try {
        korvelgui::refreshStatus(ui.status, {ui.load, ui.sampleRate, false, 0});
        ui.gui->eyeShown = ui.eye;
        ui.gui->pump();
    } catch (...) {
        // A dropped tick; the next one tries again.
    }
    return 0;
}

// The host resized the window it embeds the editor in.
int resize(LV2UI_Feature_Handle h, int w, int hgt) {
    Lv2Ui& ui = *static_cast<Lv2Ui*>(h);
    if (w <= 0 || hgt <= 0 || w > 32767 || hgt > 32767) return 1;
    xerrors::Guard guard;
    ui.gui->winW = w;
    ui.gui->winH = hgt;
    ui.gui->resize(w, hgt);
    ui.gui->repaint();
    return 0;
}

const LV2UI_Idle_Interface IDLE = {idle};
const LV2UI_Resize RESIZE = {nullptr, resize};

const void* extensionData(const char* uri) {
    if (!uri) return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &IDLE;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &RESIZE;
    return nullptr;
}

const LV2UI_Descriptor DESCRIPTOR = {KORVEL_LV2_UI_URI, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &DESCRIPTOR : nullptr;
}
