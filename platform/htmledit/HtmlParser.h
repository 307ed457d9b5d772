// Reads the HTML of a decorated mail into a document. Lenient and never
// fatal: any text gives a document. The subset that decorated mail uses is
// understood (body colour, paragraphs and their alignment, line breaks, font
// size and colour, bold, italic, underline, strike-out, blink, the two moving
// paragraph kinds, rules, links and pictures); every other tag is dropped with
// its text kept, and the content of script, style, title, object, iframe and
// applet elements and of comments is dropped.
//
// Safe by construction: nothing is fetched or run. A picture gets a path only
// when the resolver maps its reference to a file of the message (one held in
// the given file lists, or one the user inserted); links keep only the
// schemes the program acts on. Limits bound nesting, attribute and reference
// lengths and the document's length; input past them degrades, never fails.
//
// Thread-safe: no shared state; the resolver is called on the caller's thread.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/htmledit/HtmlDocument.h"

class NXHtmlFileList;

namespace scrivlet {

struct ParseOptions {
  // Open inline elements (and, apart, open block elements) beyond this depth
  // are ignored; their text is kept.
  size_t maxDepth = 64;
  // An attribute value longer than this is dropped as if absent.
  size_t maxAttributeLength = 8192;
  // A character reference longer than this is kept as text.
  size_t maxReferenceLength = 32;
  // The control's text limit (EM_EXLIMITTEXT): the document is cut at the end
  // of the last paragraph that fits (a first paragraph alone is cut inside).
  size_t maxLength = static_cast<size_t>(-1);

  // Maps a picture's reference (its src) to a path; empty when unknown. The
  // page answers this (WM_NOTIFY code 2). Without it no picture resolves.
  std::function<std::u16string(std::u16string_view reference)> resolvePicture;
  // The message's files; a resolved path outside them is not used.
  std::vector<const NXHtmlFileList*> messageFiles;
  // Pictures the user inserted, also allowed.
  std::vector<std::u16string> insertedPictures;
};

struct ParseResult {
  Document document;
  bool truncated = false;  // cut to maxLength
};

ParseResult ParseHtml(std::u16string_view html, const ParseOptions& options = {});

// True for the link schemes the program acts on (http, https, mailto, tel,
// image); everything else, javascript: included, is shown as plain text.
bool IsAllowedLink(std::u16string_view href);

}  // namespace scrivlet
