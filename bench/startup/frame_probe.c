// frame_probe: waits for the first top-level window mapped on the X display,
// then reads its pixels every few milliseconds and prints when (seconds since
// the epoch, after a "ready" line once it listens):
//   mapped T      the window was mapped
//   notblack T    the first read in which any pixel is not black
//   content T     the first read whose pixels are not all one colour
// Usage: frame_probe [TIMEOUT_SECONDS]
// Build: cc -O2 -o frame_probe frame_probe.c -lxcb
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  const double timeout = argc > 1 ? atof(argv[1]) : 20;
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  // Ready: the caller starts the program after this line.
  printf("ready\n");
  fflush(stdout);

  xcb_window_t window = 0;
  double mapped = 0;
  while (!window) {
    xcb_generic_event_t* e = xcb_wait_for_event(c);
    if (!e) return 1;
    if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
      xcb_map_notify_event_t* m = (xcb_map_notify_event_t*)e;
      if (m->event == screen->root) {
        window = m->window;
        mapped = now();
      }
    }
    free(e);
  }
  printf("mapped %.6f\n", mapped);
  fflush(stdout);

  double notBlack = 0, content = 0;
  while (!content && now() - mapped < timeout) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), NULL);
    if (!g) break;
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, g->width, g->height, 0x00ffffff), NULL);
    const double t = now();
    free(g);
    if (img) {
      const uint32_t* px = (const uint32_t*)xcb_get_image_data(img);
      const int n = xcb_get_image_data_length(img) / 4;
      int any = 0, varied = 0;
      for (int i = 0; i < n; ++i) {
        const uint32_t p = px[i] & 0x00ffffff;
        if (p) any = 1;
        if (p != (px[0] & 0x00ffffff)) varied = 1;
        if (any && varied) break;
      }
      free(img);
      if (any && !notBlack) notBlack = t;
      if (varied) content = t;
    }
    usleep(3000);
  }
  if (notBlack) printf("notblack %.6f\n", notBlack);
  if (content) printf("content %.6f\n", content);
  xcb_disconnect(c);
  return 0;
}
