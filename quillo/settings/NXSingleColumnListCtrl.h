// A report list with one column that always spans the control and cannot
// be resized from its header. UI thread only.
#pragma once
#include "platform/framework/ListCtrls.h"

class NXSingleColumnListCtrl : public plat::CListCtrl {
 protected:
  plat::BOOL OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* pResult) override;
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
  void OnSize(plat::UINT type, int cx, int cy);

 private:
  void FitColumn();
  DECLARE_MESSAGE_MAP()
};
