#include "quillo/message/MessagePages.h"

#include "quillo/message/NXTextComposePage.h"

NXMessagePageMakers DefaultMessagePageMakers() {
  NXMessagePageMakers makers;
  // The concrete pages put their makers here as they come.
  makers.textCompose = MakeTextComposePage;
  makers.selectTextMenuBar = [](NXMessagePage* page, plat::BOOL textOnly) {
    if (auto* text = dynamic_cast<NXTextComposePage*>(page)) text->SelectMenuBar(textOnly);
  };
  return makers;
}

NXMessagePageMakers& MessagePageMakers() {
  static NXMessagePageMakers makers = DefaultMessagePageMakers();
  return makers;
}
