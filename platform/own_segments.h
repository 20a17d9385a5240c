// Shared memory of the player's alone.
#pragma once

// From now on every System V segment this process makes is kept to its
// owner: shmget asked for group or other permission bits gets a segment
// without them (the filter traps the call and makes it again without
// them). SDL's X11 window picture asks for mode 0777: any local user could
// attach it by its id, read the live picture and write into it, even once
// it is removed. False when the kernel would not take the filter (or on a
// processor it is not written for): then nothing changed.
bool keep_segments_private();

// From now on shmget fails (EACCES) whatever it asks for: for a server that
// does not see our segments (another IPC namespace, another machine), so
// that SDL sends the picture over the connection instead. False when the
// kernel would not take the filter.
bool refuse_segments();
