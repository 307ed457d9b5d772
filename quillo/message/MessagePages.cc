#include "quillo/message/MessagePages.h"

NXMessagePageMakers DefaultMessagePageMakers() {
  NXMessagePageMakers makers;
  // The concrete pages put their makers here as they come.
  return makers;
}

NXMessagePageMakers& MessagePageMakers() {
  static NXMessagePageMakers makers = DefaultMessagePageMakers();
  return makers;
}
