// The X error guard: the editor's errors are swallowed, everybody else's reach their handler.
#include "tests/gui/fixture.h"

#include "gui/x_errors.h"

namespace {

using guitest::currentHandler;
using guitest::HostErrors;

int otherHandlerCalls = 0;
int otherHandler(Display*, XErrorEvent*) {
    ++otherHandlerCalls;
    return 0;
}

// A request that fails with BadWindow: the window was destroyed before.
void provokeError(Display* d) {
    // Xlib buffers these requests, and XMapWindow waits for no reply, so the BadWindow error
    // usually reaches a handler only at a later XSync. Callers choose where that happens.
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 4, 4, 0, 0, 0);
    XDestroyWindow(d, w);
    XMapWindow(d, w);
}

class Guard : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip returns from here but TearDown still runs, with both pointers null, hence its
        // null checks.
        if (!guitest::xdisplay()) GTEST_SKIP() << "no X server";
        // Xlib keeps one error handler for the whole process, so each test starts from a known one
        // whatever ran before.
        XSetErrorHandler(HostErrors::handler);
        HostErrors::count = 0;
        otherHandlerCalls = 0;
        mine = XOpenDisplay(nullptr);
        theirs = XOpenDisplay(nullptr);
        ASSERT_TRUE(mine && theirs);
        korvelgui::xerrors::registerDisplay(mine);
    }
    void TearDown() override {
        if (mine) {
            // The registry is keyed by the Display pointer. Once closed, that address may be
            // handed out again, and a stale entry would then match an unrelated connection.
            korvelgui::xerrors::deregisterDisplay(mine);
            XCloseDisplay(mine);
        }
        if (theirs) XCloseDisplay(theirs);
        XSetErrorHandler(HostErrors::handler);
    }
    Display* mine = nullptr;    // opened by a plug-in instance, registered
    Display* theirs = nullptr;  // the host's own connection
};

TEST_F(Guard, SwallowsErrorsOfRegisteredDisplaysAndPassesOthersOn) {
    struct Case {
        const char* what;
        bool registered;
        int reachesHost;
    };
    for (const Case& c : {Case{"registered display", true, 0}, Case{"host's display", false, 1}}) {
        HostErrors::count = 0;
        Display* d = c.registered ? mine : theirs;
        {
            korvelgui::xerrors::Guard g;
            provokeError(d);
            // Syncing inside the scope makes the error arrive while the guard's handler is
            // installed, so the host's count of 1 comes through the chain rather than from its own
            // handler directly.
            XSync(d, False);
        }
        EXPECT_EQ(HostErrors::count, c.reachesHost) << c.what;
        EXPECT_EQ(currentHandler(), HostErrors::handler) << c.what;
    }
}

TEST_F(Guard, DeliversPendingErrorsOfRegisteredDisplaysBeforeItEnds) {
    {
        korvelgui::xerrors::Guard g;
        provokeError(mine);  // not synced here: the guard's end must do it
    }
    // An error still pending after the guard's end would arrive here, with the host's handler back
    // in place, and make the count 1.
    XSync(mine, False);
    EXPECT_EQ(HostErrors::count, 0);
}

TEST_F(Guard, NestedGuardsInstallOnceAndRestoreOnce) {
    {
        korvelgui::xerrors::Guard outer;
        EXPECT_EQ(currentHandler(), korvelgui::xerrors::onError);
        EXPECT_EQ(korvelgui::xerrors::savedHandler(), HostErrors::handler);
        {
            korvelgui::xerrors::Guard inner;
            EXPECT_EQ(korvelgui::xerrors::guardDepth(), 2);
            // Had the inner guard saved the current handler again, this would be onError, and
            // passing an error on would call itself.
            EXPECT_EQ(korvelgui::xerrors::savedHandler(), HostErrors::handler);
        }
        EXPECT_EQ(korvelgui::xerrors::guardDepth(), 1);
        EXPECT_EQ(currentHandler(), korvelgui::xerrors::onError);
        provokeError(theirs);
        XSync(theirs, False);
        EXPECT_EQ(HostErrors::count, 1) << "the inner guard's end must not have lost the saved handler";
    }
    EXPECT_EQ(korvelgui::xerrors::guardDepth(), 0);
    EXPECT_EQ(korvelgui::xerrors::savedHandler(), nullptr);
    EXPECT_EQ(currentHandler(), HostErrors::handler);
}

TEST_F(Guard, KeepsAHandlerTheHostInstalledMeanwhile) {
    {
        korvelgui::xerrors::Guard g;
        // The guard's end may restore the saved handler only while onError is still the current
        // one; otherwise it would undo this call.
        XSetErrorHandler(otherHandler);
    }
    EXPECT_EQ(currentHandler(), otherHandler);
    provokeError(theirs);
    XSync(theirs, False);
    EXPECT_EQ(otherHandlerCalls, 1);
    EXPECT_EQ(HostErrors::count, 0);
}

TEST_F(Guard, NeverChainsToItself) {
    // Installed before the guard by another plug-in copy in the same process: chaining to
    // it would recurse forever.
    XSetErrorHandler(korvelgui::xerrors::onError);
    {
        korvelgui::xerrors::Guard g;
        EXPECT_EQ(korvelgui::xerrors::savedHandler(), nullptr);
        provokeError(theirs);
        // With no saved handler the error ends in onError, so returning from this call is itself
        // part of the check.
        XSync(theirs, False);
    }
    EXPECT_EQ(HostErrors::count, 0);
}

TEST_F(Guard, RegistrationIsASetOfDisplays) {
    // SetUp has registered this display already, so the single deregistration below must be enough
    // to remove it.
    korvelgui::xerrors::registerDisplay(mine);
    EXPECT_EQ(korvelgui::xerrors::displayRegistry().displays.count(mine), 1u);
    korvelgui::xerrors::deregisterDisplay(mine);
    EXPECT_EQ(korvelgui::xerrors::displayRegistry().displays.count(mine), 0u);
    {
        korvelgui::xerrors::Guard g;
        provokeError(mine);
        XSync(mine, False);
    }
    EXPECT_EQ(HostErrors::count, 1) << "a deregistered display is the host's business again";
    korvelgui::xerrors::registerDisplay(mine);
}

}  // namespace
