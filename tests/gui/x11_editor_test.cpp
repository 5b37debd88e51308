// The X11 editor through the GUI extension: sizes, hints, and the window lifecycle in every
// order a host may call it.
#include "tests/gui/fixture.h"

#include <X11/Xatom.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/x_errors.h"

namespace {

using guitest::Editor;
using guitest::HostErrors;
using guitest::xdisplay;

// Calls the plug-in's GUI extension as a host would and compares what it reports with what the X
// server says about the editor's window. The usual order is create, set_parent, show; look() then
// reads the window over the test's own connection. Lifecycle plays strings of such calls against a
// small model of the expected state and checks it after every call. Other tests cover sizes,
// events queued for the host, unusual or vanished parent windows and a missing X server, the last
// also through the built library. The editor's own X errors must not show up in HostErrors::count.
TEST_F(Editor, OffersEmbeddedX11Only) {
    struct Case {
        const char* api;
        bool floating;
        bool supported;
    };
    // The name must match exactly: another case or a trailing blank is refused, and null counts as
    // unsupported.
    for (const Case& c : {Case{"x11", false, true}, Case{"x11", true, false}, Case{"wayland", false, false},
                          Case{"X11", false, false}, Case{"x11 ", false, false}, Case{nullptr, false, false}}) {
        EXPECT_EQ(EXT_GUI.is_api_supported(plugin, c.api, c.floating), c.supported) << (c.api ? c.api : "null");
        if (!c.supported) {
            EXPECT_FALSE(EXT_GUI.create(plugin, c.api, c.floating)) << (c.api ? c.api : "null");
            EXPECT_EQ(gui(), nullptr) << "refused before anything is opened";
            EXPECT_EQ(editor().display, nullptr);
            EXPECT_TRUE(host.timerIds.empty());
        }
    }
    // Both start with the opposite of the expected answer, so a call that wrote nothing would
    // fail.
    const char* api = nullptr;
    bool floating = true;
    EXPECT_TRUE(EXT_GUI.get_preferred_api(plugin, &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    EXPECT_FALSE(EXT_GUI.set_scale(plugin, 2.0));
    EXPECT_FALSE(EXT_GUI.set_transient(plugin, nullptr));
    EXPECT_TRUE(EXT_GUI.can_resize(plugin));
}

TEST_F(Editor, AdjustSizeKeepsTheWidthRangeAndThePanelAspect) {
    struct Case {
        uint32_t w, h, wantW, wantH;
    };
    // The width is clamped to 700 to 2600 and the incoming height is ignored; the outgoing one is
    // width * 458.5 / 2850, rounded. For 700 that is 112.6, so 113, where a plain 458 would give
    // 112.
    for (const Case& c : {Case{4000, 1, 2600, 418}, Case{10, 9999, 700, 113}, Case{0, 0, 700, 113},
                          Case{1640, 0, 1640, 264}, Case{2600, 5, 2600, 418}, Case{700, 700, 700, 113},
                          Case{1000, 1000, 1000, 161}, Case{UINT32_MAX, 3, 2600, 418}}) {
        uint32_t w = c.w, h = c.h;
        EXPECT_TRUE(EXT_GUI.adjust_size(plugin, &w, &h));
        EXPECT_EQ(w, c.wantW) << c.w;
        EXPECT_EQ(h, c.wantH) << c.w;
    }
    clap_gui_resize_hints_t hints{};
    EXPECT_TRUE(EXT_GUI.get_resize_hints(plugin, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    // The hint's fields are whole numbers, so the 458.5 of the panel's height appears as 458.
    EXPECT_EQ(hints.aspect_ratio_width, 2850u);
    EXPECT_EQ(hints.aspect_ratio_height, 458u);
}

// What the server says about the editor's window, read over the test's own connection.
struct Seen {
    bool exists = false;
    bool mapped = false;
    int w = 0, h = 0;
    long xembedFlags = -1;
    Window parent = 0;
};

Seen look(Window win) {
    Seen s;
    Display* x = xdisplay();
    // XGetWindowAttributes waits for the server's answer, so a BadWindow error has been counted by
    // the time it returns and can be taken back.
    const int errorsBefore = HostErrors::count;
    XWindowAttributes a{};
    if (!win || !XGetWindowAttributes(x, win, &a)) {
        HostErrors::count = errorsBefore;  // asking about a gone window is expected to fail
        return s;
    }
    s.exists = true;
    // A mapped window whose parent is not mapped is IsUnviewable and still counts as mapped here.
    s.mapped = a.map_state != IsUnmapped;
    s.w = a.width;
    s.h = a.height;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(x, win, &root, &parent, &children, &n)) s.parent = parent;
    if (children) XFree(children);
    const Atom info = XInternAtom(x, "_XEMBED_INFO", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Xlib hands format 32 data over as an array of long, even where long has 64 bits, hence the
    // cast below. Without a valid property xembedFlags stays at -1, which matches neither value
    // that check() expects.
    if (XGetWindowProperty(x, win, info, 0, 2, False, info, &type, &format, &count, &after, &data) == Success && data &&
        format == 32 && count == 2) {
        const long* v = reinterpret_cast<const long*>(data);
        EXPECT_EQ(v[0], 0) << "XEmbed protocol version";
        s.xembedFlags = v[1];
    }
    if (data) XFree(data);
    return s;
}

// The host calls, in a given order, against a model of what each should leave behind.
class Lifecycle : public Editor {
protected:
    // The state expected after the calls so far. The height is 0 until a create works it out, and
    // the size stays when the editor is destroyed.
    struct Model {
        bool gui = false, win = false, mapped = false;
        double w = 1640, h = 0;
        Window parent = 0;
    };

    // Plays one call per letter: c create, p or P set_parent, s show, h hide, z or Z set_size, d
    // destroy. Each step makes the call, updates the model and compares the two. A window that a
    // step replaces or destroys joins gone, and from then on each check makes sure that it no
    // longer exists.
    void run(const std::string& ops) {
        SCOPED_TRACE(ops);
        std::vector<Window> gone;
        for (size_t i = 0; i < ops.size(); ++i) {
            const char op = ops[i];
            SCOPED_TRACE(std::string("step ") + std::to_string(i) + " '" + op + "'");
            // Read before the call, because set_parent and destroy may replace or drop the window.
            const Window before = gui() ? gui()->win : 0;
            switch (op) {
                case 'c':  // create
                    EXPECT_TRUE(EXT_GUI.create(plugin, "x11", false));
                    m.gui = true;
                    m.h = 458.5 * m.w / 2850;
                    break;
                case 'p':  // set_parent, each time into a new host window
                case 'P': {
                    const Window host = hostWindow();
                    // set_parent works only with an editor. The new window starts unmapped even if
                    // the old one was shown, so the host has to call show again.
                    EXPECT_EQ(setParent(host), m.gui);
                    if (before) gone.push_back(before);
                    if (m.gui) {
                        m.win = true;
                        m.mapped = false;
                        m.parent = host;
                    }
                    break;
                }
                case 's':
                    EXPECT_EQ(EXT_GUI.show(plugin), m.gui);
                    if (m.gui && m.win) m.mapped = true;
                    break;
                case 'h':
                    EXPECT_EQ(EXT_GUI.hide(plugin), m.gui);
                    if (m.gui && m.win) m.mapped = false;
                    break;
                case 'z':  // set_size to the next size of the list
                case 'Z': {
                    static const uint32_t sizes[][2] = {{2000, 322}, {700, 113}, {1203, 777}, {2600, 418}};
                    // The first z of a sequence takes 2000 by 322 and the second 700 by 113, since
                    // sizeCalls starts again at 0 for each sequence.
                    const auto* sz = sizes[sizeCalls++ % 4];
                    EXPECT_TRUE(EXT_GUI.set_size(plugin, sz[0], sz[1]));
                    m.w = sz[0];
                    m.h = sz[1];
                    break;
                }
                case 'd':
                    EXT_GUI.destroy(plugin);
                    if (before) gone.push_back(before);
                    m = Model{false, false, false, m.w, m.h, 0};
                    break;
                default: FAIL() << "unknown op";
            }
            check(gone);
        }
    }

    // Compares the model with the extension's answers, then with the server's. get_size has to
    // answer even without an editor, so it is asked before the early returns.
    void check(const std::vector<Window>& gone) {
        sync();
        ASSERT_EQ(gui() != nullptr, m.gui);
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(EXT_GUI.get_size(plugin, &w, &h));
        EXPECT_EQ(w, static_cast<uint32_t>(std::lround(m.w)));
        EXPECT_EQ(h, static_cast<uint32_t>(std::lround(m.h)));
        EXPECT_EQ(host.timerIds.size(), m.gui ? 1u : 0u) << "one timer while an editor exists";
        for (Window g : gone) EXPECT_FALSE(look(g).exists) << "an old window was left behind";
        if (!m.gui) return;
        const Seen s = look(gui()->win);
        ASSERT_EQ(s.exists, m.win);
        if (!m.win) return;
        EXPECT_EQ(s.parent, m.parent);
        EXPECT_EQ(s.mapped, m.mapped);
        // Bit 0 of the XEmbed flags says that the window wants to be mapped, so it follows show
        // and hide.
        EXPECT_EQ(s.xembedFlags, m.mapped ? 1 : 0);
        EXPECT_EQ(s.w, std::lround(m.w));
        EXPECT_EQ(s.h, std::lround(m.h));
        EXPECT_EQ(gui()->winW, s.w);
        EXPECT_EQ(gui()->winH, s.h);
    }

    Model m;
    int sizeCalls = 0;
};

TEST_F(Lifecycle, EveryOrderAHostMayUse) {
    for (const char* ops : {
             "cps",       // the usual: create, set_parent, show
             "cpszzhsd",  // resized while shown, hidden, shown again, destroyed
             "czps",      // sized before the window exists: the window takes that size
             "cppsz",     // set_parent twice: the first window goes
             "cpsPsz",    // re-parented while shown: the new window starts unmapped
             "cshps",     // show and hide before set_parent do nothing but succeed
             "pscdps",    // set_parent and show before create fail
             "cpsdcps",   // destroy then create again, reusing the display
             "cpsdd",     // destroy twice
             "cpzhzs",    // resized while hidden
             "cdcdc",     // editors without windows
         }) {
        remake();
        if (HasFatalFailure()) return;
        m = Model{};
        sizeCalls = 0;
        run(ops);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(HostErrors::count, 0) << "the editor's X errors must never reach the host's handler";
}

TEST(OpeningWidth, TheDefaultWhereItFitsElseTheWidestThatDoes) {
    struct Case {
        int screenW, screenH;
        uint32_t width;
    };
    // 64 pixels of the screen's width stay free: 1366 - 64 = 1302, and 1704 is the narrowest
    // screen that takes the full 1640. The result does not fall below 700, even for a screen 640
    // or 0 wide. On the screen 300 high, a width of 1268 means a height of 204, 96 less than the
    // screen's.
    for (const Case& c : {Case{3000, 1200, 1640}, Case{1920, 1080, 1640}, Case{1704, 768, 1640}, Case{1703, 768, 1639},
                          Case{1366, 768, 1302}, Case{1280, 800, 1216}, Case{1024, 768, 960}, Case{800, 600, 736},
                          Case{640, 480, 700}, Case{0, 0, 700},
                          // A screen turned on its side, and a strip: the height decides.
                          Case{1920, 300, 1268}, Case{3000, 100, 700}}) {
        EXPECT_EQ(korvelgui::openingWidth(c.screenW, c.screenH), c.width) << c.screenW << "x" << c.screenH;
    }
}

// Under the other editor tests the screen is wide, and the editor opens at 1640 by 264. The
// gui_laptop_screen test runs this one on a 1366 by 768 screen, where that would run off the
// screen's edge: it opens narrower, as wide as fits beside the host's window frame.
TEST_F(Editor, SizeRightAfterTheFirstCreateFitsTheScreen) {
    const int screenW = DisplayWidth(xdisplay(), DefaultScreen(xdisplay()));
    uint32_t wantW = 1640, wantH = 264;
    if (screenW == 1366) {
        wantW = 1302;
        wantH = 209;
    } else if (screenW < 1704) {
        GTEST_SKIP() << "a screen " << screenW << " pixels wide";
    }
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    EXPECT_TRUE(EXT_GUI.get_size(plugin, &w, &h));
    EXPECT_EQ(w, wantW);
    EXPECT_EQ(h, wantH);
    ASSERT_TRUE(setParent(hostWindow(w, h)));
    const Seen s = look(gui()->win);
    EXPECT_EQ(s.w, static_cast<int>(wantW));
    EXPECT_EQ(s.h, static_cast<int>(wantH));
    // A size the host chose stays through destroy and create.
    ASSERT_TRUE(EXT_GUI.set_size(plugin, 1000, 161));
    EXT_GUI.destroy(plugin);
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    EXPECT_TRUE(EXT_GUI.get_size(plugin, &w, &h));
    EXPECT_EQ(w, 1000u);
    EXPECT_EQ(h, 161u);
}

TEST_F(Editor, SetSizeRefusesWhatXAndCairoCannotTake) {
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    ASSERT_TRUE(setParent(hostWindow()));
    ASSERT_TRUE(EXT_GUI.show(plugin));
    const Window win = gui()->win;
    // 32767 is the largest side taken, so 32768 is the first one refused, and a zero on either
    // side is refused too. After each refusal the stored size and the window must both be as
    // before.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0, 264},
                        {1640, 0},
                        {0, 0},
                        {32768, 264},
                        {1640, 32768},
                        {UINT32_MAX, UINT32_MAX}}) {
        EXPECT_FALSE(EXT_GUI.set_size(plugin, w, h)) << w << "x" << h;
        uint32_t gw = 0, gh = 0;
        EXT_GUI.get_size(plugin, &gw, &gh);
        EXPECT_EQ(gw, 1640u);
        EXPECT_EQ(gh, 264u);
        EXPECT_EQ(gui()->winW, 1640);
        EXPECT_EQ(gui()->winH, 264);
    }
    const Seen s = look(win);
    EXPECT_EQ(s.w, 1640);
    EXPECT_EQ(s.h, 264);
    // The largest side X takes is accepted and stored as given (here without a window).
    EXT_GUI.destroy(plugin);
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    EXPECT_TRUE(EXT_GUI.set_size(plugin, 32767, 1));
    uint32_t gw = 0, gh = 0;
    EXT_GUI.get_size(plugin, &gw, &gh);
    EXPECT_EQ(gw, 32767u);
    EXPECT_EQ(gh, 1u);
}

TEST_F(Editor, DisplayOutlivesTheEditorAndDiesWithTheInstance) {
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    Display* d = editor().display;
    ASSERT_NE(d, nullptr);
    // The registry must hold the connection for as long as it is open, which is longer than the
    // editor lives.
    EXPECT_EQ(korvelgui::xerrors::displayRegistry().displays.count(d), 1u);
    const clap_id firstTimer = editor().timerId;
    // UINT32_MAX is CLAP's invalid id and means here that no timer is registered.
    EXPECT_NE(firstTimer, UINT32_MAX);
    EXT_GUI.destroy(plugin);
    EXPECT_EQ(editor().timerId, UINT32_MAX);
    EXPECT_TRUE(host.timerIds.empty());
    EXPECT_EQ(editor().display, d);
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    EXPECT_EQ(editor().display, d) << "create again reuses the connection";
    EXPECT_NE(editor().timerId, UINT32_MAX);
    EXPECT_EQ(host.timerIds.size(), 1u) << "and registers the timer again";
    ASSERT_TRUE(setParent(hostWindow()));
    ASSERT_TRUE(EXT_GUI.show(plugin));
    // The instance goes while its window is shown: it has to end the editor, the timer and the
    // connection by itself. From here on d is only a key to look up and must not be used as a
    // display.
    instance.reset();
    plugin = nullptr;
    EXPECT_EQ(korvelgui::xerrors::displayRegistry().displays.count(d), 0u);
    EXPECT_TRUE(host.timerIds.empty());
}

TEST_F(Editor, CallbacksReachTheInstance) {
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    korvelgui::Gui& g = *gui();
    EXPECT_EQ(g.getParam(2), 10.0);
    EXPECT_EQ(g.getParam(20), 74.39824945295405);
    const int flushes = host.flushRequests;
    g.setParam(2, 12);  // clamped to the range
    EXPECT_EQ(pl().params[2].load(), 10.0);
    EXPECT_EQ(pl().editorEvents.queued(), 0u) << "an unchanged value queues nothing";
    g.setParam(2, 4.5);
    EXPECT_EQ(pl().params[2].load(), 4.5);
    // One change queues three events with the value in the middle, and asks the host for a single
    // flush.
    ASSERT_EQ(pl().editorEvents.queued(), 3u);
    EXPECT_EQ(pl().editorEvents.peek(1).kind, EditorEventQueue::Kind::value);
    EXPECT_EQ(host.flushRequests, flushes + 1);
    g.gesture(21, true);
    EXPECT_EQ(pl().editorEvents.openGesture(), 21);
    editor().status.line = "CPU 1.0 %";
    EXPECT_EQ(g.statusText(), "CPU 1.0 %");
}

TEST_F(Editor, DestroyEndsAnOpenGesture) {
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    gui()->gesture(20, true);
    // The begin of the gesture is queued by now, so index before is where destroy has to put the
    // end event.
    const uint32_t before = pl().editorEvents.queued();
    const int flushes = host.flushRequests;
    EXT_GUI.destroy(plugin);
    EXPECT_EQ(pl().editorEvents.openGesture(), -1);
    ASSERT_EQ(pl().editorEvents.queued(), before + 1);
    EXPECT_EQ(pl().editorEvents.peek(before).param, 20);
    EXPECT_EQ(pl().editorEvents.peek(before).kind, EditorEventQueue::Kind::end);
    EXPECT_EQ(host.flushRequests, flushes + 1);
    EXT_GUI.destroy(plugin);
    EXPECT_EQ(pl().editorEvents.queued(), before + 1) << "nothing more to end";
}

TEST_F(Editor, WindowCopiesAThirtyTwoBitParentAndStillDraws) {
    Display* x = xdisplay();
    XVisualInfo vi{};
    if (!XMatchVisualInfo(x, DefaultScreen(x), 32, TrueColor, &vi)) GTEST_SKIP() << "no 32-bit visual";
    XSetWindowAttributes a{};
    // A window whose depth differs from its parent's needs its own colormap and border pixel, or
    // the server answers BadMatch.
    a.colormap = XCreateColormap(x, DefaultRootWindow(x), vi.visual, AllocNone);
    a.border_pixel = 0;
    a.background_pixel = 0;
    const Window parent = XCreateWindow(x, DefaultRootWindow(x), 0, 0, 1700, 300, 0, 32, InputOutput, vi.visual,
                                        CWColormap | CWBorderPixel | CWBackPixel, &a);
    XMapWindow(x, parent);
    XSync(x, False);
    parents.push_back(parent);

    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    ASSERT_TRUE(setParent(parent));
    ASSERT_TRUE(EXT_GUI.show(plugin));
    sync();
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(x, gui()->win, &wa));
    EXPECT_EQ(wa.depth, 32);
    EXPECT_EQ(XVisualIDFromVisual(wa.visual), vi.visualid);
    XImage* img = grab();
    ASSERT_NE(img, nullptr);
    // The text strip's background, bottom right, where no text reaches.
    const guitest::Rgb strip = guitest::pixel(img, 1635, 260);
    XDestroyImage(img);
    EXPECT_TRUE(guitest::near(strip, {25, 27, 31}, 2)) << guitest::str(strip);
    EXPECT_EQ(HostErrors::count, 0);
}

TEST_F(Editor, AParentThatDoesNotExistGivesNoWindow) {
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    const Window gone = XCreateSimpleWindow(xdisplay(), DefaultRootWindow(xdisplay()), 0, 0, 4, 4, 0, 0, 0);
    XDestroyWindow(xdisplay(), gone);
    // The editor talks to the server over another connection; the sync makes sure the window is
    // gone before the editor's requests arrive.
    XSync(xdisplay(), False);
    EXPECT_FALSE(setParent(gone));
    EXPECT_EQ(gui()->win, 0u);
    EXPECT_TRUE(EXT_GUI.show(plugin));
    EXPECT_TRUE(setParent(hostWindow())) << "a later set_parent still works";
    EXPECT_EQ(HostErrors::count, 0) << "the failed requests' errors stay with the editor";
}

TEST_F(Editor, AHostWindowDestroyedUnderTheEditorStopsItsDrawing) {
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    const Window host1 = hostWindow();
    ASSERT_TRUE(setParent(host1));
    ASSERT_TRUE(EXT_GUI.show(plugin));
    // The server destroys child windows with their parent, so the editor's window goes without the
    // editor being asked.
    XDestroyWindow(xdisplay(), host1);
    parents.clear();
    sync();
    // By the end of this tick the editor must have noticed the loss and let go of window and
    // surface.
    EXT_TIMER.on_timer(plugin, editor().timerId);
    EXPECT_EQ(gui()->win, 0u);
    EXPECT_EQ(gui()->surf, nullptr);
    EXPECT_TRUE(EXT_GUI.show(plugin));
    // Without a window the size is only stored; the window that set_parent makes next takes it.
    EXPECT_TRUE(EXT_GUI.set_size(plugin, 1000, 161));
    EXPECT_TRUE(setParent(hostWindow()));
    EXPECT_TRUE(EXT_GUI.show(plugin));
    EXPECT_EQ(look(gui()->win).w, 1000);
    EXPECT_EQ(HostErrors::count, 0);
}

TEST_F(Editor, WithoutAnXServerCreateFailsAndThePluginWorksOn) {
    // Copied into a string, since the pointer from getenv may not outlive the change to the
    // environment.
    const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // Xlib finds its default server through DISPLAY, so without the variable the connection cannot
    // be opened.
    unsetenv("DISPLAY");
    const bool created = EXT_GUI.create(plugin, "x11", false);
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_FALSE(created);
    EXPECT_EQ(gui(), nullptr);
    EXPECT_EQ(editor().display, nullptr);
    EXPECT_TRUE(host.timerIds.empty());
    // Without an editor set_parent and show fail, destroy and the timer tick do nothing, and
    // get_size still answers.
    EXPECT_FALSE(setParent(hostWindow()));
    EXPECT_FALSE(EXT_GUI.show(plugin));
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(EXT_GUI.get_size(plugin, &w, &h));
    EXT_GUI.destroy(plugin);
    EXT_TIMER.on_timer(plugin, 0);
    EXPECT_TRUE(EXT_GUI.create(plugin, "x11", false)) << "a later create tries again";
}

// The same through the shared object, as a host loads it.
TEST(SharedObject, OffersTheEditorAndSurvivesAMissingXServer) {
    // The order of these declarations matters: the instance is destroyed first, then the host it
    // was made with, and the library that holds its code last.
    host::Library lib;
    ASSERT_EQ(lib.open(KORVEL_CLAP_PATH), "");
    host::Host h;
    host::Instance inst(lib, h);
    ASSERT_TRUE(inst.ok());
    const auto* gui = inst.ext<clap_plugin_gui_t>("clap.gui");
    const auto* timer = inst.ext<clap_plugin_timer_support_t>("clap.timer-support");
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(timer, nullptr);
    const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    const bool created = gui->create(inst.plugin, "x11", false);
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_FALSE(created);
    EXPECT_TRUE(h.timerIds.empty());
    timer->on_timer(inst.plugin, 0);
    gui->destroy(inst.plugin);
    EXPECT_EQ(inst.value(2), 10.0);
    // Without an X server the test ends here; the part above needs none.
    if (saved.empty()) return;
    ASSERT_TRUE(gui->create(inst.plugin, "x11", false));
    EXPECT_EQ(h.timerIds.size(), 1u);
    uint32_t w = 0, hh = 0;
    EXPECT_TRUE(gui->get_size(inst.plugin, &w, &hh));
    EXPECT_EQ(w, 1640u);
    EXPECT_EQ(hh, 264u);
    // Destroying the instance with its editor open tears the editor down too.
}

}  // namespace
