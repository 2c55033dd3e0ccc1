// Every asset request decompresses into fresh memory. With glibc's default
// thresholds the decoder's window and the answer are mmapped and unmapped on
// each request, and the page faults cost more than the decoding itself; keep
// such blocks on the heap for reuse instead. Memory use stays bounded by the
// largest answers in flight.
#pragma once

namespace app_lib::assets {

void tune_allocator_for_asset_serving();

}  // namespace app_lib::assets
