// MFD_RssDocument: life cycle, errors and the parse entry points.
#include "corvane/feed/src/mfd_rssdocument.h"

#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_rssparser.h"
#include "corvane/feed/src/mfd_str.h"

#undef MFD_MODULE
// Holds the results of parsing: a list of channels, a list of errors and a version code. The parse
// entry points check their arguments, record an error when the input pointer is null, and
// otherwise pass the document to the parser. Both lists store pointers to owned records and are
// made on the first append, so a null list field means empty.
#define MFD_MODULE ".\\src\\mfd_rssdocument"

namespace {

void DestroyChannels(MFD_List** list) {
  if (!*list) return;
  // Elements are slots holding a pointer, hence the double pointer cast. The records go first, as
  // destroying the list afterwards removes the slots that lead to them.
  for (MFD_ListNode* n = (*list)->head; n; n = n->next) {
    MFD_RssChannel_Destroy(static_cast<MFD_RssChannel**>(n->elem));
  }
  MFD_List_Destroy(list);
}

void DestroyErrors(MFD_List** list) {
  if (!*list) return;
  for (MFD_ListNode* n = (*list)->head; n; n = n->next) {
    MFD_RssError_Destroy(static_cast<MFD_RssError**>(n->elem));
  }
  MFD_List_Destroy(list);
}

// Appends a pointer to a list made on first use; the list is dropped again
// when it was made for this append and the append fails.
uint32_t AppendRef(MFD_List** list, void* ref) {
  bool made = false;
  if (!*list) {
    if (MFD_List_Create(list, sizeof(void*)) != 0) return MFD_ERR_NOMEMORY;
    made = true;
  }
  // The address of ref is passed because the element is the pointer itself; the list was created
  // with elements of sizeof(void*).
  if (MFD_List_Append(*list, &ref) != 0) {
    if (made) MFD_List_Destroy(list);
    return MFD_ERR_NOMEMORY;
  }
  return MFD_OK;
}

}  // namespace

uint32_t MFD_RssDocument_Create(MFD_RssDocument** doc_r) {
  if (!doc_r || *doc_r) return MFD_ERR_PARAM;
  MFD_RssDocument* doc = MFD_NEW(MFD_RssDocument);
  if (!doc) return MFD_ERR_NOMEMORY;
  *doc_r = doc;
  return MFD_OK;
}

