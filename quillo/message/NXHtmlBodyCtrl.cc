#include "quillo/message/NXHtmlBodyCtrl.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXHtmlBodyCtrl, NXMailRichEditCtrl)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

int NXHtmlBodyCtrl::LinkKindOf(std::u16string_view text) { return text.empty() ? kLinkNone : kLinkWeb; }
bool NXHtmlBodyCtrl::GetHtml(std::u16string*, bool) { return false; }
bool NXHtmlBodyCtrl::GetCaretScreenRect(RECT*) { return false; }
int NXHtmlBodyCtrl::GetLinkKind() { return kLinkNone; }
void NXHtmlBodyCtrl::GetLinkText(std::u16string* text) { text->clear(); }
void NXHtmlBodyCtrl::MoveCaretToFirstVisibleLine() { NXMailRichEditCtrl::MoveCaretToFirstVisibleLine(); }
bool NXHtmlBodyCtrl::HasNoLink() { return true; }
void NXHtmlBodyCtrl::GetLinkRange(long* first, long* last) { *first = *last = -1; }
bool NXHtmlBodyCtrl::ResetDocument() { return true; }
void NXHtmlBodyCtrl::StartMarking() {}
void NXHtmlBodyCtrl::GetCaretPoint(POINT* pt) { *pt = POINT{0, 0}; }
void NXHtmlBodyCtrl::Begin() { NXAreaSelector::Begin(); }
void NXHtmlBodyCtrl::End() { NXAreaSelector::End(); }
bool NXHtmlBodyCtrl::Advance() { return false; }
BOOL NXHtmlBodyCtrl::PreTranslateMessage(MSG* msg) { return NXMailRichEditCtrl::PreTranslateMessage(msg); }
void NXHtmlBodyCtrl::PreSubclassWindow() { NXMailRichEditCtrl::PreSubclassWindow(); }
void NXHtmlBodyCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) { NXMailRichEditCtrl::OnKeyDown(vk, repeat, flags); }
