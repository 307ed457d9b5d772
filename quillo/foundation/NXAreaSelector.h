// The area-selection mode of the program's text fields: with only the arrow
// keys and the action key, the first Enter starts the mode (the caret moves,
// typing does nothing), the second fixes the anchor so that arrows extend the
// selection, the third ends it. The field's parent hears WM_NX_AREASELECT 1,
// 2 and 0 (lParam the field) and shows the soft keys of each step.
//
// A second base of a field class: the field sets its window as owner and
// routes its keys, characters, taps and dialog code through the On* calls
// below. UI thread only.
#pragma once
#include "platform/windows/Ime.h"
#include "platform/windows/WinTypes.h"

class NXAreaSelector {
 public:
  NXAreaSelector() = default;
  virtual ~NXAreaSelector() = default;
  NXAreaSelector(const NXAreaSelector&) = delete;
  NXAreaSelector& operator=(const NXAreaSelector&) = delete;

  // Starts the mode: the field's input context is taken away, so that typed
  // text never reaches it. Nothing when the mode is on.
  virtual void Begin();
  // Ends the mode and gives the input context back. Nothing when off.
  virtual void End();
  // The action key: off -> Begin, on -> StartMarking, marking -> End.
  // True when Enter was taken; a field that answers false keeps its Enter.
  virtual bool Advance();
  void StartMarking();

  bool IsActive() const { return m_active; }
  bool IsMarking() const { return m_marking; }

  // True when the key or character was taken (the field skips its own
  // handling). Enter advances; in the mode only the arrows move the caret,
  // and while marking they arrive with Shift held.
  bool OnKeyDown(plat::UINT vk);
  bool OnChar(plat::UINT ch);
  // The field's dialog code: arrows wanted in the mode; never "select all on
  // entry", which would mark the whole text when tabbing in.
  plat::LRESULT GetDlgCode(plat::LRESULT answer) const;
  // A tap while marking ends the mode; the tap itself goes on as usual.
  void OnTap();

 protected:
  void SetOwnerEdit(plat::HWND edit) { m_ownerEdit = edit; }
  plat::HWND OwnerEdit() const { return m_ownerEdit; }

 private:
  void Notify(plat::WPARAM step, plat::LPARAM lParam) const;

  bool m_active = false;
  bool m_marking = false;
  // The character of an Enter this selector took; it must not reach the
  // field as a line break.
  bool m_swallowReturn = false;
  plat::HWND m_ownerEdit = nullptr;
  plat::HIMC m_savedContext = nullptr;
};