uint32_t MFD_RssDocument_Destroy(MFD_RssDocument** doc_r) {
  if (!doc_r || !*doc_r) return MFD_OK;
  DestroyChannels(&(*doc_r)->channels);
  DestroyErrors(&(*doc_r)->errors);
  MFD_FREE(*doc_r);
  *doc_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssDocument_ParseURL(MFD_RssDocument* doc, const MFD_Url* url) {
  if (!doc) return MFD_ERR_PARAM;
  if (!url) {
    MFD_RssDocument_AddErrorText(doc, u"invalid url path", u"");
    return MFD_ERR_PARAM;
  }
  // The same parser argument carries a path here and the text itself in ParseMemory; the mode
  // constant tells them apart.
  return MFD_RssParser_Parse(doc, url->path, MFD_PARSE_PATH);
}

uint32_t MFD_RssDocument_ParseMemory(MFD_RssDocument* doc, const void* text) {
  if (!doc) return MFD_ERR_PARAM;
  if (!text) {
    MFD_RssDocument_AddErrorText(doc, u"ParseMemory", u"invalid data");
    return MFD_ERR_INVALID;
  }
  return MFD_RssParser_Parse(doc, text, MFD_PARSE_MEMORY);
}

uint32_t MFD_RssDocument_ParseBytes(MFD_RssDocument* doc, const void* bytes, size_t size) {
  if (!doc) return MFD_ERR_PARAM;
  if (!bytes) {
    MFD_RssDocument_AddErrorText(doc, u"ParseBytes", u"invalid data");
    return MFD_ERR_INVALID;
  }
  // A size of zero is not refused here but passed on to the parser.
  return MFD_RssParser_ParseBytes(doc, bytes, size);
}

uint32_t MFD_RssDocument_PopError(MFD_RssDocument* doc, MFD_RssError** error_r) {
  if (!doc || !error_r) return MFD_ERR_PARAM;
  auto* head = static_cast<MFD_RssError**>(MFD_List_GetFirst(doc->errors));
  if (!head) return MFD_ERR_EMPTY;
  // The record pointer is taken out of its slot before the node is removed, since head points into
  // the list.
  MFD_RssError* oldest = *head;
  MFD_List_RemoveCurrent(doc->errors);
  // Dropping the emptied list brings the field back to the state of a document without errors.
  if (MFD_List_GetCount(doc->errors) == 0) MFD_List_Destroy(&doc->errors);
  // The caller gets a copy and the original is destroyed either way, so a failed copy loses that
  // error.
  uint32_t r = MFD_RssError_Copy(error_r, oldest);
  MFD_RssError_Destroy(&oldest);
  return r;
}

uint32_t MFD_RssDocument_AdoptChannel(MFD_RssDocument* doc, MFD_RssChannel* channel) {
  if (!doc || !channel) return MFD_ERR_PARAM;
  return AppendRef(&doc->channels, channel);
}

uint32_t MFD_RssDocument_AddChannel(MFD_RssDocument* doc, const MFD_RssChannel* channel) {
  if (!doc || !channel) return MFD_ERR_PARAM;
  MFD_RssChannel* copy = nullptr;
  if (MFD_RssChannel_Copy(&copy, channel) != MFD_OK) return MFD_ERR_NOMEMORY;
  uint32_t r = AppendRef(&doc->channels, copy);
  // A failed append takes no ownership, so the private copy must be freed here; AdoptChannel
  // leaves that to its caller.
  if (r != MFD_OK) MFD_RssChannel_Destroy(&copy);
  return r;
}

uint32_t MFD_RssDocument_AddError(MFD_RssDocument* doc, MFD_RssError* error) {
  if (!doc || !error) return MFD_ERR_PARAM;
  return AppendRef(&doc->errors, error);
}

uint32_t MFD_RssDocument_AddErrorText(MFD_RssDocument* doc, const MFD_WCHAR* where, const MFD_WCHAR* what) {
  if (!doc) return MFD_ERR_PARAM;
  MFD_RssError* error = nullptr;
  if (MFD_RssError_Create(&error) != MFD_OK) return MFD_ERR_NOMEMORY;
  // The 2 is for the separator ": ". For "ParseMemory" and "invalid data" n is 11 + 2 + 12 = 25,
  // and 26 units are allocated to fit the terminator.
  size_t n = MFD_StrLen(where) + 2 + MFD_StrLen(what);
  auto* message = static_cast<MFD_WCHAR*>(MFD_ALLOC((n + 1) * sizeof(MFD_WCHAR)));
  uint32_t r = MFD_ERR_NOMEMORY;
  if (message) {
    MFD_StrCpy(message, where);
    MFD_StrCat(message, u": ");
    MFD_StrCat(message, what);
    // The text is attached before the append so that one Destroy of error below serves both
    // failure paths.
    error->message = message;
    r = MFD_RssDocument_AddError(doc, error);
  }
  if (r != MFD_OK) MFD_RssError_Destroy(&error);
  return r;
}

uint32_t MFD_RssDocument_SetVersion(MFD_RssDocument* doc, int32_t version) {
  // Accepts MFD_RSS_090 to MFD_RSS_UNDECIDED; MFD_RSS_NONE is refused.
  if (!doc || version < 1 || version > 7) return MFD_ERR_PARAM;
  doc->version = version;
  return MFD_OK;
}

uint32_t MFD_RssDocument_GetVersion(const MFD_RssDocument* doc, int32_t* version) {
  if (!doc || !version) return MFD_ERR_PARAM;
  *version = doc->version;
  return MFD_OK;
}

uint32_t MFD_RssDocument_ClearChannels(MFD_RssDocument* doc) {
  if (!doc) return MFD_ERR_PARAM;
  DestroyChannels(&doc->channels);
  // Written directly because SetVersion rejects 0. The errors are kept.
  doc->version = 0;
  return MFD_OK;
}
