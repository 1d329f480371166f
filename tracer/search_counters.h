#pragma once

#include <cstdint>

// Counts the work of nearest-hit searches on the calling thread: object hit
// tests and hierarchy nodes visited. Only the counting bench build defines
// RAYTRACING_COUNT_SEARCH_WORK; elsewhere the counts compile to nothing, so
// the searches pay nothing for them.
#ifdef RAYTRACING_COUNT_SEARCH_WORK
inline thread_local int64_t ObjectTestCount = 0;
inline thread_local int64_t NodeVisitCount = 0;
inline void CountObjectTest() {
    ++ObjectTestCount;
}
inline void CountNodeVisit() {
    ++NodeVisitCount;
}
#else
inline void CountObjectTest() {}
inline void CountNodeVisit() {}
#endif
