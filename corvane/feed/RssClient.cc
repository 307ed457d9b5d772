// The feed client's run: download, parse, items to feed item text. All state
// is the caller's thread's apart from the cancel flag (atomic).
#include "corvane/feed/RssClient.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "corvane/feed/FeedErrorCodes.h"
#include "corvane/feed/RssHttp.h"
#include "corvane/feed/src/mfd_list.h"
#include "corvane/feed/src/mfd_rss_error.h"
#include "corvane/feed/src/mfd_rsschannel.h"
#include "corvane/feed/src/mfd_rsschannelimage.h"
#include "corvane/feed/src/mfd_rsschannelitem.h"
#include "corvane/feed/src/mfd_rssdocument.h"
#include "corvane/feed/src/mfd_url.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/HeaderText.h"
#include "corvane/mime/IncomingText.h"
#include "corvane/mime/ImageCreater.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/ProtocolLog.h"
#include "corvane/transfer/MailAccount.h"
#include "platform/debug/DebugOutput.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/inet/Inet.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/registry/Registry.h"
#include "platform/sockets/Socket.h"
#include "platform/text/CodePage.h"

namespace {

// These paths are relative, so they resolve against the process's current directory. WriteFile
// creates the three directory levels one after another before it writes here.
constexpr char16_t kTmpDir[] = u"Application Data/Tidewire/Tmp";
constexpr char16_t kTmpFolder[] = u"Application Data/Tidewire/Tmp/";
// Besides being the download target, this name is what RecvHttp compares against to decide whether
// to append the mode query. It must name the same file as kFeedFileUrl, because RecvExec writes
// through one and Parse reads through the other.
constexpr char16_t kFeedFile[] = u"Application Data/Tidewire/Tmp/recv.rss";
constexpr char16_t kContentsFile[] = u"Application Data/Tidewire/Tmp/contents.eml";
constexpr char16_t kFeedFileUrl[] = u"file:///Application Data/Tidewire/Tmp/recv.rss";
constexpr char16_t kPushKey[] = u"Software\\VARKEN\\Tidewire";
// 3 MiB (3,145,728 bytes) of free physical memory. RecvExpandInfoData refuses to fetch a picture
// below it.
constexpr uint64_t kPictureMemoryFloor = 0x300000;

void Trace(const std::string& text) {
  plat::OutputDebugStringA(text);
  plat::OutputDebugStringA("\r\n");
}

// Goes through Shift_JIS, so the result is meant for host names, ids and message headers. Trace
// lines with feed or address text use WideToUtf8 instead.
std::string Narrow(const std::u16string& wide) {
  std::string out;
  ConvertWideToSjis(wide, out);
  return out;
}

}  // namespace

// Holds the state of one client and the steps of its runs. Main drives a feed run: RecvExec
// downloads to a file, Parse loads that file, and ParseData passes each item to ParseItem, which
// leaves the finished text in rawText and its id in currentId before it raises an event. A refetch
// run goes through ReGetItem and hands over in the same two fields. Because there is a single
// rawText and a single set of temporary files, the listener has to take an item while its event is
// being handled.
struct RssClient::Impl {
  NotifyRss* listener = nullptr;
  plat::Socket socket;
  bool holdsSocket = false;
  MailAccount account;
  bool ssl = false;
  void* connection = nullptr;
  ProtocolLog log;
  bool spare = false;
  // Written by cancel(), possibly from another thread, hence atomic. It stays set until
  // initialize() clears it.
  std::atomic<bool> cancelled{false};
  bool busy = false;
  int mode = 0;
  // The gate for RecvHttp: while this is false no request is sent. OpenSocket does not set it, its
  // callers do. A dropped, timed-out or aborted transfer clears it, and so does CloseSocket.
  bool connected = false;
  // Read as a hexadecimal number by NewUidl. With this start value the first item gets the id
  // "0000000002".
  std::string lastId = "00000001";
  RssHttp http{u"Tidewire Middle"};
  ImageCreater images;
  EmlCompose composer;
  std::u16string receivedText;
  MFD_RssDocument* doc = nullptr;
  MFD_Url* url = nullptr;
  // Points into doc's channel list and is not owned, so it is valid only until ParserExit destroys
  // doc.
  MFD_RssChannel* channel = nullptr;
  std::u16string channelTitle, channelLink, channelDescription;
  // The hand-over buffer in both directions: getData copies finished item text out of it, and
  // during a refetch setRawMailData puts the stored text into it.
  std::string rawText;
  std::string currentId;
  std::vector<std::u16string> receivedIds;  // never filled
  std::vector<std::string> downloadList;

