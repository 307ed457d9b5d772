#include "quillo/core/MessageSubjectPainter.h"

#include <algorithm>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "quillo/pads/NXPictureCharSet.h"
#include "quillo/pads/PictureCharCodes.h"

using namespace plat;

namespace {

constexpr char16_t kEllipsis[] = u"...";
// A pictogram takes the cell of this character; its glyph covers it.
constexpr char16_t kPictureCell = u'\u3013';

bool IsPictogram(char16_t ch) { return GetPictureCharIndex(ch) >= 0 || GetWebPictureCharIndex(ch) >= 0; }

// The units of the character at `i`: a surrogate pair stays whole.
size_t CharLength(std::u16string_view text, size_t i) {
  bool pair = i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
              text[i + 1] <= 0xDFFF;
  return pair ? 2 : 1;
}

// The units drawn for the character at `i` (a pictogram's cell character).
std::u16string_view Shown(std::u16string_view text, size_t i) {
  if (IsPictogram(text[i])) return std::u16string_view(&kPictureCell, 1);
  return text.substr(i, CharLength(text, i));
}

int Width(HDC dc, std::u16string_view units) {
  SIZE size{};
  GetTextExtentPoint32(dc, units.data(), static_cast<int>(units.size()), &size);
  return size.cx;
}

}  // namespace

std::u16string FitSubjectText(HDC dc, std::u16string_view text, int width) {
  if (text.empty()) return {};
  // Character starts and the width up to each.
  std::vector<size_t> starts;
  std::vector<int> before;
  int total = 0;
  for (size_t i = 0; i < text.size(); i += CharLength(text, i)) {
    starts.push_back(i);
    before.push_back(total);
    total += Width(dc, Shown(text, i));
  }
  if (total <= width) return std::u16string(text);
  const int dots = Width(dc, kEllipsis);
  size_t keep = starts.size() > 1 ? starts[1] : text.size();  // at least one character
  for (size_t n = starts.size() - 1; n >= 2; --n) {
    if (before[n] + dots <= width) {
      keep = starts[n];
      break;
    }
  }
  return std::u16string(text.substr(0, keep)) + kEllipsis;
}

void DrawSubjectText(HDC dc, std::u16string_view text, const RECT& area) {
  if (area.right <= area.left || text.empty()) return;
  const std::u16string fitted = FitSubjectText(dc, text, area.right - area.left);
  const std::u16string_view view(fitted);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  int x = area.left;
  for (size_t i = 0; i < view.size() && x < area.right; i += CharLength(view, i)) {
    std::u16string_view shown = Shown(view, i);
    const int w = Width(dc, shown);
    ExtTextOut(dc, x, area.top, ETO_CLIPPED, &area, shown.data(), static_cast<unsigned>(shown.size()), nullptr);
    if (IsPictogram(view[i])) {
      // The glyph covers its cell, kept inside the subject's area.
      RECT cell{x, area.top, std::min(x + w, static_cast<int>(area.right)), area.top + tm.tmHeight};
      DrawPictureChar(dc, cell, view[i], tm.tmHeight);
    }
    x += w;
  }
}
