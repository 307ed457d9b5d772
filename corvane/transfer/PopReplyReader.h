// Collects one POP3 reply across as many socket reads as it takes and knows
// when it is complete: a single-line reply at its first CR LF, a multi-line
// one ("+" status) at CR LF "." CR LF. Line ends are found with memchr as the
// bytes come, each byte looked at once; the lines that begin with a dot are
// noted on the way (the terminator, or a stuffed dot to remove). A reply
// string grows up to its cap. A message reply is read in place into its
// buffer; one that would overflow keeps its first five bytes and only
// watches the rest go by for the terminator. Bytes read past the reply's end
// go to `rest`, for the next reply.
//
// Thread-safety: one reply at a time, from one thread at a time (the
// session's receive worker appends while the caller waits).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/transfer/SocketSession.h"

namespace transfer {

class PopReplyReader final : public ReplySink {
 public:
  // A message reply stops the read after this many bytes, so the client can
  // report progress.
  static constexpr size_t kProgressChunk = 64 * 1024;

  explicit PopReplyReader(std::string* rest) : rest_(rest) {}

  // A reply appended to `target` (empty), at most `cap` bytes.
  void Start(std::string* target, size_t cap, bool multiLine);
  // A message reply into `buffer`, which may grow to `cap` bytes: zeroed as
  // it grows, to about `expected` bytes first, so a fresh buffer's pages are
  // touched only as far as the reply goes. A buffer that holds an earlier
  // text and room for `expected` bytes is written over instead, without
  // being zeroed again. Past `cap` at most `discardCap` bytes are read on
  // for the terminator.
  void StartMessage(std::string* buffer, size_t cap, size_t expected, uint64_t discardCap);
  // Before each socket read.
  void BeginRead() {
    chunk_ = 0;
    chunkFull_ = false;
  }

  char* Space(size_t* room) override;
  bool Append(const char* bytes, size_t length) override;

  // After a whole message reply that kept all of it: the buffer cut to what
  // lies between the status line and the final ".\r\n", stuffed dots
  // removed, in place. Returns the length before the dots were removed.
  size_t TakeText();

  // What is kept of the reply so far.
  std::string_view kept() const { return {target_->data(), kept_}; }
  bool complete() const { return complete_; }
  bool overflow() const { return overflow_; }
  bool tooLong() const { return tooLong_; }
  bool stoppedForChunk() const { return chunkFull_; }
  size_t readThisTime() const { return chunk_; }
  uint64_t total() const { return total_; }

 private:
  // Room a message buffer grows by when the reply is longer than expected.
  static constexpr size_t kMinRoom = 16 * 1024;

  void Reset(std::string* target, size_t cap, bool multiLine);
  bool Lines() const { return multiLine_ && first_ == '+'; }
  // Bytes that are kept (appended, or already in place). False past the cap.
  bool Keep(const char* bytes, size_t length, size_t* used);
  // Looks at the kept bytes not seen yet; the reply's length once its end is
  // among them, else npos.
  size_t Scan();
  // Bytes past the buffer, looked at for the end only. False past the
  // discard cap.
  bool Discard(const char* bytes, size_t length, size_t* used);

  std::string* rest_;
  std::string* target_ = nullptr;
  size_t cap_ = 0;
  size_t expected_ = 0;
  bool multiLine_ = false;
  bool inPlace_ = false;
  uint64_t discardCap_ = 0;
  bool complete_ = false, overflow_ = false, tooLong_ = false, chunkFull_ = false;
  uint64_t total_ = 0, discarded_ = 0;
  size_t chunk_ = 0;
  size_t kept_ = 0;           // bytes of the reply in the target
  size_t scan_ = 0;           // where Scan goes on
  std::vector<size_t> dots_;  // each stuffed line's first dot
  char tail_[4] = {};         // the last bytes seen, once past the buffer
  size_t tailLength_ = 0;
  char first_ = 0;
};

}  // namespace transfer