  bool Notify(int code, long wParam) { return listener ? listener->OnEvent(code, wParam, 0) : false; }

  // --- run frame -----------------------------------------------------------

  uint32_t OpenSocket() {
    // holdsSocket becomes true only once TLS is set up as well, so a failed SetTls has to close
    // the socket here; CloseSocket would not do it.
    if (!socket.Open()) return CRVN_ERR_FEED_SOCKET;
    if (ssl) {
      std::string host = Narrow(account.popServerName);
      if (!socket.SetTls(plat::TlsMode::Immediate, host, nullptr)) {
        socket.Close();
        return CRVN_ERR_FEED_SOCKET;
      }
    }
    holdsSocket = true;
    return 0;
  }
  void CloseSocket() {
    // Can be called twice in a row: after a failed run ErrorHandling has already closed the
    // socket, and the second call from GetRDF or ReGet then only resets flags.
    if (holdsSocket) socket.Close();
    holdsSocket = false;
    connected = false;
  }

  void ErrorHandling(uint32_t code) {
    // busy is cleared and the socket closed before the event goes out, so the listener already
    // finds the client idle when it learns of the error.
    busy = false;
    CloseSocket();
    Notify(MSG_RssErrorOccured, static_cast<long>(code));
    char line[64];
    std::snprintf(line, sizeof line, "*RssClient::errorHandling() ret:[%x]", code);
    Trace(line);
  }

  void ParserExit() {
    // Main comes here after success and failure alike, so a Parse that stopped between creating
    // url and doc leaves neither behind. channel is reset because it pointed into doc.
    if (doc) MFD_RssDocument_Destroy(&doc);
    if (url) MFD_Url_Destroy(&url);
    channel = nullptr;
  }

  void Main() {
    busy = true;
    // Each stage runs only if the one before returned 0. The parser objects must outlive
    // ParseData, which reads items out of doc, and they are released before ErrorHandling reports
    // a failure.
    uint32_t code = RecvExec();
    if (!code) code = Parse();
    if (!code) {
      Notify(MSG_RssParsed, 0);
      code = ParseData();
    }
    ParserExit();
    if (code) ErrorHandling(code);
  }

  // --- download --------------------------------------------------------------

  uint32_t RecvExec() {
    Trace("*RssClient::recvExec()");
    if (uint32_t code = OpenSocket()) return code;
    // Set by hand because RecvHttp refuses to work without it.
    connected = true;
    std::u16string push;
    plat::RegQueryString(plat::HKEY_CURRENT_USER, kPushKey, u"PushUrl", &push);
    // 127 UTF-16 units take 254 bytes, and the terminator brings that to 256.
    if (push.size() > 127) push.resize(127);  // the value's 256-byte buffer
    Trace("** REG(" + plat::WideToUtf8(push) + ")");
    // A PushUrl value replaces the account's address, except that an empty value or the text "0"
    // counts as not set.
    std::u16string address = !push.empty() && push != u"0" ? push : account.smtpServerName;
    Trace("** url(" + plat::WideToUtf8(address) + ")");
    return RecvHttp(address, kFeedFile, false);
  }

  static bool MakeHttpParam(const std::u16string& address, std::u16string* host, std::u16string* path) {
    // Only the plain http scheme in lower case is accepted; anything in front of it is ignored.
    // After the scheme, "host/a.rss" gives host "host" and path "/a.rss", while "host/" gives an
    // empty path. "host" without a slash is refused, as is an empty host.
    size_t scheme = address.find(u"http://");
    if (scheme == std::u16string::npos) return false;
    size_t start = scheme + 7;
    size_t slash = address.find(u'/', start);
    if (slash == std::u16string::npos || slash == start) return false;
    *host = address.substr(start, slash - start);
    *path = slash + 1 == address.size() ? std::u16string() : address.substr(slash);
    return true;
  }

