#pragma once

// The tests' view of an X desktop (a virtual X server under xvfb-run): the message loop pumped, a window's
// pixels read back as the server shows them, and another program's window found, focused, sent keys and
// drags through XTest, read and closed. X11Desktop.cpp also gives a bare server the window manager's atoms
// before anything opens a display, and keeps an X error from ending the test run.
#include <juce_gui_basics/juce_gui_basics.h>

// GoogleTest before Xlib, whose macros (None, Bool) would break its headers after.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport
{
inline void Pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

// Reads the pixels of a window as the X server shows them, embedded plug-in window included.
class WindowPixels
{
public:
    explicit WindowPixels(juce::Component& window)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr || window.getPeer() == nullptr)
            return;
        const auto handle = (::Window)(juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        image = XGetImage(display, handle, 0, 0, (unsigned) window.getWidth(), (unsigned) window.getHeight(), AllPlanes,
                          ZPixmap);
    }
    ~WindowPixels()
    {
        if (image != nullptr)
            XDestroyImage(image);
        if (display != nullptr)
            XCloseDisplay(display);
    }
    bool Valid() const { return image != nullptr; }
    juce::uint32 At(int x, int y) const { return (juce::uint32) XGetPixel(image, x, y) & 0xFFFFFFu; }

private:
    Display* display = nullptr;
    XImage* image = nullptr;
};

// Another program's window, seen and driven as a desktop would: found by its title, given the
// focus, sent keys and mouse drags through the XTest extension, read back pixel by pixel, and
// asked to close.
class ProgramWindow
{
public:
    explicit ProgramWindow(const char* titleToFind, int timeoutMs = 15000) : title(titleToFind)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        for (int waited = 0; waited < timeoutMs && window == 0; waited += 100)
        {
            window = Find(DefaultRootWindow(display));
            if (window == 0)
                juce::Thread::sleep(100);
        }
    }
    ~ProgramWindow()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    bool Found() const { return window != 0; }

    /** What a window manager does when the user activates the window. */
    void Focus()
    {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    void Key(KeySym key)
    {
        const auto code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XSync(display, False);
    }
    /** A drag with the left button from one point of the window to another. */
    void Drag(juce::Point<int> from, juce::Point<int> to)
    {
        const auto origin = Origin();
        XTestFakeMotionEvent(display, -1, origin.x + from.x, origin.y + from.y, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        for (int step = 1; step <= 10; ++step)
        {
            const auto at = from + (to - from) * step / 10;
            XTestFakeMotionEvent(display, -1, origin.x + at.x, origin.y + at.y, 0);
            XSync(display, False);
            juce::Thread::sleep(20);
        }
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
    }
    /** The window's own area. */
    juce::Rectangle<int> Size()
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0)
        {
            // Gone: the program may have replaced the window it showed first. The one showing now is the
            // one a user would see.
            window = Find(DefaultRootWindow(display));
            std::fprintf(stderr, "the window titled \"%s\" had gone; %s\n", title,
                         window != 0 ? "another one shows" : "none shows");
            if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0)
                return {};
        }
        return {attributes.width, attributes.height};
    }
    /** What a window manager does when the user drags the window's corner: here with the window moved to
        the screen's corner, so that all of it stays on the screen (pixels are read from the screen). */
    void Resize(int width, int height)
    {
        XMoveResizeWindow(display, window, 0, 0, (unsigned) width, (unsigned) height);
        XSync(display, False);
    }
    /** One notch of the mouse wheel at a point of the window, up or down, with Ctrl held or not. */
    void Wheel(juce::Point<int> at, bool up, bool withControl)
    {
        const auto origin = Origin();
        const auto control = XKeysymToKeycode(display, XK_Control_L);
        XTestFakeMotionEvent(display, -1, origin.x + at.x, origin.y + at.y, 0);
        if (withControl)
            XTestFakeKeyEvent(display, control, True, 0);
        XTestFakeButtonEvent(display, up ? 4 : 5, True, 0);
        XTestFakeButtonEvent(display, up ? 4 : 5, False, 0);
        if (withControl)
            XTestFakeKeyEvent(display, control, False, 0);
        XSync(display, False);
    }
    /** The pixels of an area of the window. */
    std::vector<unsigned long> Pixels(juce::Rectangle<int> area)
    {
        std::vector<unsigned long> pixels;
        // Nothing from outside the window: X refuses the whole request.
        if (!Size().contains(area))
            return pixels;
        if (XImage* image = XGetImage(display, window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                      (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFFul);
            XDestroyImage(image);
        }
        return pixels;
    }
    /** The pixels of `area` once they stop changing (the window has painted), within `timeoutMs`. */
    std::vector<unsigned long> Settled(juce::Rectangle<int> area, int timeoutMs)
    {
        auto last = Pixels(area);
        for (int waited = 0; waited < timeoutMs; waited += 250)
        {
            juce::Thread::sleep(250);
            auto now = Pixels(area);
            // Painted: the button shows its text (not one colour), the same twice.
            const bool painted =
                !now.empty() && std::any_of(now.begin(), now.end(), [&](auto p) { return p != now[0]; });
            if (now == last && painted)
                return now;
            last = std::move(now);
        }
        return last;
    }

    /** The pixels of `area` once `shows` holds for them, or the last ones read when `timeoutMs` ran out: a
        loaded machine may stop a program between two parts of one repaint for longer than any pause. */
    template <typename Predicate>
    std::vector<unsigned long> Until(juce::Rectangle<int> area, Predicate shows, int timeoutMs)
    {
        auto now = Pixels(area);
        for (int waited = 0; waited < timeoutMs && !shows(now); waited += 50)
        {
            juce::Thread::sleep(50);
            now = Pixels(area);
        }
        return now;
    }

    /** Waits until an area shows `expected` (or stops showing it, with `equal` false). */
    bool WaitFor(juce::Rectangle<int> area, const std::vector<unsigned long>& expected, bool equal, int timeoutMs)
    {
        const auto shows = [&](const std::vector<unsigned long>& now) { return (now == expected) == equal; };
        return shows(Until(area, shows, timeoutMs));
    }
    /** The close button of a window manager's title bar. */
    void Close()
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }

private:
    ::Window Find(::Window under)
    {
        // JUCE writes the title as UTF-8, which XFetchName does not return: read the property as it is.
        XTextProperty name{};
        if (XGetWMName(display, under, &name) != 0 && name.value != nullptr)
        {
            const bool match = std::strcmp(reinterpret_cast<const char*>(name.value), title) == 0;
            XFree(name.value);
            XWindowAttributes attributes;
            if (match && XGetWindowAttributes(display, under, &attributes) && attributes.map_state == IsViewable)
                return under;
        }
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        ::Window found = 0;
        if (XQueryTree(display, under, &root, &parent, &children, &count) != 0)
        {
            for (unsigned i = 0; i < count && found == 0; ++i)
                found = Find(children[i]);
            if (children != nullptr)
                XFree(children);
        }
        return found;
    }
    juce::Point<int> Origin()
    {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y};
    }

    const char* title;
    Display* display = nullptr;
    ::Window window = 0;
};

// Some pixels of a row read from a window, for a failure message.
inline std::string Describe(const std::vector<unsigned long>& row, std::initializer_list<size_t> at)
{
    std::string text = std::to_string(row.size()) + " pixels read";
    for (const auto index : at)
        if (index < row.size())
            text += juce::String::formatted(", [%d] %06lx", (int) index, row[index]).toStdString();
    return text;
}
} // namespace testsupport
