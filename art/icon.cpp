// The globe's ring, shared by the logo and the application icon, and the icon
// itself: the desktop shows it in menus and task bars at 48 to 256 pixels, each
// size drawn afresh rather than scaled from another.
#include <cmath>

#include "artgen.h"

void draw_globe_ring(canvas& c, float cx, float cy, float radius) {
  const float k = radius / 31.5f;  // the logo's proportions
  const int x0 = (int)floorf(cx - radius - 2), x1 = (int)ceilf(cx + radius + 2);
  const int y0 = (int)floorf(cy - radius - 2), y1 = (int)ceilf(cy + radius + 2);
  c.fill_sdf(x0, y0, x1, y1, [&](float x, float y) { return sd_circle(x, y, cx, cy, radius); },
             vgrad(cy - 31 * k, hex(0x5b6b7d), cy + 31 * k, hex(0xf2f5f8)));
  c.fill_sdf(x0, y0, x1, y1, [&](float x, float y) { return sd_circle(x, y, cx, cy, 29.2f * k); },
             vgrad(cy - 29 * k, hex(0xe9eef3), cy + 29 * k, hex(0x4f5f71)));
  c.fill_sdf(x0, y0, x1, y1, [&](float x, float y) { return sd_circle(x, y, cx, cy, 28.0f * k); },
             solid(hex(0x0d2340)));
}

canvas make_app_icon(int size) {
  canvas c(size, size);
  const float centre = size / 2.0f, ring = size * 0.45f;
  // A soft shadow below the ring lifts it off light and dark panels alike.
  drop_shadow(c, centre, centre - size * 0.025f, ring, ring, ring, size * 0.035f, 0.35f);
  draw_globe_ring(c, centre, centre, ring);
  draw_globe(c, centre, centre, ring * 27 / 31.5f, 2);
  return c;
}
