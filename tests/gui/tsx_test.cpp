// The X error guard: the editor's errors are swallowed, everybody else's reach their handler.
#include "tests/gui/fixture.h"

#include "gui/tsx.h"

namespace {

using guitest::currentHandler;
using guitest::HostErrors;

// Checks that a tsx::Guard takes over Xlib's process-wide error handler while it lives: errors on
// registered displays vanish, others go on to the handler that was there before. Guards nest
// through a depth count, and the outermost puts the saved handler back. The fixture opens one
// registered connection and one that is not, the tests provoke BadWindow errors on them, and
// HostErrors and otherHandler count what gets through.
int otherHandlerCalls = 0;
int otherHandler(Display*, XErrorEvent*) {
    ++otherHandlerCalls;
    return 0;
}

// A request that fails with BadWindow: the window was destroyed before.
void provokeError(Display* d) {
    // Xlib may only buffer these requests, so the error is sure to have arrived only after a sync,
    // by the caller or at a guard's end.
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 4, 4, 0, 0, 0);
    XDestroyWindow(d, w);
    XMapWindow(d, w);
}

class Guard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!guitest::xdisplay()) GTEST_SKIP() << "no X server";
        XSetErrorHandler(HostErrors::handler);
        HostErrors::count = 0;
        otherHandlerCalls = 0;
        mine = XOpenDisplay(nullptr);
        theirs = XOpenDisplay(nullptr);
        ASSERT_TRUE(mine && theirs);
        tsx::registerDisplay(mine);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after SetUp skipped or failed, so either display may
        // still be null.
        if (mine) {
            tsx::deregisterDisplay(mine);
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
            tsx::Guard g;
            provokeError(d);
            // Without this sync the error on the unregistered display could arrive after the
            // guard, and its passing on would go untested.
            XSync(d, False);
        }
        EXPECT_EQ(HostErrors::count, c.reachesHost) << c.what;
        EXPECT_EQ(currentHandler(), HostErrors::handler) << c.what;
    }
}

TEST_F(Guard, DeliversPendingErrorsOfRegisteredDisplaysBeforeItEnds) {
    {
        tsx::Guard g;
        provokeError(mine);  // not synced here: the guard's end must do it
    }
    // An error still under way would arrive here, with the host's handler back in place, and be
    // counted.
    XSync(mine, False);
    EXPECT_EQ(HostErrors::count, 0);
}

TEST_F(Guard, NestedGuardsInstallOnceAndRestoreOnce) {
    {
        tsx::Guard outer;
        EXPECT_EQ(currentHandler(), tsx::onError);
        EXPECT_EQ(tsx::prevH(), HostErrors::handler);
        {
            tsx::Guard inner;
            EXPECT_EQ(tsx::depth(), 2);
            EXPECT_EQ(tsx::prevH(), HostErrors::handler);
        }
        EXPECT_EQ(tsx::depth(), 1);
        EXPECT_EQ(currentHandler(), tsx::onError);
        provokeError(theirs);
        XSync(theirs, False);
        EXPECT_EQ(HostErrors::count, 1) << "the inner guard's end must not have lost the saved handler";
    }
    EXPECT_EQ(tsx::depth(), 0);
    EXPECT_EQ(tsx::prevH(), nullptr);
    EXPECT_EQ(currentHandler(), HostErrors::handler);
}

TEST_F(Guard, KeepsAHandlerTheHostInstalledMeanwhile) {
    {
        tsx::Guard g;
        XSetErrorHandler(otherHandler);
    }
    // The current handler was no longer the guard's own, so the guard's end leaves it alone.
    EXPECT_EQ(currentHandler(), otherHandler);
    provokeError(theirs);
    XSync(theirs, False);
    EXPECT_EQ(otherHandlerCalls, 1);
    EXPECT_EQ(HostErrors::count, 0);
}

TEST_F(Guard, NeverChainsToItself) {
    // Installed before the guard by another plug-in copy in the same process: chaining to
    // it would recurse forever.
    XSetErrorHandler(tsx::onError);
    {
        tsx::Guard g;
        // Nothing is saved to chain to, so even the error of an unregistered display goes no
        // further.
        EXPECT_EQ(tsx::prevH(), nullptr);
        provokeError(theirs);
        XSync(theirs, False);
    }
    EXPECT_EQ(HostErrors::count, 0);
}

TEST_F(Guard, RegistrationIsASetOfDisplays) {
    // SetUp registered it already; the second call adds nothing, and one deregistration removes
    // it.
    tsx::registerDisplay(mine);
    EXPECT_EQ(tsx::reg().displays.count(mine), 1u);
    tsx::deregisterDisplay(mine);
    EXPECT_EQ(tsx::reg().displays.count(mine), 0u);
    {
        tsx::Guard g;
        provokeError(mine);
        XSync(mine, False);
    }
    EXPECT_EQ(HostErrors::count, 1) << "a deregistered display is the host's business again";
    tsx::registerDisplay(mine);
}

}  // namespace