  uint32_t RecvHttp(std::u16string& address, const std::u16string& file, bool binary) {
    if (!connected) return CRVN_ERR_FEED_DISCONNECTED;
    std::u16string host, path;
    if (!MakeHttpParam(address, &host, &path)) return CRVN_ERR_FEED_NO_ADDRESS;
    // Only the feed document is told whether the user asked for it; pictures and contents messages
    // are requested with their path unchanged.
    if (file == kFeedFile) path += mode ? u"?mode=manual" : u"?mode=push";
    Trace("*RssClient::recvHttp(" + plat::WideToUtf8(host) + plat::WideToUtf8(path) + ")");
    int result = http.OpenURL(connection, host, path, u"", binary ? &address : nullptr, 0);
    if (result == 200) {
      if (!binary) {
        // Text is cut at its first NUL byte before conversion, so receivedText can be shorter than
        // the body. The file written below still gets all received bytes.
        std::string bytes(reinterpret_cast<const char*>(http.Body()), http.ReceivedSize());
        bytes.resize(std::strlen(bytes.c_str()));
        ConvertStringToWide(bytes, receivedText);
      }
      // Must come before ClearBuf, because WriteFile reads the body straight from the http buffer.
      uint32_t code = WriteFile(file, binary);
      http.ClearBuf();
      if (code) SetCorvaneError(code);
      return code;
    }
    http.ClearBuf();
    // The first three results mean the transport is gone, so connected is cleared and later calls
    // fail at once. Any other result, such as a 404, spoils only this download and leaves the
    // connection usable for the next one.
    switch (result) {
      case RSSHTTP_DISCONNECTED: connected = false; return CRVN_ERR_FEED_DISCONNECTED;
      case RSSHTTP_TIMEOUT: connected = false; return CRVN_ERR_FEED_TIMEOUT;
      case RSSHTTP_ABORTED: connected = false; return CRVN_ERR_FEED_CANCELLED;
      default: return CRVN_ERR_FEED_HTTP;
    }
  }

  // The body as it came: text is not decoded and re-encoded (that would
  // damage a UTF-8 feed), and only the bytes that arrived are written.
  uint32_t WriteFile(const std::u16string& file, bool binary) {
    // Parents come before children. The results are not checked because the directories normally
    // exist already; if one is really missing, opening the file below fails and reports it.
    plat::CreateDirectory(u"Application Data");
    plat::CreateDirectory(u"Application Data/Tidewire");
    plat::CreateDirectory(kTmpDir);
    plat::DeleteFile(file);
    std::FILE* f = plat::WFopen(file, u"wb");
    if (!f) return CRVN_ERR_FEED_FILE_OPEN;
    size_t size = binary ? http.BodySize() : http.ReceivedSize();
    size_t written = size ? std::fwrite(http.Body(), 1, size, f) : 0;
    // Buffered data may fail to reach the disk only at the flush or the close, so both count
    // towards success. fclose stands on the left of && so that the file is closed even when the
    // write has already failed.
    bool ok = written == size && std::fflush(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      // A partial file is removed so that no later step can take it for a complete download.
      plat::DeleteFile(file);
      return CRVN_ERR_FEED_FILE_SHORT;
    }
    return 0;
  }

  // --- parse -----------------------------------------------------------------

  uint32_t Parse() {
    Trace("*RssClient::rssRarse()");
    // Each call runs only if the previous one succeeded. On failure, whatever was created stays in
    // url and doc for ParserExit to destroy.
    uint32_t s = MFD_Url_Create(&url);
    if (s == MFD_OK) s = MFD_Url_Parse(url, kFeedFileUrl);
    if (s == MFD_OK) s = MFD_RssDocument_Create(&doc);
    if (s != MFD_OK) return s == MFD_ERR_NOMEMORY ? CRVN_ERR_FEED_NO_MEMORY : CRVN_ERR_FEED_PARSER_CREATE;
    s = MFD_RssDocument_ParseURL(doc, url);
    if (s == MFD_OK) {
      // The list hands out the address of its element, and the element is itself a channel
      // pointer, hence the double dereference. Only the first channel is used; a document without
      // one is an error.
      void* first = MFD_List_GetFirst(doc->channels);
      channel = first ? *static_cast<MFD_RssChannel**>(first) : nullptr;
      return channel ? 0 : CRVN_ERR_FEED_NO_CHANNEL;
    }
    MFD_RssError* error = nullptr;
    // A popped error belongs to this method and is destroyed after its position and message are
    // traced. Without one, the status code alone separates lack of memory from an invalid feed.
    if (MFD_RssDocument_PopError(doc, &error) == MFD_OK && error) {
      char line[96];
      std::snprintf(line, sizeof line, "*RssClient::Prase error Reslut line:[%d] column:[%d]", error->line,
                    error->column);
      Trace(line);
      Trace(error->message ? plat::WideToUtf8(error->message) : std::string());
      MFD_RssError_Destroy(&error);
      return CRVN_ERR_FEED_INVALID;
    }
    Trace("**RssClient  parse Error");
    return s == MFD_ERR_NOMEMORY ? CRVN_ERR_FEED_NO_MEMORY : CRVN_ERR_FEED_INVALID;
  }

