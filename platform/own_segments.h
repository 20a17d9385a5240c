// Shared memory of the player's alone.
#pragma once

// Refuses this process, from now on, any System V segment that other users
// may attach: shmget with a group or other permission bit fails with
// EACCES, a segment kept to its owner is still made. SDL's X11 window
// picture asks for mode 0777, and takes the server's attach as good without
// checking that the server found our segment and not another with the same
// id (a game in an IPC namespace of its own); refused, SDL sends the
// picture over the connection instead, always right. False when the kernel
// would not take the filter (or on a processor it is not written for).
bool refuse_open_segments();
