#include "present/particles.h"
// placeholder until the presentation lands
Particle* particle_head = nullptr;
Particle* particle_tail = nullptr;
void spawn_particle(int, int, int, int) {}
void update_particles() {}
void free_particles() {}