  // Feed text: %XX escapes decoded, nothing encoded.
  static std::u16string Canonical(const MFD_WCHAR* text) {
    if (!text || !*text) return std::u16string();
    uint32_t length = 0;
    // Called without a buffer just to learn the length needed, so its result is ignored. The
    // second call writes the text and sets length to what it wrote, and out is trimmed to that.
    plat::InternetCanonicalizeUrlW(text, nullptr, &length, plat::ICU_DECODE | plat::ICU_NO_ENCODE);
    std::u16string out(length, u'\0');
    if (!plat::InternetCanonicalizeUrlW(text, out.data(), &length, plat::ICU_DECODE | plat::ICU_NO_ENCODE)) {
      Trace("*RssClient InternetCanonicalizeUrl error:[" + std::to_string(plat::GetLastError()) + "]");
      // A field that cannot be decoded becomes an empty string. Take still reports success for it,
      // so the item is kept.
      return std::u16string();
    }
    out.resize(length);
    return out;
  }

  template <typename Getter, typename Record>
  static bool Take(Getter getter, const Record* rec, std::u16string* out) {
    const MFD_WCHAR* text = nullptr;
    uint32_t s = getter(rec, &text);
    // An absent field is normal and yields an empty string; only other statuses count as failure.
    // Callers can therefore chain calls with || and stop at the first real error.
    if (s != MFD_OK && s != MFD_ERR_EMPTY) return false;
    *out = s == MFD_OK ? Canonical(text) : std::u16string();
    return true;
  }

  uint32_t ParseData() {
    Trace("*RssClient::parseData()");
    MFD_List* items = nullptr;
    uint32_t s = MFD_RssChannel_GetItems(channel, &items);
    // An empty channel is not an error: items stays null, the loop does not run and the result is
    // 0.
    if (s != MFD_OK && s != MFD_ERR_EMPTY) return CRVN_ERR_FEED_CHANNEL_DATA;
    if (!Take(MFD_RssChannel_GetTitle, channel, &channelTitle) ||
        !Take(MFD_RssChannel_GetLink, channel, &channelLink) ||
        !Take(MFD_RssChannel_GetDescription, channel, &channelDescription))
      return CRVN_ERR_FEED_CHANNEL_DATA;
    int number = 1;
    for (void* e = items ? MFD_List_GetFirst(items) : nullptr; e; e = MFD_List_GetNext(items), ++number) {
      uint32_t code = ParseItem(*static_cast<MFD_RssChannelItem**>(e), number);
      // Only a lost, timed-out or cancelled transfer ends the run. Any other failure drops just
      // that item: if the second of five has an unreadable field, the other four are still
      // delivered.
      if (code == CRVN_ERR_FEED_DISCONNECTED || code == CRVN_ERR_FEED_TIMEOUT || code == CRVN_ERR_FEED_CANCELLED)
        return code;
    }
    return 0;
  }

  static uint32_t ItemNormalData(const MFD_RssChannelItem* it, RssItemData* d) {
    if (!Take(MFD_RssChannelItem_GetLink, it, &d->link) ||
        !Take(MFD_RssChannelItem_GetDescription, it, &d->description) ||
        !Take(MFD_RssChannelItem_GetTitle, it, &d->title) || !Take(MFD_RssChannelItem_GetPubDate, it, &d->pubDate) ||
        !Take(MFD_RssChannelItem_GetCategory, it, &d->category))
      return CRVN_ERR_FEED_ITEM_DATA;
    // Matches the four visible characters backslash, r, backslash, n as they stand in the feed
    // text, not a real line break.
    ReplaceAllW(d->description, u"\\r\\n", u"<br>");
    // The placeholder tells the reader in Japanese that there is no body text, so the description
    // is not empty after this.
    if (d->description.empty()) d->description = u"本文はありません";
    return 0;
  }

  static uint32_t ItemExpandData(const MFD_RssChannelItem* it, RssItemData* d) {
    MFD_RssChannelImage* image = nullptr;
    // An item without an image is fine: its image fields stay empty and CheckExpandInfo then
    // leaves imageState at 0.
    if (MFD_RssChannelItem_GetImage(it, &image) == MFD_OK && image) {
      if (!Take(MFD_RssChannelImage_GetTitle, image, &d->imageTitle) ||
          !Take(MFD_RssChannelImage_GetLink, image, &d->imageLink) ||
          !Take(MFD_RssChannelImage_GetDescription, image, &d->imageDescription) ||
          !Take(MFD_RssChannelImage_GetUrl, image, &d->imageUrl) ||
          !Take(MFD_RssChannelImage_GetWidth, image, &d->imageWidth) ||
          !Take(MFD_RssChannelImage_GetHeight, image, &d->imageHeight))
        return CRVN_ERR_FEED_ITEM_DATA;
    }
    if (!Take(MFD_RssChannelItem_GetEnclosureUrl, it, &d->enclosureUrl) ||
        !Take(MFD_RssChannelItem_GetEnclosureLength, it, &d->enclosureLength) ||
        !Take(MFD_RssChannelItem_GetEnclosureType, it, &d->enclosureType))
      return CRVN_ERR_FEED_ITEM_DATA;
    // cinst is read only along with an enclosure and is otherwise left empty.
    if (!d->enclosureUrl.empty() && !Take(MFD_RssChannelItem_GetCinst, it, &d->cinst)) return CRVN_ERR_FEED_ITEM_DATA;
    return 0;
  }

