// MFD_RssHandler: the callback tables and the sets installed into them.
#include "corvane/feed/src/mfd_rsshandler.h"

#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_rssparserImpl090.h"
#include "corvane/feed/src/mfd_rssparserImpl091.h"
#include "corvane/feed/src/mfd_rssparserImpl100.h"
#include "corvane/feed/src/mfd_rssparserImpl200.h"
#include "corvane/feed/src/mfd_rssparserImplCSD.h"
#include "corvane/feed/src/mfd_rssparser_private.h"

#undef MFD_MODULE
// Builds the pair of callback tables and fills them with the functions that belong to a version
// code. Parser creation installs the default set, and DefaultStartElement installs a dialect's set
// once it knows the version. Install overwrites the entries of the existing content table, so a
// reader that already holds the table's address picks up the change without being told.
#define MFD_MODULE ".\\src\\mfd_rsshandler"

uint32_t MFD_RssHandler_Create(MFD_RssHandler** handler_r) {
  if (!handler_r || *handler_r) return MFD_ERR_PARAM;
  MFD_RssHandler* h = MFD_NEW(MFD_RssHandler);
  if (!h) return MFD_ERR_NOMEMORY;
  h->content = MFD_NEW(MFD_ContentCallbacks);
  h->errors = MFD_NEW(MFD_ErrorCallbacks);
  // Either allocation may have failed. Destroy tests each table separately, so one call releases
  // whatever was made.
  if (!h->content || !h->errors) {
    MFD_RssHandler_Destroy(&h);
    return MFD_ERR_NOMEMORY;
  }
  *handler_r = h;
  return MFD_OK;
}

uint32_t MFD_RssHandler_Destroy(MFD_RssHandler** handler_r) {
  if (!handler_r || !*handler_r) return MFD_OK;
  if ((*handler_r)->content) MFD_FREE((*handler_r)->content);
  if ((*handler_r)->errors) MFD_FREE((*handler_r)->errors);
  MFD_FREE(*handler_r);
  *handler_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssHandler_Install(MFD_RssHandler* handler, int32_t code) {
  if (!handler || code < 0 || code > 8) return MFD_ERR_PARAM;
  // The error callbacks are the same for each code and are set first, so they are in place even
  // when code 7 is refused below.
  if (handler->errors) {
    handler->errors->fatalError = mfd_parser::FatalError;
    handler->errors->error = mfd_parser::Error;
    handler->errors->warning = mfd_parser::Warning;
  }
  MFD_ContentCallbacks* c = handler->content;
  if (!c) return MFD_OK;
  // Refused before any content entry is touched, so the table keeps the set it had.
  if (code == 7) return MFD_ERR_NOMEMORY;
  c->ignorableWhitespace = nullptr;
  // The document-level callbacks are shared by all sets; only the text, start and end entries
  // differ by dialect.
  c->startDocument = mfd_parser::StartDocument;
  c->endDocument = mfd_parser::EndDocument;
  c->documentLocator = mfd_parser::DocumentLocator;
  switch (code) {
    case 1:
      c->characters = MFD_RssParserImpl090_Characters;
      c->startElement = MFD_RssParserImpl090_StartElement;
      c->endElement = MFD_RssParserImpl090_EndElement;
      break;
    case 2:
      c->characters = MFD_RssParserImpl091_Characters;
      c->startElement = MFD_RssParserImpl091_StartElement;
      c->endElement = MFD_RssParserImpl091_EndElement;
      break;
    case 3:
      c->characters = MFD_RssParserImpl100_Characters;
      c->startElement = MFD_RssParserImpl100_StartElement;
      c->endElement = MFD_RssParserImpl100_EndElement;
      break;
    case 4:
      c->characters = MFD_RssParserImpl200_Characters;
      c->startElement = MFD_RssParserImpl200_StartElement;
      c->endElement = MFD_RssParserImpl200_EndElement;
      break;
    case 5:
    case 6:
      c->characters = MFD_RssParserImplCSD_Characters;
      c->startElement = MFD_RssParserImplCSD_StartElement;
      c->endElement = MFD_RssParserImplCSD_EndElement;
      break;
    default:  // 0 and 8: version detection
      // Without a dialect there is no field for text to go to, so no text callback is installed.
      c->characters = nullptr;
      c->startElement = mfd_parser::DefaultStartElement;
      c->endElement = mfd_parser::DefaultEndElement;
      break;
  }
  return MFD_OK;
}
