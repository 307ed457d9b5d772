// The main window's drop-down list of account names (control 1025), in the
// data layer's order. Up on the first entry wraps to the last and switches
// at once; Down opens the list; Right gives the focus to the folder tree.
// UI thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/framework/GdiObjects.h"
#include "platform/framework/ListBoxCtrls.h"

class NXAccountSelector : public plat::CComboBox {
 public:
  NXAccountSelector() = default;

  // Refills the names, keeping the selected name when it is still there.
  void Reload();
  // The first entry of exactly this name, else entry 0.
  void SelectByName(const std::u16string& name);
  void SetTreeWindow(plat::HWND tree) { tree_ = tree; }
  // The background brush follows the system colour.
  void RenewBrush();
  const std::vector<std::u16string>& Names() const { return names_; }
  // The selected entry's name; empty when nothing is selected.
  std::u16string SelectedName() const;

  plat::BOOL PreCreateWindow(plat::CREATESTRUCTW& cs) override;
  // The window layer's combo box is made before this object sees its
  // messages: the names are read here.
  void PreSubclassWindow() override;

 protected:
  void OnKeyDown(plat::UINT ch, plat::UINT repeat, plat::UINT flags);
  plat::HBRUSH CtlColor(plat::CDC* dc, plat::UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<std::u16string> names_;
  plat::HWND tree_ = nullptr;
  plat::CBrush brush_;
};