  static bool CheckExpandInfo(const RssItemData& d, ExpandInfo* info) {
    // An address shorter than 11 characters counts as none: 10 characters give state 0, 11 give
    // state 1. The enclosure address below follows the same rule.
    info->imageState = d.imageUrl.size() >= 11 ? 1 : 0;
    if (info->imageState) info->imageUrl = d.imageUrl;
    info->contentsState = d.enclosureUrl.size() >= 11 ? 1 : 0;
    if (info->contentsState) info->contentsUrl = d.enclosureUrl;
    info->kind = d.category == u"weather" ? 1 : d.category == u"kandori" ? 2 : 0;
    return info->imageState || info->contentsState;
  }

  // Variant 0 is the downloaded picture; 1 and 2 are the copies that MakeSmallImage derives from
  // it. The names are fixed, so the next item's picture of the same sort overwrites these files.
  static const char16_t* PictureName(const ExpandInfo& info, int variant) {
    static const char16_t* kNames[2][3] = {{u"image.jpg", u"image_small.jpg", u"image_large.jpg"},
                                           {u"weather.gif", u"weather_small.jpg", u"weather_large.jpg"}};
    return kNames[info.kind == 1 ? 1 : 0][variant];
  }

  // Moves each piece from state 1 to 2 when it arrived in usable form, or to 0 when it did not,
  // and still returns 0 in both cases. A non-zero result means a lost or cancelled transfer, or
  // too little memory for the picture.
  uint32_t RecvExpandInfoData(ExpandInfo* info) {
    if (info->contentsState == 1) {
      // Emptied first so that a failed download cannot leave an earlier text for the subject check
      // to find.
      receivedText.clear();
      std::u16string file = kContentsFile;
      uint32_t code = RecvHttp(info->contentsUrl, file, false);
      if (code == CRVN_ERR_FEED_DISCONNECTED || code == CRVN_ERR_FEED_TIMEOUT || code == CRVN_ERR_FEED_CANCELLED)
        return code;
      info->contentsState = code ? 0 : 2;
      std::string subject;
      // A reply that downloaded but has no subject header is not accepted as a message, so the
      // item falls back to its plain feed text.
      if (info->contentsState == 2 && !composer.GetHeaderField(Narrow(receivedText), "subject", &subject))
        info->contentsState = 0;
    }
    if (info->imageState == 1) {
      plat::MemoryStatus memory{};
      // If the memory status cannot be read, the picture is fetched anyway. In a feed run this
      // error makes ParseData skip the whole item.
      if (plat::GlobalMemoryStatus(&memory) && memory.availPhys < kPictureMemoryFloor) return CRVN_ERR_FEED_NO_MEMORY;
      receivedText.clear();
      std::u16string file = std::u16string(kTmpFolder) + PictureName(*info, 0);
      uint32_t code = RecvHttp(info->imageUrl, file, true);
      if (code == CRVN_ERR_FEED_DISCONNECTED || code == CRVN_ERR_FEED_TIMEOUT || code == CRVN_ERR_FEED_CANCELLED)
        return code;
      // The picture counts as downloaded only when both scaled copies were made too, since all
      // three files become attachments.
      info->imageState = code == 0 && MakeSmallImage(*info) == 0 ? 2 : 0;
    }
    return 0;
  }

  uint32_t MakeSmallImage(const ExpandInfo& info) {
    std::u16string folder = kTmpFolder;
    if (!images.ConvertImageTo1Line(folder + PictureName(info, 0), folder + PictureName(info, 1)) ||
        !images.ConvertImageTo3Line(folder + PictureName(info, 0), folder + PictureName(info, 2)))
      return CRVN_ERR_FEED_IMAGE;
    return 0;
  }

