// A second process for the session tests: it shows a main window and notes
// what reaches it in a file. Arguments: device root, module path, note file.
#include <cstdio>
#include <string>

#include "platform/files/FileTestHooks.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Session.h"
#include "platform/windows/Windows.h"

namespace {

std::string g_notes;

void Note(const std::string& line) {
  std::FILE* f = std::fopen(g_notes.c_str(), "a");
  if (!f) return;
  std::fputs((line + "\n").c_str(), f);
  std::fclose(f);
}

plat::LRESULT MainProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  using namespace plat;
  switch (msg) {
    case WM_USER + 6: Note("posted " + std::to_string(wParam)); return 0;
    case WM_USER + 7: Note("text " + WideToUtf8(reinterpret_cast<const char16_t*>(wParam))); return 42;
    case WM_USER + 8: return GetActiveWindow() == hwnd ? 1 : 2;
    case WM_USER + 9: {  // the session's clipboard as this process sees it
      if (!OpenClipboard(hwnd)) return -1;
      auto* text = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT));
      if (text) Note("clip " + WideToUtf8(text));
      CloseClipboard();
      return text ? 1 : 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace plat;
  if (argc < 4) return 2;
  test::SetDeviceRoot(argv[1]);
  SetModuleFileName(Utf8ToWide(argv[2]));
  g_notes = argv[3];
  RegisterTextMessage(WM_USER + 7, TextParam::kWParam);
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = u"WCE_QuilloMainFrame";
  RegisterClassW(&wc);
  HWND main = CreateWindowExW(0, u"WCE_QuilloMainFrame", u"T-LUMA5メール ", WS_VISIBLE, 0, 0, 480, 640, nullptr,
                              nullptr, nullptr, nullptr);
  if (!main) return 3;
  return RunMessageLoop();
}
