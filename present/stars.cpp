// The starfield: points in space projected onto back_buffer. A star is drawn
// only on black and erased only where its pixel still shows its colour, so
// it never damages anything else on the screen.
#include "shell/random.h"
#include "present/stars.h"

#include "present/frame.h"

#include <allegro.h>

#include <cstdlib>

std::array<Star, STAR_COUNT> stars{};
StarVector star_velocity{0, 0, 1000};
StarVector star_step{40, 80, -80};
int star_ticks = 0;

namespace {

bool hidden = false;

constexpr float SPACE_HALF = 256000; // x and y run over -256000..256000
constexpr float SPACE_DEPTH = 256000;
constexpr float VELOCITY_LIMIT = 1000;
constexpr int DRIFT_PERIOD = 20;
constexpr int STAR_COLOUR_FIRST = 150;
constexpr int STAR_COLOURS = 49; // 150..198

// One axis of drift: the step turns back once the velocity reaches a limit.
void drift(float& velocity, float& step) {
    velocity += step;
    if (velocity <= -VELOCITY_LIMIT || velocity >= VELOCITY_LIMIT) step = -step;
}

void wrap_across(float& v) {
    if (v < -SPACE_HALF) v += 2 * SPACE_HALF;
    if (v > SPACE_HALF) v -= 2 * SPACE_HALF;
}

// getpixel and putpixel, straight on the rows of an 8-bit memory bitmap
// (back_buffer) with the same edges: the read is -1 off the bitmap, the
// write is dropped off the clipping rectangle.
struct StarCanvas {
    BITMAP* bmp;
    bool direct;
    int cl, ct, cr, cb;
};

StarCanvas star_canvas(BITMAP* bmp) {
    StarCanvas c{bmp, is_memory_bitmap(bmp) && bitmap_color_depth(bmp) == 8, 0, 0, bmp->w, bmp->h};
    if (bmp->clip) {
        c.cl = bmp->cl;
        c.ct = bmp->ct;
        c.cr = bmp->cr;
        c.cb = bmp->cb;
    }
    return c;
}

int read_pixel(const StarCanvas& c, ScreenPoint p) {
    if (!c.direct) return getpixel(c.bmp, p.sx, p.sy);
    if (p.sx < 0 || p.sy < 0 || p.sx >= c.bmp->w || p.sy >= c.bmp->h) return -1;
    return c.bmp->line[p.sy][p.sx];
}

void write_pixel(const StarCanvas& c, ScreenPoint p, int colour) {
    if (!c.direct) {
        putpixel(c.bmp, p.sx, p.sy, colour);
        return;
    }
    if (p.sx < c.cl || p.sy < c.ct || p.sx >= c.cr || p.sy >= c.cb) return;
    c.bmp->line[p.sy][p.sx] = static_cast<unsigned char>(colour);
}

void erase_star(const StarCanvas& c, const Star& s) {
    const ScreenPoint p = project_star(s);
    if (read_pixel(c, p) == s.colour) write_pixel(c, p, 0);
}

} // namespace

void init_starfield() {
    set_projection_viewport(0, 0, W, H);
    for (Star& s : stars) {
        s.x = float(game_rand() % 512000 - 256000);
        s.y = float(game_rand() % 512000 - 256000);
        s.z = float(game_rand() % 256000);
        // The projection divides by the depth. A seeded 0 is put at the far
        // end, where the wrap of move_stars would put a depth of 0 too; the
        // random draws stay as they are.
        if (s.z <= 0) s.z += SPACE_DEPTH;
        s.colour = STAR_COLOUR_FIRST + game_rand() % STAR_COLOURS;
    }
    star_velocity = {0, 0, 1000};
    star_step = {40, 80, -80};
    star_ticks = 0;
}

ScreenPoint project_star(const Star& star) {
    // Only a field never seeded has no depth; keep it off the bitmap rather
    // than divide by zero.
    if (!(star.z > 0)) return {-1, -1};
    float fx, fy;
    persp_project_f(star.x, star.y, star.z, &fx, &fy);
    // Depth is at least 1 and |x|, |y| at most 256000, so the result (far off
    // the screen at times) stays well inside an int.
    return {int(fx), int(fy)};
}

void set_stars_hidden(bool on) { hidden = on; }

void erase_stars() {
    if (hidden) return;
    const StarCanvas canvas = star_canvas(back_buffer);
    for (const Star& s : stars) erase_star(canvas, s);
}

void move_stars() {
    if (hidden) return;
    const StarCanvas canvas = star_canvas(back_buffer);
    if (++star_ticks % DRIFT_PERIOD == 0) {
        drift(star_velocity.x, star_step.x);
        drift(star_velocity.y, star_step.y);
        drift(star_velocity.z, star_step.z);
    }
    for (Star& s : stars) {
        erase_star(canvas, s);
        s.x += star_velocity.x;
        wrap_across(s.x);
        s.y += star_velocity.y;
        wrap_across(s.y);
        s.z += star_velocity.z;
        if (s.z <= 0) s.z += SPACE_DEPTH;
        if (s.z > SPACE_DEPTH) s.z -= SPACE_DEPTH;
        const ScreenPoint p = project_star(s);
        if (read_pixel(canvas, p) == 0) write_pixel(canvas, p, s.colour);
    }
}