  void SetRssToEmail(const RssItemData& d, Email* m, const ExpandInfo& info) {
    // The mail fields are reused for feed data: the channel's title, link and description go into
    // from, references and messageId, and the item's link goes into replyTo. ReGetItem relies on
    // that last one when it rebuilds an item.
    m->feed = true;
    m->from = channelTitle;
    m->references = channelLink;
    m->messageId = channelDescription;
    m->dateText = d.pubDate;
    m->subject = d.title;
    m->textBody = d.description;
    m->replyTo = d.link;
    m->mlName = d.category.empty() ? u"news" : d.category;
    Enclosure e;
    e.feedImage = info.imageState == 2;
    std::u16string pictureName = info.imageState == 2   ? PictureName(info, 0)
                                 : info.imageState == 1 ? d.imageTitle
                                                        : std::u16string();
    // State 1 means the piece has not been fetched, so its address and details travel in an
    // attachment record instead of a file. When a fetch was attempted, only states 0 and 2 remain.
    if (info.contentsState == 1) {
      e.fileName = d.enclosureUrl;
      e.boundary = d.enclosureType;
      e.disposition = d.enclosureLength;
      e.isInline = false;
      e.name = pictureName;
      m->feedDownloadValue = d.cinst;
      m->attachments.push_back(e);
    }
    if (info.imageState == 1) {
      e.folder = info.imageUrl;
      e.auxText = d.imageLink;
      e.type = d.imageWidth;
      e.subtype = d.imageHeight;
      m->attachments.push_back(e);
    }
    if (info.imageState == 2) {
      e.folder = kTmpFolder;
      // One record each for the original, the small and the large picture, all in the temporary
      // folder.
      for (int v = 0; v < 3; ++v) {
        e.name = PictureName(info, v);
        m->attachments.push_back(e);
      }
    }
  }

  // The refetched pieces as the item's attachments.
  static void SetFilesToEmail(Email* m, const ExpandInfo& info) {
    Enclosure e;
    e.folder = kTmpFolder;
    if (info.contentsState == 2) {
      e.name = u"contents.eml";
      e.isInline = true;
      m->attachments.push_back(e);
    }
    if (info.imageState == 2) {
      e.feedImage = true;
      for (int v = 0; v < 3; ++v) {
        e.name = PictureName(info, v);
        m->attachments.push_back(e);
      }
    }
  }

  // Rebuilds one stored item with its pictures and contents fetched now.
  uint32_t ReGetItem(const std::string& id) {
    // The local channel hides the member of the same name; it holds the stored item's x-ml-name
    // text.
    std::string image, contents, channel;
    const bool hasImage = composer.GetHeaderField(rawText, "X-Feed-Image", &image);
    const bool hasContents = composer.GetHeaderField(rawText, "X-Feed-Contents", &contents);
    // The stored text carries the addresses of unfetched pieces in these two headers. With neither
    // present there is nothing to download.
    if (!hasImage && !hasContents) return CRVN_ERR_FEED_NOTHING_TO_REGET;
    composer.GetHeaderField(rawText, "x-ml-name", &channel);
    Email mail;
    if (!composer.Decode(&mail, &rawText)) return CRVN_ERR_FEED_REGET;
    ExpandInfo info;
    // Looks for "weather" anywhere in the header, where CheckExpandInfo needs an exact category.
    // If the header is missing, the text is empty and the kind is 0.
    info.kind = channel.find("weather") != std::string::npos ? 1 : 0;
    if (hasImage) {
      ConvertStringToWide(image, info.imageUrl);
      info.imageState = 1;
    }
    if (hasContents) {
      ConvertStringToWide(contents, info.contentsUrl);
      info.contentsState = 1;
    }
    if (RecvExpandInfoData(&info)) return CRVN_ERR_FEED_REGET;
    // A piece that did not come must keep its address in the stored item:
    // replacing the item now would lose it.
    if (hasContents ? info.contentsState != 2 : info.imageState != 2) return CRVN_ERR_FEED_REGET;
    // Reached only by an item that had no contents address and whose picture has now arrived. An
    // item with contents takes the other branch, where the downloaded message replaces the stored
    // text.
    if (info.contentsState != 2) {
      // The page the decoder made goes, so that the next decode shows the
      // picture; the channel link comes back as the decoder read it.
      mail.htmlBody.clear();
      if (mail.references.empty()) mail.references = mail.inReplyTo;
      SetFilesToEmail(&mail, info);
      rawText.clear();
      if (!composer.RssEncode(&mail, &rawText)) return CRVN_ERR_FEED_ENCODE;
    } else if (uint32_t code = SetContentsToMessage(mail.replyTo, mail.feedDownloadValue)) {
      return code;
    }
    // The item keeps its own id and lastId does not move, because this replaces a stored item and
    // does not add one.
    currentId = id;
    Notify(MSG_RssNewMessage, 0);
    return 0;
  }

