// The concrete pages the tool pages host, made through one table so that
// the sheet and its tabs do not depend on them (and tests can put stand-ins
// in). A maker answers null when its page cannot be made; the tab then has
// no hosted page. UI thread only.
#pragma once
#include "platform/windows/WinTypes.h"

struct NXComposeData;
class NXMessagePage;
class NXToolPage;

struct NXMessagePageMakers {
  NXMessagePage* (*textView)(NXComposeData* data) = nullptr;
  NXMessagePage* (*htmlView)(NXComposeData* data) = nullptr;
  NXMessagePage* (*textCompose)(NXComposeData* data) = nullptr;
  NXMessagePage* (*htmlCompose)(NXComposeData* data) = nullptr;
  // The canvas tabs: the handwritten compose tab and the picture view tab.
  NXToolPage* (*tegakiToolPage)(NXComposeData* data) = nullptr;
  NXToolPage* (*pictureViewToolPage)(NXComposeData* data) = nullptr;
  // The text compose page's SelectMenuBar(flag).
  void (*selectTextMenuBar)(NXMessagePage* page, plat::BOOL textOnly) = nullptr;
  // The page's FocusFromTabs (focus coming up from the sheet's tabs).
  void (*focusFromTabs)(NXMessagePage* page) = nullptr;
};

// The program's pages by default.
NXMessagePageMakers& MessagePageMakers();
NXMessagePageMakers DefaultMessagePageMakers();
