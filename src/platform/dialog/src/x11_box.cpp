// A message box drawn by ourselves on an X11 display: a window of its own connection with the
// caption as its title, the icon, the text laid out by Pango (fonts found through fontconfig, so
// Chinese texts show on any display, also one without the X core fonts) and one "确定" button.
// Return, Escape, Space, a click on the button or the window manager's close ends it.
#include "x11_box.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <mutex>
#include <numbers>
#include <string>

namespace platform_dialog {

namespace {

// A box is modal and may hold the thread that runs the event loop, which turns SIGTERM and
// SIGINT into the end of the run: while one is open those signals also close it. The handler
// that was installed (the window library's, which queues the quit) is still called, so the run
// then ends as the signal asked; with none the default action follows once the box is gone.
std::atomic<int> g_box_signal{0};
std::mutex g_signal_mutex;
int g_open_boxes = 0;
struct sigaction g_previous_term {}, g_previous_int {};

void forward(int sig, const struct sigaction& previous) {
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(sig, nullptr, nullptr);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
    previous.sa_handler(sig);
  }
}

void on_box_signal(int sig) {
  g_box_signal.store(sig);
  forward(sig, sig == SIGTERM ? g_previous_term : g_previous_int);
}

// Installed while at least one box is open.
class SignalWatch {
 public:
  SignalWatch() {
    std::lock_guard lock(g_signal_mutex);
    if (g_open_boxes++ > 0) return;
    g_box_signal.store(0);
    struct sigaction watch {};
    watch.sa_handler = on_box_signal;
    sigemptyset(&watch.sa_mask);
    sigaction(SIGTERM, &watch, &g_previous_term);
    sigaction(SIGINT, &watch, &g_previous_int);
  }
  ~SignalWatch() {
    std::lock_guard lock(g_signal_mutex);
    if (--g_open_boxes > 0) return;
    sigaction(SIGTERM, &g_previous_term, nullptr);
    sigaction(SIGINT, &g_previous_int, nullptr);
    const int sig = g_box_signal.exchange(0);
    // Nobody took the signal over: it ends the process as it would have without the box.
    const struct sigaction& previous = sig == SIGTERM ? g_previous_term : g_previous_int;
    if (sig && (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL) std::raise(sig);
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
};

constexpr int kPad = 20, kIcon = 32, kGap = 14, kTextWidth = 520, kButtonW = 88, kButtonH = 30;
constexpr int kMaxTextHeight = 480;

struct Colour {
  double r, g, b;
};

Colour icon_colour(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::Error: return {0xE5 / 255.0, 0x48 / 255.0, 0x4D / 255.0};
    case MessageBoxIcon::Warning: return {0xF5 / 255.0, 0x9E / 255.0, 0x0B / 255.0};
    default: return {0x2F / 255.0, 0x5B / 255.0, 0xEA / 255.0};
  }
}

const char* icon_mark(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::Error: return "×";
    case MessageBoxIcon::Warning: return "!";
    default: return "i";
  }
}

PangoLayout* text_layout(cairo_t* cr, std::string_view text) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 10.5");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout, kTextWidth * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_height(layout, kMaxTextHeight * PANGO_SCALE);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  // Pango needs valid UTF-8: a broken byte is shown as U+FFFD rather than losing the text.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  pango_layout_set_text(layout, valid, -1);
  g_free(valid);
  return layout;
}

struct Box {
  int width = 0, height = 0, text_height = 0;
  int button_x = 0, button_y = 0;
  bool pressed = false;
};

constexpr double kPi = std::numbers::pi;

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void draw(cairo_t* cr, const Box& box, MessageBoxIcon icon, std::string_view text) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const Colour c = icon_colour(icon);
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_arc(cr, kPad + kIcon / 2.0, kPad + kIcon / 2.0, kIcon / 2.0, 0, 2 * kPi);
  cairo_fill(cr);
  PangoLayout* mark = pango_cairo_create_layout(cr);
  PangoFontDescription* bold = pango_font_description_from_string("Sans Bold 15");
  pango_layout_set_font_description(mark, bold);
  pango_font_description_free(bold);
  pango_layout_set_text(mark, icon_mark(icon), -1);
  int mw = 0, mh = 0;
  pango_layout_get_pixel_size(mark, &mw, &mh);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, kPad + (kIcon - mw) / 2.0, kPad + (kIcon - mh) / 2.0);
  pango_cairo_show_layout(cr, mark);
  g_object_unref(mark);

  PangoLayout* layout = text_layout(cr, text);
  cairo_set_source_rgb(cr, 0x1B / 255.0, 0x1F / 255.0, 0x24 / 255.0);
  cairo_move_to(cr, kPad + kIcon + kGap, kPad + std::max(0, (kIcon - box.text_height) / 2));
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);

  rounded(cr, box.button_x + 0.5, box.button_y + 0.5, kButtonW - 1, kButtonH - 1, 4);
  const double shade = box.pressed ? 0.85 : 1.0;
  cairo_set_source_rgb(cr, 0x2F / 255.0 * shade, 0x5B / 255.0 * shade, 0xEA / 255.0 * shade);
  cairo_fill(cr);
  PangoLayout* label = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 10.5");
  pango_layout_set_font_description(label, font);
  pango_font_description_free(font);
  pango_layout_set_text(label, "确定", -1);
  int lw = 0, lh = 0;
  pango_layout_get_pixel_size(label, &lw, &lh);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, box.button_x + (kButtonW - lw) / 2.0, box.button_y + (kButtonH - lh) / 2.0);
  pango_cairo_show_layout(cr, label);
  g_object_unref(label);
}

