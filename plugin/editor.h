// The plug-in's view of its editor, in the shape of the CLAP gui and timer-support
// extensions: the shell forwards the host's calls here (plugin/editor_ext.cpp) and never
// sees a window. gui/ implements it for X11. An instance's editor is made with the
// instance and owned by its record.
#pragma once

#include <cstdint>
#include <memory>

#include "plugin/clap/clap.h"

struct Plugin;

class Editor {
public:
    Editor() = default;
    // Closes everything the editor opened and gives the host's timer back.
    virtual ~Editor() = default;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // What the editor takes: window APIs and sizes, the same answers in every state.
    virtual bool isApiSupported(const char* api, bool isFloating) const = 0;
    virtual bool preferredApi(const char** api, bool* isFloating) const = 0;
    virtual bool canResize() const = 0;
    virtual bool resizeHints(clap_gui_resize_hints_t* hints) const = 0;
    virtual bool adjustSize(uint32_t* width, uint32_t* height) const = 0;

    // The host's editor lifecycle: create, then parent, size, show and hide, then destroy;
    // create may follow destroy again.
    virtual bool create(const char* api, bool isFloating) = 0;
    virtual void destroy() = 0;
    virtual bool setScale(double scale) = 0;
    virtual bool size(uint32_t* width, uint32_t* height) const = 0;
    virtual bool setSize(uint32_t width, uint32_t height) = 0;
    virtual bool setParent(const clap_window_t* window) = 0;
    virtual bool setTransient(const clap_window_t* window) = 0;
    virtual void suggestTitle(const char* title) = 0;
    virtual bool show() = 0;
    virtual bool hide() = 0;

    // One tick of the host timer the editor registered at create.
    virtual void onTimer(clap_id timerId) = 0;
};

// Makes the editor of a new instance; a factory without one makes instances without an editor.
using EditorMaker = std::unique_ptr<Editor> (*)(Plugin& pl);
