#include "quillo/settings/NXSingleColumnListCtrl.h"

#include "platform/windows/Messages.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXSingleColumnListCtrl, CListCtrl)
  ON_WM_SIZE()
END_MESSAGE_MAP()

void NXSingleColumnListCtrl::OnSize(UINT type, int cx, int cy) {
  CListCtrl::OnSize(type, cx, cy);
  RECT client{};
  GetClientRect(&client);
  SendMessage(LVM_SETCOLUMNWIDTH, 0, client.right - 4);
}

BOOL NXSingleColumnListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && (header->code == HDN_BEGINTRACKW || header->code == HDN_BEGINTRACKA)) {
    *pResult = TRUE;  // the column's width is the list's
    return TRUE;
  }
  return CListCtrl::OnNotify(wParam, lParam, pResult);
}
