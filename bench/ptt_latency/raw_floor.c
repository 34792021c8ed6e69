/* The floor of the push-to-talk latency benchmark: the least a program can do
 * to hear a key, an XInput2 raw key press on the root window. Prints the
 * wall-clock time in milliseconds of each one it reads, one line each. */
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <stdio.h>
#include <time.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  int opcode, event, error;
  if (!display || !XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
    fprintf(stderr, "no display or no XInput2\n");
    return 1;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {0};
  XISetMask(bits, XI_RawKeyPress);
  XIEventMask mask = {XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(display, &ev);
    if (ev.xcookie.type == GenericEvent && ev.xcookie.extension == opcode && XGetEventData(display, &ev.xcookie)) {
      if (ev.xcookie.evtype == XI_RawKeyPress) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        printf("%.3f\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
        fflush(stdout);
      }
      XFreeEventData(display, &ev.xcookie);
    }
  }
}
