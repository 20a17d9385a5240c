// The processor's vector instructions. SSE2 where the compiler targets it
// (every x86-64); elsewhere plain C++ that gives the same bytes. A build
// with ZERU_PORTABLE takes the plain paths on x86 too: the tests run both.
#pragma once

#if defined(__SSE2__) && !defined(ZERU_PORTABLE)
#define ZERU_SSE2 1
#include <emmintrin.h>
#else
#define ZERU_SSE2 0
#endif
