// Scratch sized at run time, on the stack of the calling frame and released
// when it returns: the library never allocates on the heap. Only frames of
// their own (TARNWICK_NOINLINE) use it, so that no caller's loop keeps
// the storage alive longer than one call.
#pragma once

#if defined(_MSC_VER)
#include <malloc.h>
#define TARNWICK_STACK_ALLOCATE(bytes) _alloca(bytes)
#else
#define TARNWICK_STACK_ALLOCATE(bytes) __builtin_alloca(bytes)
#endif
