// The feed client: one run (GetRDF) downloads the feed service's document
// into a temporary file, parses it, and turns each item (with its picture and
// contents message when it has them) into feed item text, handed one by one
// to the registered listener, which stores it. Temporary files lie in
// "Application Data/Tidewire/Tmp".
//
// Every operation runs on the caller's thread (the HTTP request on the
// transport's own, waited for). cancel() may come from any thread: it only
// sets a flag that the next GetRDF or ReGet reads.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"

struct MailAccount;

// One feed item's fields.
struct RssItemData {
  std::u16string title, link, description, pubDate, category;
  std::u16string imageTitle, imageLink, imageDescription, imageUrl, imageWidth, imageHeight;
  std::u16string enclosureUrl, enclosureLength, enclosureType, cinst;
};

// What an item has beyond its text. States: 0 none, 1 address known,
// 2 downloaded. Kind: 0 ordinary, 1 weather, 2 carrier information.
struct ExpandInfo {
  std::string unused;
  std::u16string imageUrl;
  std::u16string contentsUrl;
  uint32_t imageState = 0;
  uint32_t contentsState = 0;
  uint32_t kind = 0;
};

class CORVANE_API RssClient {
 public:
  // Listener events (wParam: 0, or the error code for MSG_RssErrorOccured;
  // lParam: 0). The client ignores the answers.
  enum {
    MSG_RssParsed = 0,          // the feed was parsed; items follow
    MSG_RssNewMessage = 1,      // an item is complete: take it with getData
    MSG_RssNewPartMessage = 2,  // an item whose picture or contents could not be fetched (not connected)
    MSG_RssStoredTextWanted = 3,
    MSG_RssErrorOccured = 4,
    MSG_RssCancelled = 7,
  };
  class NotifyRss {
   public:
    virtual ~NotifyRss() = default;
    virtual bool OnEvent(int code, long wParam, long lParam) = 0;
  };

  RssClient();
  ~RssClient();
  RssClient(const RssClient&) = delete;
  RssClient& operator=(const RssClient&) = delete;

  // One listener: a second is refused (false); null clears it.
  bool registerNotifyRss(NotifyRss* listener);
  // The feed's address is smtpServerName; popServerName must not be empty.
  void setAccount(MailAccount* account, void* connection);
  // Non-zero: a fetch the user asked for ("?mode=manual"); 0: push.
  void setRssMode(int mode);
  void cancel();
  void initialize();

  void GetRDF();
  void ReGet();
  int ReGetExpandData();
  // Downloads one file; a non-zero code is also set as the library error.
  int HttpReceive(std::u16string& url, std::u16string& file, bool binary);

  void getData(std::string& rawText, std::string& id);
  void setRawMailData(std::string& rawText);
  std::string getLastRecvUid();
  void setDownloadList(const std::vector<std::string>& ids);
  void getUidlList(std::vector<std::u16string>& ids);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
