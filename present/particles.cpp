// Sparks: single pixels drawn straight into back_buffer, each remembering the
// pixel it covers so it can be taken off again without a redraw.
#include "shell/random.h"
#include "present/particles.h"

#include "present/frame.h"
#include "shell/settings.h"

#include <cstdlib>

Particle* particle_head = nullptr;
Particle* particle_tail = nullptr;

namespace {

constexpr int PARTICLE_LIFE = 25;
constexpr int PARTICLE_COLOUR_FIRST = 128;
constexpr int PARTICLE_COLOURS = 21; // 128..148

} // namespace

void spawn_particle(int x, int y, int dx, int dy) {
    Particle* p = static_cast<Particle*>(std::malloc(sizeof(Particle)));
    if (!p) fatal_error("malloc(Particle) failed");
    if (dx == 0 && dy == 0) dx = 1; // nothing stands still
    p->x = x;
    p->y = y;
    p->dx = dx;
    p->dy = dy;
    p->colour = PARTICLE_COLOUR_FIRST + game_rand() % PARTICLE_COLOURS;
    // The first erase runs before the first move and restores saved_pixel
    // only where the pixel already shows this colour (another spark, or a
    // burning cell's own artwork). Saving the colour itself makes that erase
    // put back what is there, never a wrong colour.
    p->saved_pixel = p->colour;
    p->life = PARTICLE_LIFE;
    p->next = nullptr;
    if (!particle_tail)
        particle_head = p;
    else
        particle_tail->next = p;
    particle_tail = p;
}

void update_particles() {
    BITMAP* bmp = back_buffer;
    // Erase, head to tail; a pixel repainted since the last draw is left alone.
    for (Particle* p = particle_head; p; p = p->next)
        if (getpixel(bmp, p->x, p->y) == p->colour) putpixel(bmp, p->x, p->y, p->saved_pixel);
    // Move every spark before any is drawn, so none saves another's colour.
    for (Particle* p = particle_head; p; p = p->next) {
        p->x += p->dx;
        p->y += p->dy;
        --p->life;
        p->saved_pixel = getpixel(bmp, p->x, p->y); // -1 off the bitmap: never erased
    }
    for (Particle* p = particle_head; p; p = p->next)
        if (p->life != 0) putpixel(bmp, p->x, p->y, p->colour);
    // All live the same time and are appended in order, so the dead ones are
    // always at the front.
    while (particle_head && particle_head->life == 0) {
        Particle* dead = particle_head;
        particle_head = dead->next;
        std::free(dead);
    }
    if (!particle_head) particle_tail = nullptr;
}

void free_particles() {
    Particle* p = particle_head;
    while (p) {
        Particle* next = p->next;
        std::free(p);
        p = next;
    }
    particle_head = nullptr;
    particle_tail = nullptr;
}
