// One POP3 reply across socket reads; see the header.
#include "corvane/transfer/PopReplyReader.h"

#include <algorithm>
#include <cstring>

namespace transfer {
namespace {

// Collects one reply from socket bytes up to its end mark, either appended to a string or laid
// straight into a reused buffer. Start or StartMessage picks the mode; each read then goes through
// Append, which hands it to Keep while the text fits and to Discard once the buffer has
// overflowed. Keep has Scan find the end and the doubled dots, and TakeText later strips the
// stored reply with those positions. Bytes past the end go to rest_. In buffer mode kept_, not the
// string's size, tells how much of it is real.
constexpr std::string_view kTerminator = "\r\n.\r\n";

}  // namespace

// Keep appends to target while kept_ counts from 0, so this mode relies on target being empty at
// the start.
void PopReplyReader::Start(std::string* target, size_t cap, bool multiLine) {
  Reset(target, cap, multiLine);
  inPlace_ = false;
}

void PopReplyReader::StartMessage(std::string* buffer, size_t cap, size_t expected, uint64_t discardCap) {
  Reset(buffer, cap, true);
  inPlace_ = true;
  // An earlier text with room for the expected reply is written over: only
  // what it lacks of that is zeroed. A new buffer gets room for the cap.
  const size_t first = std::min(expected, cap);
  if (buffer->capacity() < std::max<size_t>(first, 1)) {
    // Emptied first so that reserve() has no old text to carry over.
    buffer->clear();
    buffer->reserve(cap);
  } else if (buffer->size() > cap) {
    // The size may not pass cap: Space offers everything up to size(), and kept_ must stay within
    // cap_.
    buffer->resize(cap);
  } else if (buffer->size() < first) {
    buffer->resize(first);
  }
  expected_ = expected;
  discardCap_ = discardCap;
}

void PopReplyReader::Reset(std::string* target, size_t cap, bool multiLine) {
  target_ = target;
  cap_ = cap;
  multiLine_ = multiLine;
  complete_ = overflow_ = tooLong_ = false;
  total_ = discarded_ = 0;
  kept_ = scan_ = 0;
  tailLength_ = 0;
  dots_.clear();
  first_ = 0;
}

char* PopReplyReader::Space(size_t* room) {
  *room = 0;
  if (!inPlace_ || overflow_ || complete_) return nullptr;
  // Growing can move the string, so a pointer from an earlier call is void. With kept_ at cap_ the
  // room is 0, and further bytes must reach Append from another buffer.
  if (kept_ == target_->size()) target_->resize(std::min(cap_, std::max(expected_, kept_ + kMinRoom)));
  *room = target_->size() - kept_;
  return target_->data() + kept_;
}

// False means stop feeding, for one of three reasons: the reply is complete, it is too long, or a
// progress chunk is full and reading can go on later.
bool PopReplyReader::Append(const char* bytes, size_t length) {
  if (length == 0) return true;
  if (total_ == 0) first_ = bytes[0];
  size_t used = 0;  // the bytes of this reply among them
  const bool ok = overflow_ ? Discard(bytes, length, &used) : Keep(bytes, length, &used);
  total_ += used;
  chunk_ += used;
  if (!ok) {
    tooLong_ = true;
    return false;
  }
  if (complete_) return false;
  if (inPlace_ && chunk_ >= kProgressChunk) {
    chunkFull_ = true;
    return false;
  }
  return true;
}

// Needs a complete multi-line reply that did not overflow. For "+OK\r\n..a\r\n.\r\n", start is 5,
// stop is 10 and dots_ holds 5, leaving ".a\r\n"; the result is 5, the length before the dot was
// dropped.
size_t PopReplyReader::TakeText() {
  char* d = target_->data();
  const size_t start = kept().find("\r\n") + 2;
  const size_t stop = kept_ - 3;
  size_t out = 0, from = start;
  for (size_t dot : dots_) {
    std::memmove(d + out, d + from, dot - from);
    out += dot - from;
    from = dot + 1;
  }
  std::memmove(d + out, d + from, stop - from);
  out += stop - from;
  target_->resize(out);
  return stop - start;
}

bool PopReplyReader::Keep(const char* bytes, size_t length, size_t* used) {
  std::string& t = *target_;
  size_t take = length;
  if (inPlace_) {
    if (bytes != t.data() + kept_) {
      take = std::min(length, cap_ - kept_);
      if (t.size() < kept_ + take) t.resize(kept_ + take);
      std::memcpy(t.data() + kept_, bytes, take);
    }
  } else {
    t.append(bytes, length);
  }
  kept_ += take;
  const size_t end = Scan();
  if (end != std::string::npos) {
    const size_t after = kept_ - end;
    // Saved before the resize below cuts these bytes off the target.
    rest_->assign(t.data() + end, after);
    rest_->append(bytes + take, length - take);
    kept_ = end;
    if (!inPlace_) t.resize(end);
    *used = take - after;
    complete_ = true;
    return kept_ <= cap_;
  }
  *used = take;
  if (!inPlace_) return kept_ <= cap_;
  if (take == length) return true;
  // Past the buffer: keep the first five bytes, watch the rest for the end.
  overflow_ = true;
  tailLength_ = std::min<size_t>(kept_, sizeof tail_);
  // The tail must be copied before kept_ shrinks, or a mark straddling the cap would be missed.
  std::memcpy(tail_, t.data() + kept_ - tailLength_, tailLength_);
  kept_ = std::min<size_t>(kept_, 5);
  size_t more = 0;
  const bool ok = Discard(bytes + take, length - take, &more);
  *used += more;
  return ok;
}

size_t PopReplyReader::Scan() {
  const char* d = target_->data();
  const bool lines = Lines();
  size_t p = scan_;
  while (p < kept_) {
    const void* hit = std::memchr(d + p, '\n', kept_ - p);
    if (!hit) break;
    const size_t nl = static_cast<size_t>(static_cast<const char*>(hit) - d);
    const bool crlf = nl > 0 && d[nl - 1] == '\r';
    if (!lines) {
      if (crlf) return nl + 1;
    } else if (crlf) {
      // The next line's first three bytes decide; wait for them.
      if (nl + 3 >= kept_) {
        // Resuming at this newline judges the line once its bytes are in: with nl = 4, kept_ must
        // reach 8. No dot was noted yet, so none is listed twice.
        scan_ = nl;
        return std::string::npos;
      }
      if (d[nl + 1] == '.') {
        if (d[nl + 2] == '\r' && d[nl + 3] == '\n') return nl + 4;
        if (d[nl + 2] == '.') dots_.push_back(nl + 1);
      }
    }
    p = nl + 1;
  }
  scan_ = kept_;
  return std::string::npos;
}

bool PopReplyReader::Discard(const char* bytes, size_t length, size_t* used) {
  const std::string_view mark = Lines() ? kTerminator : std::string_view("\r\n");
  size_t end = std::string_view::npos;
  // A mark that began in the bytes before.
  char joint[2 * sizeof tail_];
  const size_t extra = std::min(length, mark.size() - 1);
  std::memcpy(joint, tail_, tailLength_);
  std::memcpy(joint + tailLength_, bytes, extra);
  const size_t at = std::string_view(joint, tailLength_ + extra).find(mark);
  if (at != std::string_view::npos) {
    // With a tail of "x\r\n." and new bytes "\r\n+", the mark is at 1, so end is 1 + 5 - 4 = 2 in
    // the new bytes.
    end = at + mark.size() - tailLength_;
  } else if (size_t in = std::string_view(bytes, length).find(mark); in != std::string_view::npos) {
    end = in + mark.size();
  }
  const size_t mine = end == std::string_view::npos ? length : end;
  if (end != std::string_view::npos) {
    rest_->assign(bytes + end, length - end);
    complete_ = true;
  }
  *used = mine;
  // The last bytes seen, for a mark cut between reads.
  char last[2 * sizeof tail_];
  // Old tail and new bytes are joined so that even one-byte reads build up a whole mark.
  const size_t fromNew = std::min(mine, sizeof tail_);
  std::memcpy(last, tail_, tailLength_);
  std::memcpy(last + tailLength_, bytes + mine - fromNew, fromNew);
  const size_t all = tailLength_ + fromNew;
  tailLength_ = std::min(all, sizeof tail_);
  std::memcpy(tail_, last + all - tailLength_, tailLength_);
  discarded_ += mine;
  return discarded_ <= discardCap_;
}

}  // namespace transfer
