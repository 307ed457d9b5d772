// The record of one message window: everything the window shows or edits of
// a message, filled from the store and written back by the data layer. The
// sheet of a message window owns one; its pages and the data layer work on
// it through a pointer. Data-layer operations also build one on the stack.
// A plain value; not synchronised.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/htmledit/NXHtmlFileList.h"

struct NXComposeData {
  uint32_t stored = 0;      // 1: stands for a message already in the store
  uint32_t messageId = 0;   // the stored message's id
  std::vector<std::u16string> to;
  std::u16string from;      // for viewing "name<address>" as the data layer forms it
  std::vector<std::u16string> cc;
  std::vector<std::u16string> bcc;
  std::u16string subject;
  std::vector<std::u16string> attachments;  // full paths (copies for stored messages)
  std::u16string textBody;
  std::u16string replyTo;
  std::u16string auxText1;  // two texts of the stored message carried back unchanged
  std::u16string auxText2;
  std::u16string dateText;  // date of the stored header
  std::u16string messageIdText;
  std::u16string inReplyTo;
  std::u16string references;
  std::u16string senderName;
  std::u16string dateDisplay;  // "%04d/%02d/%02d %02d:%02d"
  std::u16string htmlBody;     // empty for text mail
  NXHtmlFileList inlineFiles;  // files the HTML body refers to
  NXHtmlFileList attachmentFiles;  // the attachments as the HTML body may refer to them; kept by a clear
  uint32_t kindFlag = 0;       // the stored message's fifth state flag (attachments removed)
  uint32_t pictureMail = 0;
  std::vector<std::u16string> handwrittenImages;  // the first is the canvas picture
  uint32_t newMessage = 0;     // not yet in the store: the first save creates it
  uint32_t inDrafts = 0;       // stored in the drafts folder (1) or the outbox (0)
  uint32_t reply = 0;
  uint32_t sendAtOnce = 0;
  uint32_t handwrittenNotice = 0;
  std::u16string quotedText;   // a reply's body before a signature was added
  uint32_t pictureFromCommandLine = 0;
  uint32_t signatureToHtml = 0;
  uint32_t typingLineFirst = 0;  // the HTML page opens an empty line above the quote
  uint32_t typingInBody = 0;     // a reply or a forward opens with the body's caret, ready to type
  uint32_t partsCut = 0;       // the decode left parts nested too deep out
};
