#pragma once
// Marks memory that a pool holds but nobody owns, so that the sanitizer build reports a use of a
// block after it was given back. Only the pools' sources include it.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CRUMB_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define CRUMB_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define CRUMB_POISON(address, size) ((void)(address), (void)(size))
#define CRUMB_UNPOISON(address, size) ((void)(address), (void)(size))
#endif
