// tarvo-test-window CLASS TITLE [--no-focus] [--application-id ID]: maps one window of the class
// and title, owned by this process, and stays until its X server goes or it is told to stop. With
// --no-focus the window never takes the focus, so the window manager never makes it active; with
// --application-id it carries the id as a GTK application's windows do.
#include <cstring>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    bool noFocus = false;
    std::string applicationId;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-focus") == 0) noFocus = true;
        if (std::strcmp(argv[i], "--application-id") == 0 && i + 1 < argc) applicationId = argv[++i];
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 200, 200, 300, 200, 0, 0, 0x3366cc);
    std::string instance = std::string(argv[1]) + "-instance";
    XClassHint hint{instance.data(), argv[1]};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, argv[2]);
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (!applicationId.empty()) {
        XChangeProperty(display, window, XInternAtom(display, "_GTK_APPLICATION_ID", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(applicationId.data()), static_cast<int>(applicationId.size()));
    }
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = noFocus ? False : True;
    XSetWMHints(display, window, &hints);
    if (noFocus) {
        const long never = 0;
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&never), 1);
    }
    XMapWindow(display, window);
    XFlush(display);
    // Ends with the server: Xlib's own handler exits when the connection breaks.
    for (XEvent event;;) XNextEvent(display, &event);
}