Box measure(std::string_view text) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  PangoLayout* layout = text_layout(cr, text);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  Box box;
  box.text_height = th;
  box.width = std::max(kPad + kIcon + kGap + tw + kPad, 300);
  box.button_y = kPad + std::max(kIcon, th) + 22;
  box.height = box.button_y + kButtonH + 16;
  box.button_x = box.width - kPad - kButtonW;
  return box;
}

void set_text_property(Display* d, Window w, const char* name, const char* type, std::string_view value) {
  XChangeProperty(d, w, XInternAtom(d, name, False), XInternAtom(d, type, False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

bool on_button(const Box& box, int x, int y) {
  return x >= box.button_x && x < box.button_x + kButtonW && y >= box.button_y && y < box.button_y + kButtonH;
}

}  // namespace

bool show_x11_box(MessageBoxIcon icon, std::string_view caption, std::string_view text) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Box measured = measure(text);
  Box box = measured;
  const int screen = DefaultScreen(d);
  // The box is drawn into an image of our own and put on the window (cairo's X11 surfaces keep
  // per-display state that outlives the display): a display whose pixels are not 8-bit RGB
  // leaves the box to the fallback.
  Visual* visual = DefaultVisual(d, screen);
  const int depth = DefaultDepth(d, screen);
  if (visual->c_class != TrueColor || (depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
    XCloseDisplay(d);
    return false;
  }
  const int x = std::max(0, (DisplayWidth(d, screen) - box.width) / 2);
  const int y = std::max(0, (DisplayHeight(d, screen) - box.height) / 3);
  const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(box.width),
                                       static_cast<unsigned>(box.height), 0, BlackPixel(d, screen),
                                       WhitePixel(d, screen));
  const std::string title(caption);
  XStoreName(d, w, title.c_str());
  set_text_property(d, w, "_NET_WM_NAME", "UTF8_STRING", caption);
  XClassHint* cls = XAllocClassHint();
  if (cls) {
    char name[] = "tolva-message", klass[] = "Tolva";
    cls->res_name = name;
    cls->res_class = klass;
    XSetClassHint(d, w, cls);
    XFree(cls);
  }
  XSizeHints* size = XAllocSizeHints();
  if (size) {
    size->flags = PPosition | PMinSize | PMaxSize;
    size->x = x;
    size->y = y;
    size->min_width = size->max_width = box.width;
    size->min_height = size->max_height = box.height;
    XSetWMNormalHints(d, w, size);
    XFree(size);
  }
  Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  Atom close = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &close, 1);
  XSelectInput(d, w, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  XMapRaised(d, w);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, box.width, box.height);
  cairo_t* cr = cairo_create(surface);
  XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                               reinterpret_cast<char*>(cairo_image_surface_get_data(surface)),
                               static_cast<unsigned>(box.width), static_cast<unsigned>(box.height), 32,
                               cairo_image_surface_get_stride(surface));
  GC gc = XCreateGC(d, w, 0, nullptr);
  const auto show = [&] {
    draw(cr, box, icon, text);
    cairo_surface_flush(surface);
    if (image) XPutImage(d, w, gc, image, 0, 0, 0, 0, static_cast<unsigned>(box.width), static_cast<unsigned>(box.height));
    XFlush(d);
  };
  bool open = true;
  SignalWatch signals;
  while (open) {
    if (g_box_signal.load() != 0) break;
    if (XPending(d) == 0) {
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      ::poll(&fd, 1, 50);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) show();
        break;
      case MapNotify:
        // Keyboard to the box; a window manager may refuse, which is no error.
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        break;
      case KeyPress: {
        const KeySym key = XLookupKeysym(&e.xkey, 0);
        if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space) open = false;
        break;
      }
      case ButtonPress:
        if (e.xbutton.button == Button1 && on_button(box, e.xbutton.x, e.xbutton.y)) {
          box.pressed = true;
          show();
        }
        break;
      case ButtonRelease:
        if (e.xbutton.button == Button1) {
          if (box.pressed && on_button(box, e.xbutton.x, e.xbutton.y)) open = false;
          box.pressed = false;
        }
        break;
      case ClientMessage:
        if (static_cast<Atom>(e.xclient.data.l[0]) == close) open = false;
        break;
      case DestroyNotify:
        open = false;
        break;
      default:
        break;
    }
  }
  if (image) {
    image->data = nullptr;  // the pixels are the surface's
    XDestroyImage(image);
  }
  XFreeGC(d, gc);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return true;
}

}  // namespace platform_dialog
