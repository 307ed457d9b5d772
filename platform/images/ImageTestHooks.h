// Test switch of the image layer: remove the JPEG encoder, as on a device
// without one, to reach the failure paths of saving.
#pragma once

namespace plat::test {

void SetJpegEncoderInstalled(bool installed);  // default true
bool JpegEncoderInstalled();

}  // namespace plat::test