  uint32_t SetContentsToMessage(const std::u16string& replyTo, const std::u16string& download) {
    if (plat::GetFileAttributes(kContentsFile) == plat::INVALID_FILE_ATTRIBUTES) return 0;
    std::FILE* f = plat::WFopen(kContentsFile, u"rb");
    if (!f) return CRVN_ERR_FEED_FILE_OPEN;
    std::string bytes;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    // The error state has to be read before fclose, after which f may no longer be used.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return CRVN_ERR_FEED_FILE_OPEN;
    // These lines are put directly in front of the downloaded message with no blank line between,
    // so they join its own header block.
    std::string text = "X-Vkn-Tidewire: contents\r\nx-ml-name: kandori\r\n";
    text += "Reply-To: " + Narrow(HeaderSafeText(replyTo)) + "\r\n";
    if (!download.empty()) text += "X-Feed-Download: " + Narrow(HeaderSafeText(download)) + "\r\n";
    // Cuts the message at its first NUL byte, as RecvHttp does for receivedText.
    text += bytes.substr(0, std::strlen(bytes.c_str()));
    rawText = std::move(text);
    return 0;
  }

  std::string NewUidl() const {
    uint64_t value = 0;
    // Adds one to lastId read as hexadecimal: "000000FF" becomes "0000000100". The mask keeps 32
    // bits, so only the last eight digits matter and FFFFFFFF wraps to "0000000000". An empty id,
    // or one with a non-hexadecimal character, counts as 0 and gives "0000000001".
    for (char c : lastId) {
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) {
        value = 0;
        break;
      }
      value = (value * 16 + static_cast<uint64_t>(digit)) & 0xFFFFFFFFu;
    }
    char id[16];
    std::snprintf(id, sizeof id, "00%08X", static_cast<uint32_t>(value + 1));
    return id;
  }

  uint32_t ParseItem(const MFD_RssChannelItem* item, int number) {
    Trace("**RssClient::parseItemData()");
    Email mail;
    RssItemData data;
    ExpandInfo info;
    if (uint32_t code = ItemNormalData(item, &data)) return code;
    if (uint32_t code = ItemExpandData(item, &data)) return code;
    bool took = CheckExpandInfo(data, &info);
    // Remembered before the fetch, since the choice of event below depends on whether the pieces
    // could be requested at all.
    bool wasConnected = connected;
    if (took && connected) {
      if (uint32_t code = RecvExpandInfoData(&info)) return code;
    }
    // When the contents message arrived it becomes the item itself, and only the link and cinst
    // are kept from the feed's fields.
    if (info.contentsState != 2) {
      SetRssToEmail(data, &mail, info);
      if (!composer.RssEncode(&mail, &rawText)) return CRVN_ERR_FEED_ENCODE;
    } else if (uint32_t code = SetContentsToMessage(data.link, data.cinst)) {
      return code;
    }
    // rawText and currentId must both be ready before the event, because the listener reads them
    // through getData while handling it. lastId advances only afterwards, so an item that failed
    // earlier uses up no id.
    currentId = NewUidl();
    Notify(took && !wasConnected ? MSG_RssNewPartMessage : MSG_RssNewMessage, 0);
    lastId = currentId;
    return 0;
  }
};

RssClient::RssClient() : impl_(std::make_unique<Impl>()) {}
RssClient::~RssClient() = default;

bool RssClient::registerNotifyRss(NotifyRss* listener) {
  // While a listener is set, any non-null pointer is refused, even the same one again. The pointer
  // is not owned, so it should be cleared with null before the listener is destroyed.
  if (!impl_->listener || !listener) {
    impl_->listener = listener;
    return true;
  }
  return false;
}

void RssClient::setAccount(MailAccount* account, void* connection) {
  // Copies the listed fields one by one; account must not be null. An empty lastUid leaves the
  // current lastId alone, so numbering carries on from where it was.
  MailAccount& a = impl_->account;
  a.senderAddress = account->senderAddress;
  a.popUserName = account->popUserName;
  a.popPassword = account->popPassword;
  a.popServerName = account->popServerName;
  a.smtpServerName = account->smtpServerName;
  a.popServerPort = account->popServerPort;
  a.smtpServerPort = account->smtpServerPort;
  a.partialLines = account->partialLines;
  a.deleteOnServer = account->deleteOnServer;
  a.popBeforeSmtp = account->popBeforeSmtp;
  a.apopEnabled = account->apopEnabled;
  a.smtpAuthMode = account->smtpAuthMode;
  if (!account->lastUid.empty()) {
    a.lastUid = account->lastUid;
    impl_->lastId = Narrow(account->lastUid);
  }
  impl_->connection = connection;
  // 995 is the standard port for POP3 over TLS; with it OpenSocket sets up TLS against
  // popServerName.
  impl_->ssl = account->popServerPort == 995;
  if (impl_->ssl) Trace("RssClient:: set isSSL ON! ");
}

