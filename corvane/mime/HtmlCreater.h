// Gives a decoded feed item a page: an HTML body made from its text body, its
// date text and its first picture, so that the message window can show it.
// Stateless; thread-safe.
#pragma once
#include "corvane/store/CorvaneApi.h"

struct Email;

class CORVANE_API HtmlCreater {
 public:
  HtmlCreater();
  ~HtmlCreater();

  // False (nothing changed) when the text body is empty; true otherwise,
  // with htmlBody built when it was empty. The text body is the feed's own
  // markup and goes in as it stands; the date and the picture name are
  // escaped, so they cannot add markup to the page.
  bool CreateHtml(Email& mail);
};
