// A document parsed ahead on the library's worker thread for a load that is
// about to come (ParseHtmlAhead in Scrivlet.h), and what a control's load
// needs to adopt it: the document made ready to edit and the picture
// look-ups the parse made.
//
// Thread-safe. One worker thread, made at the first request and kept waiting;
// one request at a time.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/htmledit/EditModel.h"
#include "platform/htmledit/HtmlParser.h"

class NXHtmlFileList;

namespace scrivlet {

// The page's answer to a picture look-up as the notification brings it back;
// none when it left the buffer as it was, empty or unterminated.
using AskPage = std::function<std::optional<std::u16string>(std::u16string_view reference)>;

// The path a picture reference gives the parse: the page's answer (asked only
// for a reference that fits the notification), else the attachment with that
// reference. Attachments the body shows are added to `shownInline` (may be
// null) once each, in the order first met.
std::u16string ResolveReference(std::u16string_view reference, const AskPage& ask, const NXHtmlFileList* attachments,
                                std::vector<size_t>* shownInline);

struct Lookup {
  std::u16string reference;
  std::u16string path;  // what ResolveReference gave the parse
};

struct AheadParse {
  EditModel model;  // the parse's document in its editing form
  std::vector<Lookup> lookups;  // in the order the parse made them
};

// Takes the waiting request. When it was made for exactly this text, limit,
// mode, file lists (compared by content) and inserted pictures, answers its
// result, waiting for the worker if it is parsing it now; nothing when it
// differs, failed or was not started yet (the caller parses it then). The
// request is gone afterwards in every case.
std::optional<AheadParse> TakeAheadParse(std::u16string_view html, size_t limit, bool view,
                                         const NXHtmlFileList* inlineFiles, const NXHtmlFileList* attachments,
                                         const std::vector<std::u16string>& insertedPictures);

// Counts a load that used the result (for the tests).
void CountAdoptedAheadParse();

// Drops the waiting request, if any (a worker parsing it finishes and throws
// the result away).
void DropAheadParse();

// Drops the request and ends the worker thread; the next request makes a new
// one.
void StopAheadWorker();

}  // namespace scrivlet
