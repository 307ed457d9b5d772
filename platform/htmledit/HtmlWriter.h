// Writes a document as the one canonical HTML form of the control: the
// head with the iso-2022-jp META tag that the template save replaces, then
// one block per paragraph separated by CR LF, each run with its tags in the
// order link, font, style. Reading the result with ParseHtml gives the same
// document, and writing that again the same text.
//
// Thread-safe: no shared state; the callback runs on the caller's thread.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "platform/htmledit/HtmlDocument.h"

namespace scrivlet {

// The head and the META tag, exactly as the template save looks for it.
inline constexpr std::u16string_view kMetaTag =
    u"<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-2022-jp\">";

struct WriteOptions {
  // The reference written for a picture (the page gives "cid:..." through
  // WM_NOTIFY code 1); without it the picture's own source.
  std::function<std::u16string(const Item& picture)> pictureReference;
};

std::u16string WriteHtml(const Document& document, const WriteOptions& options = {});

}  // namespace scrivlet
