/*
 * Builds the table of functions that create the program's concrete pages and keeps the one shared
 * copy of it.
 */
#include "quillo/message/MessagePages.h"

#include "quillo/message/NXBaseMessagePage.h"
#include "quillo/message/NXHtmlComposePage.h"
#include "quillo/message/NXHtmlViewPage.h"
#include "quillo/message/NXPictureViewToolPage.h"
#include "quillo/message/NXTextComposePage.h"
#include "quillo/message/NXTextViewPage.h"
#include "quillo/pads/NXTegakiToolPage.h"

NXMessagePageMakers DefaultMessagePageMakers() {
  NXMessagePageMakers makers;
  // The concrete pages put their makers here as they come.
  makers.textView = [](NXComposeData* data) -> NXMessagePage* { return new NXTextViewPage(data); };
  makers.htmlView = [](NXComposeData* data) -> NXMessagePage* { return new NXHtmlViewPage(data); };
  makers.textCompose = MakeTextComposePage;
  makers.htmlCompose = [](NXComposeData* data) -> NXMessagePage* { return new NXHtmlComposePage(data); };
  makers.selectTextMenuBar = [](NXMessagePage* page, plat::BOOL textOnly) {
    // The cast yields null for a page of another kind, or for no page, and the call then does
    // nothing.
    if (auto* text = dynamic_cast<NXTextComposePage*>(page)) text->SelectMenuBar(textOnly);
  };
  makers.focusFromTabs = [](NXMessagePage* page) {
    if (auto* base = dynamic_cast<NXBaseMessagePage*>(page)) base->FocusFromTabs();
  };
  makers.tegakiToolPage = [](NXComposeData* d) -> NXToolPage* { return new NXTegakiToolPage(d); };
  makers.pictureViewToolPage = [](NXComposeData* d) -> NXToolPage* { return new NXPictureViewToolPage(d); };
  return makers;
}

NXMessagePageMakers& MessagePageMakers() {
  // Filled at the first call and handed out by reference, so a test can assign other makers to it;
  // they stay in force until the defaults are assigned back.
  static NXMessagePageMakers makers = DefaultMessagePageMakers();
  return makers;
}
