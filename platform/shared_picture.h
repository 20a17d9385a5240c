// The window's picture shared with the X server. While a mode is set, the
// library makes a System V segment for it (with mode 0777: any local user
// could attach it by id, read the picture and write into it) and has the
// server attach it, trusting that to succeed: a server that refuses (one in
// another IPC namespace, as containers have it) sends an error that Xlib's
// default handler makes fatal. Between begin and end, on the calling thread,
// both steps are ours instead: the segment is the player's alone from the
// start, the attachment is tried and checked before the library relies on
// it (a refusal, or a server that found some other segment by that id, and
// the library sends without sharing), and once attached it is marked to go
// with its last user, so a killed game leaves none behind.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

// `writable`: let the server also write into the segment (a shared pixmap
// on it needs that), falling back to reading only.
void shared_picture_begin(bool writable);
void shared_picture_end();

// A pixmap of the server's on the attached segment, showing `image` (which
// lies in it), or 0 when the server has none to give. Errors are caught.
Pixmap shared_picture_pixmap(Display* display, Window window, const XImage* image,
                             XShmSegmentInfo* segment);
