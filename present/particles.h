// Sparks thrown off by burning cells.
#pragma once

struct Particle {
    int x;
    int y;
    int dx;
    int dy;
    int colour;      // 128..148
    int saved_pixel; // the pixel under it after its last move
    int life;        // 25 at spawn
    Particle* next;
};

extern Particle* particle_head; // oldest
extern Particle* particle_tail; // newest

void spawn_particle(int x, int y, int dx, int dy);
void update_particles();
void free_particles();
