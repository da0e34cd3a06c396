#include "fleet/ThreadHeaps.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fleet {

void keepThreadHeapsFew()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace fleet
