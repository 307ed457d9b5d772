/*
 * Moves a text field through three steps held in m_active and m_marking: off, on and marking. A
 * key reaches OnKeyDown first and its character OnChar after, and m_swallowReturn links the two
 * for Enter. Begin and End belong together, since End puts back the input context that Begin
 * saved.
 */
#include "quillo/foundation/NXAreaSelector.h"

#include "platform/windows/DialogManager.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"

using namespace plat;

void NXAreaSelector::Notify(WPARAM step, LPARAM lParam) const {
  if (HWND parent = m_ownerEdit ? GetParent(m_ownerEdit) : nullptr)
    SendMessageW(parent, WM_NX_AREASELECT, step, lParam);
}

void NXAreaSelector::Begin() {
  // A second pass would save the null context set by the first, and End could no longer give the
  // field its own one back.
  if (m_active) return;
  m_savedContext = ImmAssociateContext(m_ownerEdit, nullptr);
  m_active = true;
  m_marking = false;
  Notify(1, 0);
}

void NXAreaSelector::StartMarking() {
  m_marking = true;
  Notify(2, 0);
}

void NXAreaSelector::End() {
  if (!m_active) return;
  ImmAssociateContext(m_ownerEdit, m_savedContext);
  m_savedContext = nullptr;
  // Sent while m_active is still set, so a parent that asks IsActive inside the message gets true.
  Notify(0, reinterpret_cast<LPARAM>(m_ownerEdit));
  m_active = false;
  m_marking = false;
}

bool NXAreaSelector::Advance() {
  if (!m_active) {
    Begin();
  } else if (!m_marking) {
    StartMarking();
  } else {
    End();
  }
  return true;
}

bool NXAreaSelector::OnKeyDown(UINT vk) {
  if (vk == VK_RETURN) {
    // A field whose Advance declines keeps Enter as a line break.
    m_swallowReturn = Advance();
    return m_swallowReturn;
  }
  if (!m_active) return false;
  if (vk < VK_LEFT || vk > VK_DOWN) return true;
  // The arrow typed below comes back here with Shift down and passes, so it is not typed again.
  if (!m_marking || GetKeyState(VK_SHIFT) < 0) return false;
  // The edit extends its selection on Shift+arrow: type that instead.
  keybd_event(static_cast<BYTE>(VK_SHIFT), 0, KEYEVENTF_SILENT, 0);
  keybd_event(static_cast<BYTE>(vk), 0, KEYEVENTF_SILENT, 0);
  keybd_event(static_cast<BYTE>(VK_SHIFT), 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  return true;
}

bool NXAreaSelector::OnChar(UINT ch) {
  const bool enterChar = m_swallowReturn && ch == u'\r';
  m_swallowReturn = false;
  if (enterChar) return true;
  if (!m_active) return false;
  if (ch == 8) End();
  return true;
}

LRESULT NXAreaSelector::GetDlgCode(LRESULT answer) const {
  if (m_active) answer |= DLGC_WANTARROWS;
  return answer & ~DLGC_HASSETSEL;
}

void NXAreaSelector::OnTap() {
  if (m_marking) End();
}
