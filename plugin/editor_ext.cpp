/*
 * Forwards the host's gui and timer calls to the editor held by the instance's record. Each
 * callback recovers the Plugin through self(), takes its editor pointer and passes the arguments
 * on unchanged, so sizes, window handles and the order of lifecycle calls are for the Editor
 * implementation to judge. The two tables at the end expose these callbacks, and pl_ext hands them
 * to the host.
 */
#include "plugin/editor_ext.h"

#include "plugin/editor.h"

namespace {

// Null only when a host calls through a table this instance never offered.
Editor* editorOf(const clap_plugin_t* plugin) { return self(plugin).editor.get(); }

// With no editor the && stops before the call and the host gets false, the same answer as a
// refusal by the editor. The other bool callbacks follow this pattern.
bool g_supported(const clap_plugin_t* plugin, const char* api, bool isFloating) {
    const Editor* e = editorOf(plugin);
    return e && e->isApiSupported(api, isFloating);
}

bool g_preferred(const clap_plugin_t* plugin, const char** api, bool* isFloating) {
    const Editor* e = editorOf(plugin);
    return e && e->preferredApi(api, isFloating);
}

bool g_create(const clap_plugin_t* plugin, const char* api, bool isFloating) {
    Editor* e = editorOf(plugin);
    return e && e->create(api, isFloating);
}

// Has no result to report, so a missing editor makes the call do nothing. The editor object itself
// stays in the record, which lets a later create reuse it.
void g_destroy(const clap_plugin_t* plugin) {
    if (Editor* e = editorOf(plugin)) e->destroy();
}

bool g_set_scale(const clap_plugin_t* plugin, double scale) {
    Editor* e = editorOf(plugin);
    return e && e->setScale(scale);
}

bool g_get_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    const Editor* e = editorOf(plugin);
    return e && e->size(width, height);
}

bool g_can_resize(const clap_plugin_t* plugin) {
    const Editor* e = editorOf(plugin);
    return e && e->canResize();
}

bool g_resize_hints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints) {
    const Editor* e = editorOf(plugin);
    return e && e->resizeHints(hints);
}

bool g_adjust_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    const Editor* e = editorOf(plugin);
    return e && e->adjustSize(width, height);
}

bool g_set_size(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
    Editor* e = editorOf(plugin);
    return e && e->setSize(width, height);
}

bool g_set_parent(const clap_plugin_t* plugin, const clap_window_t* window) {
    Editor* e = editorOf(plugin);
    return e && e->setParent(window);
}

bool g_set_transient(const clap_plugin_t* plugin, const clap_window_t* window) {
    Editor* e = editorOf(plugin);
    return e && e->setTransient(window);
}

void g_suggest_title(const clap_plugin_t* plugin, const char* title) {
    if (Editor* e = editorOf(plugin)) e->suggestTitle(title);
}

bool g_show(const clap_plugin_t* plugin) {
    Editor* e = editorOf(plugin);
    return e && e->show();
}

bool g_hide(const clap_plugin_t* plugin) {
    Editor* e = editorOf(plugin);
    return e && e->hide();
}

void on_timer(const clap_plugin_t* plugin, clap_id timerId) {
    if (Editor* e = editorOf(plugin)) e->onTimer(timerId);
}

}  // namespace

// Filled by position, so the order must follow clap_plugin_gui_t. g_show and g_hide share a
// signature, as do g_get_size and g_adjust_size; swapping such a pair would still compile.
const clap_plugin_gui_t EXT_GUI = {
    g_supported,  g_preferred,     g_create,        g_destroy,     g_set_scale,
    g_get_size,   g_can_resize,    g_resize_hints,  g_adjust_size, g_set_size,
    g_set_parent, g_set_transient, g_suggest_title, g_show,        g_hide,
};

const clap_plugin_timer_support_t EXT_TIMER = {on_timer};
