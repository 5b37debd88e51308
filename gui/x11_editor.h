// The X11 editor: the plug-in's Editor (plugin/editor.h) as an XEmbed child window of the
// host's, drawn with cairo and driven by the host's timer, with no event loop of its own.
#pragma once

#include <memory>
#include <mutex>

#include <X11/Xlib.h>

#include "gui/gui.h"
#include "gui/layout.h"
#include "gui/status_line.h"
#include "gui/window_size.h"
#include "plugin/editor.h"
#include "plugin/plugin.h"

namespace korvelgui {

class X11Editor final : public Editor {
public:
    explicit X11Editor(Plugin& pl) : pl(pl) {}
    ~X11Editor() override;

    bool isApiSupported(const char* api, bool isFloating) const override;
    bool preferredApi(const char** api, bool* isFloating) const override;
    bool canResize() const override;
    bool resizeHints(clap_gui_resize_hints_t* hints) const override;
    bool adjustSize(uint32_t* width, uint32_t* height) const override;
    bool create(const char* api, bool isFloating) override;
    void destroy() override;
    bool setScale(double scale) override;
    bool size(uint32_t* width, uint32_t* height) const override;
    bool setSize(uint32_t width, uint32_t height) override;
    bool setParent(const clap_window_t* window) override;
    bool setTransient(const clap_window_t* window) override;
    void suggestTitle(const char* title) override;
    bool show() override;
    bool hide() override;
    void onTimer(clap_id timerId) override;

    Plugin& pl;
    // Held by every host call and timer tick. The editor's parameter changes take the
    // instance's event lock inside it, never the other way round.
    std::recursive_mutex mutex;
    // The window and its drawing, from create to destroy.
    std::unique_ptr<Gui> gui;
    // The instance's own X connection: opened by the first create, closed with the instance.
    Display* display = nullptr;
    // The host timer that drives the editor from create to destroy.
    clap_id timerId = UINT32_MAX;
    // The size the host last set, in pixels; create derives the height from the width. Until
    // the host sets one, create picks a width that fits the screen.
    double width = WINDOW_DEFAULT_W, height = 0.0;
    bool sizedByHost = false;
    // The text strip's status line; it outlives the window, so a new one shows it at once.
    StatusLine status;

private:
    void unregisterTimer();
};

std::unique_ptr<Editor> makeX11Editor(Plugin& pl);

// The module's plug-in factory: every instance gets the X11 editor.
extern const clap_plugin_factory_t FACTORY_WITH_EDITOR;

}  // namespace korvelgui
