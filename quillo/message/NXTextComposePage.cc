/*
 * Sets up the plain-text compose page on top of its base: the constructor hands over the body view
 * and template and sets the body limit and menu bar, and the overrides make paste and signature
 * insertion work on plain body text.
 */
#include "quillo/message/NXTextComposePage.h"

#include "platform/controls/Edit.h"
#include "platform/windows/Clipboard.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/NXComposeToolPage.h"
#include "quillo/message/NXMessageSheet.h"

using namespace plat;

NXTextComposePage::NXTextComposePage(NXComposeData* data)
    : NXBaseComposePage(data, &m_bodyView, kTextPageTemplate) {
  m_bodyLimit = kTextComposeBodyLimit;
  m_menuBarId = kTextComposeMenuBar;
}

NXTextComposePage::~NXTextComposePage() = default;

void NXTextComposePage::SelectMenuBar(BOOL textOnly) {
  const UINT bar = textOnly ? kTextComposeMenuBar : kTextComposeCanvasMenuBar;
  if (bar == m_menuBarId) return;
  m_menuBarId = static_cast<uint16_t>(bar);
  // Without a window just the id is kept in m_menuBarId.
  if (m_hWnd) CreateMenuBar(bar);
}

uint64_t NXTextComposePage::GetPictureSize(int* /*count*/) {
  return SendToSheet(WM_NX_GETSHEETMODE) == kModeHandwrittenCompose ? kPictureRoomInHandwritten : 0;
}

void NXTextComposePage::Paste() {
  if (GetFocusedBody()) {
    m_bodyView.End();
    m_bodyView.PasteSpecial(CF_UNICODETEXT);
    return;
  }
  NXBaseComposePage::Paste();
}

void NXTextComposePage::InsertSignature() {
  std::u16string signature;
  GetCurrentSignature(&signature);
  std::u16string text = BodyText() + u"\r\n" + signature;
  // The limit covers body, line break and signature together, and the notice appears when
  // something was cut.
  if (CutAtCharacterLimit(&text, kTextComposeBodyLimit)) ShowNotice(m_hWnd, kSignatureCutNotice);
  ReplaceBodyText(text);
}

NXMessagePage* MakeTextComposePage(NXComposeData* data) { return new NXTextComposePage(data); }
