// The font of the message windows: the system's UI font size in the
// program's face, remembered so that a page can tell when the user changed
// the size. UI thread only.
#pragma once
#include "platform/drawing/GdiText.h"
#include "platform/framework/GdiObjects.h"

class MailFont : public plat::CFont {
 public:
  MailFont() = default;

  // Every mail font starts from this: a pixel height (drawn as the
  // character height) and normal or bold weight.
  static void FillLogFont(plat::LOGFONT* lf, int height, bool bold);

  // The system font size in pixels, halved (toward zero) when asked. False
  // when the size cannot be read or the font cannot be made; the old font
  // is gone either way.
  bool CreateFromSystemSize(bool half, bool bold);
  // The same, underlined (the links' font); failures go to the debug output.
  bool CreateUnderline(bool half, bool bold);
  // The system size in points, converted with the context's vertical
  // resolution.
  bool CreateFromPointSize(plat::CDC* dc, bool half, bool bold);

  // True when the system pixel size can be read and is not the one this
  // font was made with.
  bool IsSystemSizeChanged() const;

  // The pixel height the font was made with; 0 before.
  int Height() const { return m_height; }

 private:
  bool Make(int height, bool bold, bool underline);

  int m_height = 0;
};
