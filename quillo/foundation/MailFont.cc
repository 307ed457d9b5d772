/*
 * Makes fonts sized from the system's UI metrics. The three Create methods share one path: delete
 * the old font, read the size, store the height in m_height, then have Make fill a LOGFONT and
 * create the font. IsSystemSizeChanged later compares that stored height with a fresh reading.
 */
#include "quillo/foundation/MailFont.h"

#include <string>

#include "platform/debug/DebugOutput.h"
#include "platform/drawing/Gdi.h"
#include "platform/shell/ShellScreen.h"

using namespace plat;

namespace {

// The system font size in pixels; false when it cannot be read.
bool SystemPixelSize(int* pixels) {
  DWORD value = 0;
  if (SHGetUIMetrics(SHUIM_FONTSIZE_PIXEL, &value, sizeof value, nullptr) != S_OK) return false;
  *pixels = static_cast<int>(value);
  return true;
}

}  // namespace

void MailFont::FillLogFont(LOGFONT* lf, int height, bool bold) {
  *lf = LOGFONT{};
  // Negative means character height; a positive value would mean cell height, which includes the
  // internal leading.
  lf->lfHeight = -height;
  lf->lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf->lfCharSet = DEFAULT_CHARSET;
  const std::u16string face = u"ＭＳ Ｐゴシック";
  std::char_traits<char16_t>::copy(lf->lfFaceName, face.c_str(), face.size() + 1);
}

bool MailFont::Make(int height, bool bold, bool underline) {
  LOGFONT lf;
  FillLogFont(&lf, height, bold);
  lf.lfUnderline = underline ? 1 : 0;
  return CreateFontIndirect(&lf) != FALSE;
}

bool MailFont::CreateFromSystemSize(bool half, bool bold) {
  DeleteObject();
  int pixels = 0;
  if (!SystemPixelSize(&pixels)) return false;
  // The halved value is stored, so IsSystemSizeChanged reports true for a half font: 12 against
  // 24.
  m_height = half ? pixels / 2 : pixels;
  return Make(m_height, bold, false);
}

bool MailFont::CreateUnderline(bool half, bool bold) {
  DeleteObject();
  int pixels = 0;
  if (!SystemPixelSize(&pixels)) {
    OutputDebugString(u"MailFont::SHGetUIMetrics() Error\r\n");
    return false;
  }
  m_height = half ? pixels / 2 : pixels;
  if (Make(m_height, bold, true)) return true;
  OutputDebugString(u"MailFont::CreateFontIndirectW() Error\r\n");
  return false;
}

bool MailFont::CreateFromPointSize(CDC* dc, bool half, bool bold) {
  DeleteObject();
  DWORD points = 0;
  if (!dc || SHGetUIMetrics(SHUIM_FONTSIZE_POINT, &points, sizeof points, nullptr) != S_OK) return false;
  const int dpi = dc->GetDeviceCaps(LOGPIXELSY);
  // 72 points make an inch, and adding 36 rounds to the nearest pixel: 11 points at 96 dpi give
  // 1092 / 72 = 15.
  int pixels = (static_cast<int>(points) * dpi + 36) / 72;
  if (half) pixels /= 2;
  m_height = pixels;
  return Make(m_height, bold, false);
}

bool MailFont::IsSystemSizeChanged() const {
  int pixels = 0;
  // A failed reading counts as unchanged.
  return SystemPixelSize(&pixels) && pixels != m_height;
}
