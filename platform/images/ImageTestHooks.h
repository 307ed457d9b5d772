// Test switch of the image layer: remove the JPEG encoder, as on a device
// without one, to reach the failure paths of saving.
#pragma once
#include <cstdint>

namespace plat::test {

void SetJpegEncoderInstalled(bool installed);  // default true
bool JpegEncoderInstalled();

// The decoding budget (default kMaxDecodedBytes) and what decoded pictures
// still hold of it.
void SetDecodeBudget(int64_t bytes);
int64_t DecodedBytesHeld();

}  // namespace plat::test