void RssClient::setRssMode(int mode) { impl_->mode = mode; }

void RssClient::cancel() {
  Trace("RssClient::cancel()");
  // The flag is sticky: each GetRDF or ReGet started before the next initialize() only reports the
  // cancellation and returns.
  impl_->cancelled = true;
  // A download under way ends too, not only the next step.
  impl_->http.Cancel();
}

void RssClient::initialize() {
  impl_->spare = false;
  // Needed after a cancel() before another run can start. It also clears busy, so it must not be
  // called during a run. The account, the mode and lastId are kept.
  impl_->cancelled = false;
  impl_->busy = false;
}

void RssClient::GetRDF() {
  Trace("*RssClient::GetRDF()");
  Impl& s = *impl_;
  // A cancelled client raises two events, first the error with the cancel code and then
  // MSG_RssCancelled.
  if (s.cancelled) {
    s.ErrorHandling(CRVN_ERR_FEED_CANCELLED);
    s.Notify(MSG_RssCancelled, 0);
    return;
  }
  // A call made while a run is going on, for example from inside the listener, returns without any
  // event.
  if (s.busy) return;
  if (s.account.popServerName.empty()) {
    s.ErrorHandling(CRVN_ERR_FEED_NO_ADDRESS);
    return;
  }
  s.spare = false;
  s.busy = false;
  static const char kStart[] = "*** Rss Protocol Start ";
  // The length leaves out the terminating NUL.
  s.log.start(kStart, sizeof kStart - 1);
  s.Main();
  s.CloseSocket();
  s.busy = false;
}

void RssClient::ReGet() {
  Trace("*RssClient::ReGet()");
  Impl& s = *impl_;
  if (s.cancelled) {
    s.ErrorHandling(CRVN_ERR_FEED_CANCELLED);
    s.Notify(MSG_RssCancelled, 0);
    return;
  }
  if (s.busy) return;
  s.spare = false;
  static const char kStart[] = "*** Rss ReGet Start ";
  s.log.start(kStart, sizeof kStart - 1);
  if (s.OpenSocket()) return;
  // As in RecvExec, this opens the gate that RecvHttp checks.
  s.connected = true;
  s.busy = true;
  ReGetExpandData();
  s.CloseSocket();
  s.busy = false;
}

int RssClient::ReGetExpandData() {
  Trace("*RssClient::ReGetExpandData()");
  Impl& s = *impl_;
  // The loop walks downloadList itself, so the listener must not call setDownloadList from an
  // event. The first failure ends the run and leaves the remaining ids untouched.
  for (const std::string& id : s.downloadList) {
    s.currentId = id;
    // Cleared before asking, so that text from the previous id cannot pass for this one. The
    // listener answers by calling setRawMailData during the event; if the text is still empty
    // afterwards, that counts as a failure.
    s.rawText.clear();
    s.Notify(MSG_RssStoredTextWanted, 0);
    const uint32_t code = s.rawText.empty() ? CRVN_ERR_FEED_REGET : s.ReGetItem(id);
    if (code) {
      s.ErrorHandling(code);
      return static_cast<int>(code);
    }
  }
  return 0;
}

int RssClient::HttpReceive(std::u16string& url, std::u16string& file, bool binary) {
  // Lets RecvHttp run without OpenSocket, since the request goes through http and not through the
  // socket member.
  impl_->connected = true;
  uint32_t code = impl_->RecvHttp(url, file, binary);
  // RecvHttp itself sets the library error only for a failed file write; this covers its other
  // codes too.
  if (code) SetCorvaneError(code);
  return static_cast<int>(code);
}

void RssClient::getData(std::string& rawText, std::string& id) {
  Trace("*RssClient::getData()");
  rawText = impl_->rawText;
  // Cleans the caller's copy only; the client's rawText stays as it was.
  CleanIncomingText(&rawText);
  id = impl_->currentId;
}

void RssClient::setRawMailData(std::string& rawText) { impl_->rawText = rawText; }

std::string RssClient::getLastRecvUid() { return impl_->lastId; }

// Replaces the previous list. The ids are worked through in this order by the next ReGet.
void RssClient::setDownloadList(const std::vector<std::string>& ids) { impl_->downloadList = ids; }

void RssClient::getUidlList(std::vector<std::u16string>& ids) {
  ids.insert(ids.end(), impl_->receivedIds.begin(), impl_->receivedIds.end());
}
