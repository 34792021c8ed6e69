/* Sends one XTEST key event (press or release of an X key code) and prints
 * the wall-clock time, in milliseconds, just before it was sent. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[2], "press") && strcmp(argv[2], "release"))) {
    fprintf(stderr, "usage: %s KEYCODE press|release\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  XTestFakeKeyEvent(display, (unsigned)atoi(argv[1]), strcmp(argv[2], "press") == 0, CurrentTime);
  XSync(display, False);
  printf("%.3f\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
  XCloseDisplay(display);
  return 0;
}
