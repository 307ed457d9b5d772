// The window wrapper of the platform's rich edit ("RichEdit20W", usable once
// riched20.dll is loaded). Positions count one per line break.
// UI thread only.
#pragma once
#include "platform/controls/Edit.h"
#include "platform/framework/Wnd.h"

class NXRichEditCtrl : public plat::CWnd {
 public:
  NXRichEditCtrl() = default;
  // The window goes first: the fields of a derived class may be in use.
  ~NXRichEditCtrl() override;

  // FALSE when the rich edit module is not loaded.
  plat::BOOL Create(plat::DWORD style, const plat::RECT& rect, plat::CWnd* parent, plat::UINT id);

  void SetSel(long start, long end);
  void GetSel(long& start, long& end) const;
  void PasteSpecial(plat::UINT format, plat::DWORD aspect = 0, uintptr_t param = 0);
  plat::BOOL SetReadOnly(plat::BOOL readOnly = plat::TRUE);
};
