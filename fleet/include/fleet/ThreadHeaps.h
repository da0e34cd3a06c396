#pragma once
// A run's worker threads each get a heap of their own from glibc's allocator
// (up to eight per core), and each heap keeps pages the others cannot reuse:
// with 32 workers that is a fifth of a site run's memory. Called first thing
// in main, before any thread starts, it keeps the heaps to two. A no-op where
// the C library is not glibc.

namespace fleet {

void keepThreadHeapsFew();

}  // namespace fleet
