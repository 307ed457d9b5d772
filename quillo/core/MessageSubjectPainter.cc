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

// The text as drawn, a pictogram's cell character in its place, and the
// pen position after each of its units, measured in one pass.
struct ShownText {
  std::u16string units;
  std::vector<int> after;
  int Before(size_t i) const { return i == 0 ? 0 : after[i - 1]; }
};

ShownText MeasureShown(HDC dc, std::u16string_view text) {
  ShownText s{std::u16string(text), std::vector<int>(text.size())};
  for (size_t i = 0; i < s.units.size(); i += CharLength(s.units, i))
    if (IsPictogram(s.units[i])) s.units[i] = kPictureCell;
  if (!s.units.empty())
    GetTextExtentExPoint(dc, s.units.data(), static_cast<int>(s.units.size()), 0, nullptr, s.after.data(), nullptr);
  return s;
}

int Width(HDC dc, std::u16string_view units) {
  SIZE size{};
  GetTextExtentPoint32(dc, units.data(), static_cast<int>(units.size()), &size);
  return size.cx;
}

}  // namespace

std::u16string FitSubjectText(HDC dc, std::u16string_view text, int width) {
  if (text.empty()) return {};
  const ShownText shown = MeasureShown(dc, text);
  if (shown.after.back() <= width) return std::u16string(text);
  // Character starts.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); i += CharLength(text, i)) starts.push_back(i);
  const int dots = Width(dc, kEllipsis);
  size_t keep = starts.size() > 1 ? starts[1] : text.size();  // at least one character
  for (size_t n = starts.size() - 1; n >= 2; --n) {
    if (shown.Before(starts[n]) + dots <= width) {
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
  const ShownText shown = MeasureShown(dc, view);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // Runs of plain characters go out in one call each: advances add up, so
  // every glyph lands where it would one by one. A character is drawn only
  // when it starts inside the area.
  size_t i = 0;
  while (i < view.size() && area.left + shown.Before(i) < area.right) {
    const int x = area.left + shown.Before(i);
    if (IsPictogram(view[i])) {
      const int w = shown.after[i] - shown.Before(i);
      ExtTextOut(dc, x, area.top, ETO_CLIPPED, &area, &kPictureCell, 1, nullptr);
      // The glyph covers its cell, kept inside the subject's area.
      RECT cell{x, area.top, std::min(x + w, static_cast<int>(area.right)), area.top + tm.tmHeight};
      DrawPictureChar(dc, cell, view[i], tm.tmHeight - tm.tmInternalLeading);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < view.size() && !IsPictogram(view[end]) && area.left + shown.Before(end) < area.right)
      end += CharLength(view, end);
    ExtTextOut(dc, x, area.top, ETO_CLIPPED, &area, view.data() + i, static_cast<unsigned>(end - i), nullptr);
    i = end;
  }
}
