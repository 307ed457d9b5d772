#include "quillo/settings/NXSingleColumnListCtrl.h"

#include "platform/windows/Messages.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXSingleColumnListCtrl, CListCtrl)
  ON_WM_SIZE()
END_MESSAGE_MAP()

void NXSingleColumnListCtrl::OnSize(UINT type, int cx, int cy) {
  CListCtrl::OnSize(type, cx, cy);
  FitColumn();
}

void NXSingleColumnListCtrl::FitColumn() {
  RECT client{};
  GetClientRect(&client);
  CListCtrl::WindowProc(LVM_SETCOLUMNWIDTH, 0, client.right - 4);
}

// A width given to the column (the page's start sets one) gives way to the
// list's own: the column spans the control whatever its size.
LRESULT NXSingleColumnListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
  if ((message == LVM_SETCOLUMNWIDTH && result) || (message == LVM_INSERTCOLUMNW && result == 0)) FitColumn();
  return result;
}

BOOL NXSingleColumnListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && (header->code == HDN_BEGINTRACKW || header->code == HDN_BEGINTRACKA)) {
    *pResult = TRUE;  // the column's width is the list's
    return TRUE;
  }
  return CListCtrl::OnNotify(wParam, lParam, pResult);
}
