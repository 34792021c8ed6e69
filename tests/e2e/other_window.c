/* Another program's window for the end-to-end tests: a plain Xlib window that
 * says which process owns it (_NET_WM_PID) and writes every button and key
 * event it receives, one line each, to the log file named on the command line:
 *
 *   ready <window id>
 *   button-press <n> / button-release <n>
 *   key-press <keysym name> / key-release <keysym name>
 *
 * Lines are flushed as they are written, so a test can poll the file. Ends on
 * SIGTERM or when the X connection goes away.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static FILE *log_file;

static void note(const char *what, const char *detail) {
  fprintf(log_file, "%s %s\n", what, detail);
  fflush(log_file);
}

static const char *key_name(XKeyEvent *event) {
  KeySym sym = XLookupKeysym(event, 0);
  const char *name = sym == NoSymbol ? NULL : XKeysymToString(sym);
  return name ? name : "NoSymbol";
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LOG_FILE\n", argv[0]);
    return 2;
  }
  log_file = fopen(argv[1], "w");
  if (!log_file) {
    perror(argv[1]);
    return 1;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open display %s\n", XDisplayName(NULL));
    return 1;
  }
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 480, 320, 0,
                                      BlackPixel(display, screen), 0x7c3aed);
  XStoreName(display, window, "Other program");
  XClassHint class_hint = {"other-window", "NuvraE2eOther"};
  XSetClassHint(display, window, &class_hint);
  unsigned long pid = (unsigned long)getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  (unsigned char *)&pid, 1);
  /* Without WM_PROTOCOLS the window manager closes us by killing the
   * connection; ask for the delete message so a stray close is just logged. */
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &delete_window, 1);
  XSelectInput(display, window,
               ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapWindow(display, window);

  char text[32];
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case MapNotify:
        snprintf(text, sizeof text, "%lu", (unsigned long)window);
        note("ready", text);
        break;
      case ButtonPress:
      case ButtonRelease:
        snprintf(text, sizeof text, "%u", event.xbutton.button);
        note(event.type == ButtonPress ? "button-press" : "button-release", text);
        break;
      case KeyPress:
      case KeyRelease:
        note(event.type == KeyPress ? "key-press" : "key-release", key_name(&event.xkey));
        break;
      case ClientMessage:
        if ((Atom)event.xclient.data.l[0] == delete_window) note("close-request", "-");
        break;
      default:
        break;
    }
  }
}
