#include "X11Desktop.h"

namespace
{
// A bare virtual X server has no window manager, so the atoms a manager would
// have created are missing and JUCE sends property changes with atom 0. Create
// them before JUCE opens its display (before main), as a desktop would have.
// The connection stays open: a server whose last client leaves resets and
// forgets its atoms.
Display* atomKeeper = nullptr;

// Another program's windows come and go while the tests walk the window tree (a tooltip, a window
// being closed), and asking about a window that has just gone is an X error. Xlib's own handler ends
// the process for it, so the test run would die mid-test: here the failed request returns its failure
// (0, or no image), which the tests read as "not there". JUCE puts this handler back when it closes its
// display.
int ReportXError(Display*, XErrorEvent* event)
{
    std::fprintf(stderr, "X error %d on request %d: the request fails, the test goes on\n", (int) event->error_code,
                 (int) event->request_code);
    return 0;
}

[[gnu::constructor]] void CreateWindowManagerAtoms()
{
    XSetErrorHandler(ReportXError);
    Display* display = atomKeeper = XOpenDisplay(nullptr);
    if (display == nullptr)
        return; // the tests below then say there is no X server
    for (const char* name : {"KWM_WIN_DECORATION",
                             "WM_CHANGE_STATE",
                             "WM_DELETE_WINDOW",
                             "WM_PROTOCOLS",
                             "WM_STATE",
                             "WM_TAKE_FOCUS",
                             "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                             "_MOTIF_WM_HINTS",
                             "_NET_FRAME_EXTENTS",
                             "_NET_WM_ALLOWED_ACTIONS",
                             "_NET_WM_MOVERESIZE",
                             "_NET_WM_PING",
                             "_NET_WM_STATE",
                             "_NET_WM_STATE_FULLSCREEN",
                             "_NET_WM_STATE_HIDDEN",
                             "_NET_WM_WINDOW_TYPE",
                             "_NET_WM_WINDOW_TYPE_COMBO",
                             "_NET_WM_WINDOW_TYPE_NORMAL",
                             "_NET_WORKAREA",
                             "_WIN_HINTS"})
        XInternAtom(display, name, False);
    XSync(display, False);
}
} // namespace
