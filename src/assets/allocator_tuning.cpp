/*
 * Sets glibc's malloc thresholds process-wide: 16 MiB for mmap, 64 MiB for trimming.
 */
#include "assets/allocator_tuning.h"

#include <malloc.h>

namespace app_lib::assets {

void tune_allocator_for_asset_serving() {
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace app_lib::assets
