/*
 * Fills a combo box and names_ from the same load of account names and keeps one entry selected
 * across refills. Attaching the window runs the first Reload; later calls refill the box and pass
 * the former name to SelectByName. Key presses either move the selection or focus here or go on to
 * the base class, and the reflected colour message answers with the brush that RenewBrush made.
 */
#include "quillo/core/NXAccountSelector.h"

#include "platform/drawing/SystemColors.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"

using plat::TRUE;

BEGIN_MESSAGE_MAP(NXAccountSelector, plat::CComboBox)
  ON_WM_KEYDOWN()
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

plat::BOOL NXAccountSelector::PreCreateWindow(plat::CREATESTRUCTW& cs) {
  // Made ahead of the window, so the first colour message already finds a brush.
  RenewBrush();
  cs.style |= plat::CBS_DROPDOWNLIST;
  return plat::CComboBox::PreCreateWindow(cs);
}

void NXAccountSelector::RenewBrush() {
  brush_.DeleteObject();
  brush_.CreateSolidBrush(plat::GetSysColor(plat::COLOR_BTNFACE));
}

void NXAccountSelector::PreSubclassWindow() {
  plat::CComboBox::PreSubclassWindow();
  Reload();
}

std::u16string NXAccountSelector::SelectedName() const {
  int index = GetCurSel();
  if (index < 0) return {};
  plat::CString text;
  GetLBText(index, text);
  return std::u16string(text.GetString());
}

void NXAccountSelector::Reload() {
  const bool hadSelection = GetCount() > 0;
  // Read before ResetContent, which discards the entries the name comes from.
  std::u16string previous = hadSelection ? SelectedName() : std::u16string();
  ResetContent();
  names_.clear();
  LoadAccountNames(&names_);
  for (const std::u16string& name : names_) AddString(name.c_str());
  if (hadSelection && !names_.empty())
    SelectByName(previous);
  else
    SetCurSel(0);
}

void NXAccountSelector::SelectByName(const std::u16string& name) {
  int index = FindStringExact(-1, name.c_str());
  // The list's search ignores case; the account's name must match exactly.
  while (index >= 0) {
    plat::CString text;
    GetLBText(index, text);
    if (name == text.GetString()) break;
    // The search wraps past the last entry, so an index that does not grow means all matches were
    // seen. With "ann" at 1 and "Ann" at 3, "ANN" visits 1, 3, then 1 again, and falls back to
    // entry 0.
    int next = FindStringExact(index, name.c_str());
    index = next > index ? next : -1;
  }
  if (index < 0 || SetCurSel(index) < 0) SetCurSel(0);
}

void NXAccountSelector::OnKeyDown(plat::UINT ch, plat::UINT repeat, plat::UINT flags) {
  const bool dropped = GetDroppedState() != 0;
  const int count = GetCount();
  if (ch == plat::VK_UP && GetCurSel() == 0) {
    SetCurSel(count - 1);
    // SetCurSel sends no notification by itself, so with the list closed the parent is told here.
    if (!dropped)
      GetParent()->SendMessage(plat::WM_COMMAND, plat::MAKEWPARAM(GetDlgCtrlID(), plat::CBN_SELENDOK),
                               reinterpret_cast<plat::LPARAM>(GetSafeHwnd()));
    return;
  }
  if (ch == plat::VK_DOWN) {
    if (!dropped) {
      ShowDropDown(TRUE);
      return;
    }
    if (GetCurSel() == count - 1) {
      SetCurSel(0);
      return;
    }
  }
  if (ch == plat::VK_RIGHT && !dropped) {
    if (tree_) plat::SetFocus(tree_);
    return;
  }
  plat::CComboBox::OnKeyDown(ch, repeat, flags);
}

plat::HBRUSH NXAccountSelector::CtlColor(plat::CDC* dc, plat::UINT) {
  if (dc) dc->SetBkColor(plat::GetSysColor(plat::COLOR_BTNFACE));
  return static_cast<plat::HBRUSH>(brush_);
}
