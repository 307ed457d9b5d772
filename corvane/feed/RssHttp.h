// Fetches one HTTP resource into memory for the feed client: the request
// (connect, send, status and length checks, body read) runs on a thread of
// its own while the caller waits in one-second steps of the shared clock, at
// most 600, checking between steps that the watched data connection is still
// up. The request thread never outlives the OpenURL call that started it.
//
// One request at a time per object; the body stays until ClearBuf or the next
// OpenURL. The abort watch (a std::u16string owned by the caller) may be
// emptied from another thread to stop a transfer after its next piece.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "corvane/store/CorvaneApi.h"

// Results of OpenURL besides the HTTP status.
inline constexpr int RSSHTTP_SESSION_ERR = -2;        // no internet session
inline constexpr int RSSHTTP_THREAD_ERR = -3;         // the request thread could not be started
inline constexpr int RSSHTTP_CONNECT_ERR = -4;        // no server connection
inline constexpr int RSSHTTP_REQUEST_ERR = -5;        // the request could not be opened
inline constexpr int RSSHTTP_SEND_ERR = -6;           // the request could not be sent
inline constexpr int RSSHTTP_QUERY_ERR = -7;          // no status, or no usable Content-Length where one is needed
inline constexpr int RSSHTTP_TIMEOUT = -8;            // no end within 600 waits
inline constexpr int RSSHTTP_THREAD_RESULT_ERR = -9;  // the thread's result could not be read
inline constexpr int RSSHTTP_DISCONNECTED = -10;      // the watched connection is no longer connected
inline constexpr int RSSHTTP_NOT_FOUND = -11;         // status 404
inline constexpr int RSSHTTP_ABORTED = -12;           // the abort watch was emptied
// The body ended before its announced length, broke off, or (without a
// length) went on past the default buffer.
inline constexpr int RSSHTTP_BODY_CUT = -13;

class CORVANE_API RssHttp {
 public:
  explicit RssHttp(const std::u16string& agentName);
  virtual ~RssHttp();
  RssHttp(const RssHttp&) = delete;
  RssHttp& operator=(const RssHttp&) = delete;

  // Frees the body buffer.
  void ClearBuf();

  // GET http://host/path (host may end in ":port"). requestText must be empty
  // (the transport sends GET only; anything else fails with -5). abortWatch:
  // null, or a std::u16string*; with one, a missing Content-Length is -7.
  // Returns the HTTP status (200-299: body read; 300 and above except 404:
  // nothing read) or one of the negative results above.
  int OpenURL(const std::u16string& host, const std::u16string& path, const std::u16string& requestText,
              void* abortWatch, int unused);
  // As above, watching the given Connection Manager connection from now on
  // (kept for later calls of the first form).
  int OpenURL(void* connection, const std::u16string& host, const std::u16string& path,
              const std::u16string& requestText, void* abortWatch, int unused);

  // Any thread: the request under way ends within a step with
  // RSSHTTP_ABORTED, however slowly the server sends; the next OpenURL runs
  // as usual.
  void Cancel() { cancelled_ = true; }

  struct RequestBlock;
  // The request thread's body.
  static int OpenURLThread(RequestBlock* block);

  // Escapes ? & = % space < > CR LF as %XX; everything else stays.
  static std::u16string Escape(const std::u16string& text);
  // Appends "?" (or "&" when the URL has one) and name=value, both escaped.
  static void AddParam(std::u16string& url, const std::u16string& name, const std::u16string& value);

  // After a result of 200-299: the body buffer and its size (the announced
  // Content-Length, or 512000 when none came; zero after the received bytes),
  // and the number of bytes that actually arrived.
  const uint8_t* Body() const { return body_; }
  uint32_t BodySize() const { return bodySize_; }
  uint32_t ReceivedSize() const { return received_; }

  // Largest Content-Length accepted (a bigger one is -7): the server's number
  // is never taken as an allocation size unchecked.
  static constexpr uint32_t kMaxBody = 8 * 1024 * 1024;
  // Buffer size when the server announced no length.
  static constexpr uint32_t kDefaultBody = 512000;

 private:
  RssHttp();

  std::u16string text_;        // cleared when a body starts to arrive
  uint8_t* body_ = nullptr;
  uint32_t bodySize_ = 0;
  std::u16string agentName_;
  void* connection_ = nullptr;
  uint32_t received_ = 0;
  std::atomic<bool> cancelled_{false};
};
