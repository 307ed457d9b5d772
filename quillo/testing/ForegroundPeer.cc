// Another program of the session for the two-process tests: it shows one
// window, which takes the foreground, and runs until it is killed.
// Argument: the device root.
#include "platform/files/FileTestHooks.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  plat::test::SetDeviceRoot(argv[1]);
  plat::HWND window = plat::CreateWindowExW(0, u"Dialog", u"peer", plat::WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                            nullptr, nullptr, nullptr);
  if (!window) return 3;
  return plat::RunMessageLoop();
}
