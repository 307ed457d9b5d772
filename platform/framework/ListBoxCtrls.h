// Framework wrappers of the list box and the drop-down combo box: CListBox
// and CComboBox. Text reads with a buffer and no capacity trust the caller
// to have sized it with GetTextLen / GetLBTextLen; the forms with a capacity
// or a CString never write past what they are given.
//
// An owner-drawn CListBox draws in DrawItem and measures in MeasureItem
// (both reflected from the parent); a class that does not override them
// leaves the work to the parent's own handling.
#pragma once
#include "platform/framework/String.h"
#include "platform/framework/Wnd.h"

namespace plat {

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetSel(int index) const;
  int GetTopIndex() const;
  int SetTopIndex(int index);
  int GetCaretIndex() const;
  int SetCaretIndex(int index, BOOL scroll = TRUE);
  int GetHorizontalExtent() const;
  void SetHorizontalExtent(int extent);
  uintptr_t GetItemData(int index) const;
  int SetItemData(int index, uintptr_t data);
  void* GetItemDataPtr(int index) const;
  int SetItemDataPtr(int index, void* data);
  int GetItemRect(int index, RECT* rect) const;
  UINT ItemFromPoint(POINT pt, BOOL& outside) const;
  int GetItemHeight(int index) const;
  int SetItemHeight(int index, UINT height);
  int GetText(int index, char16_t* buffer) const;
  int GetText(int index, char16_t* buffer, int capacity) const;
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const;
  int AddString(const char16_t* text);
  int InsertString(int index, const char16_t* text);
  int DeleteString(UINT index);
  void ResetContent();
  int FindString(int startAfter, const char16_t* text) const;
  int FindStringExact(int startAfter, const char16_t* text) const;
  int SelectString(int startAfter, const char16_t* text);

  virtual void DrawItem(DRAWITEMSTRUCT* dis);
  virtual void MeasureItem(MEASUREITEMSTRUCT* mis);

 protected:
  DECLARE_MESSAGE_MAP()
  bool m_declined = false;  // the base DrawItem / MeasureItem ran
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  uintptr_t GetItemData(int index) const;
  int SetItemData(int index, uintptr_t data);
  void* GetItemDataPtr(int index) const;
  int SetItemDataPtr(int index, void* data);
  int GetLBText(int index, char16_t* buffer) const;
  int GetLBText(int index, char16_t* buffer, int capacity) const;
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const;
  int AddString(const char16_t* text);
  int InsertString(int index, const char16_t* text);
  int DeleteString(UINT index);
  void ResetContent();
  int FindString(int startAfter, const char16_t* text) const;
  int FindStringExact(int startAfter, const char16_t* text) const;
  int SelectString(int startAfter, const char16_t* text);
  void ShowDropDown(BOOL show = TRUE);
  BOOL GetDroppedState() const;
  void GetDroppedControlRect(RECT* rect) const;
  int GetItemHeight(int index) const;
  int SetItemHeight(int index, UINT height);
  int SetExtendedUI(BOOL extended = TRUE);
  BOOL GetExtendedUI() const;
  int GetTopIndex() const;
  int SetTopIndex(int index);
};

}  // namespace plat
