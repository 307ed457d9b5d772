// The POP3 session as a state machine: each pass of the receive loop reads
// the reply the previous command asked for (when one is expected), checks it
// and runs the step of the current state, which sends the next command or
// moves on at once. One command at a time: the next goes out only once the
// reply before it is read, as a server that may not take commands ahead
// cannot be told from one that does without a command this session never
// sends. Replies are read through SocketSession; every reply, listing and
// message has a bound. See PopClient.h for the thread contract.
#include "corvane/transfer/PopClient.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "corvane/mime/Md5.h"
#include "corvane/store/ProtocolLog.h"
#include "corvane/store/RegistryValues.h"
#include "corvane/transfer/ListenerSlot.h"
#include "corvane/transfer/MailAccount.h"
#include "corvane/transfer/PopReplyReader.h"
#include "corvane/transfer/ServerWords.h"
#include "corvane/transfer/SocketSession.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/debug/DebugOutput.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/text/CodePage.h"
#include "platform/time/Time.h"

namespace {

using transfer::WaitEnd;

enum State : int {
  kGreeting = 0,
  kPassword = 1,
  kLoggedIn = 2,
  kUidlListing = 3,
  kListOne = 4,
  kListOneReply = 5,
  kStat = 6,
  kStatReply = 7,
  kDeleteHeld = 8,
  kNextMessage = 9,
  kFetch = 10,
  kReadStart = 11,
  kReadMore = 12,
  kAfterMessage = 13,
  kDelete = 14,
  kDeleteReply = 15,
  kLastUidl = 16,
  kLastUidlReply = 17,
  kQuit = 19,
  kQuitReply = 21,
  kEnd = 22,
  kListAll = 23,
  kListAllReply = 24,
  kStlsSent = 25,       // STLS asked for before the login
  kCapaSent = 26,       // CAPA asked for, to see whether STLS is offered
};

enum EndReason { kEndNormal = 0, kEndByListener = 1, kEndCancelled = 2 };

constexpr uint64_t kLowMemory = 307200;
// Below kLowMemory, messages larger than this are skipped rather than read.
constexpr uint32_t kLowMemorySkipSize = 65536;
constexpr uint32_t kHeaderOnlySize = 0x300000;
constexpr uint32_t kFullBufferFrom = 0x180000;
constexpr uint32_t kBufferExtra = 1025;
constexpr size_t kMaxUidLength = 70;
constexpr size_t kMaxUidlLineLength = 100;
// An overflowing message reply is read on (without keeping it) for at most
// this much beyond twice its listed size.
constexpr uint64_t kDiscardSlack = 16ull * 1024 * 1024;
// Sessions started afresh after such a reply, in one newConnection.
constexpr int kMaxRestarts = 8;
// Marks a message of the UID list whose body was not taken. A unique id is
// printable ASCII (RFC 1939), so it never begins with a tab.
constexpr char kFailedMark = PopClient::kKeptOnServerMark;

bool ParseU32(std::string_view digits, uint32_t* out) {
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// The two numbers after the status word of "+OK a b ...".
bool ParseTwoNumbers(std::string_view reply, uint32_t* a, uint32_t* b) {
  size_t p = reply.find(' ');
  if (p == std::string_view::npos) return false;
  std::string_view rest = reply.substr(p + 1);
  size_t q = rest.find(' ');
  if (q == std::string_view::npos) return false;
  std::string_view second = rest.substr(q + 1);
  size_t end = second.find_first_not_of("0123456789");
  return ParseU32(rest.substr(0, q), a) && ParseU32(second.substr(0, end), b);
}

struct ServerLine {
  uint32_t number;
  std::string uid;
};

// "number blank unique-id", the unique id 1 to 70 characters long.
bool ParseUidlLine(std::string_view line, ServerLine* out) {
  if (line.size() > kMaxUidlLineLength) return false;
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  std::string_view uid = line.substr(blank + 1);
  if (uid.empty() || uid.size() > kMaxUidLength) return false;
  if (!ParseU32(line.substr(0, blank), &out->number)) return false;
  out->uid.assign(uid);
  return true;
}

uint64_t AvailablePhysicalMemory() {
  plat::MemoryStatus status{};
  if (!plat::GlobalMemoryStatus(&status)) return 0;
  return status.availPhys;
}

void DebugMemory(const char* format) {
  plat::OutputDebugStringA(" === Memory Info === ");
  char line[96];
  // Unsigned and whole: a signed print shows memory above 2 GiB as negative.
  std::snprintf(line, sizeof line, format, static_cast<unsigned long long>(AvailablePhysicalMemory()));
  plat::OutputDebugStringA(line);
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Response codes and capability names are ASCII without case.
std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return out;
}

// The code of a refusal that names its cause in a response code
// ("-ERR [IN-USE] ..."), whatever was asked, or 0 when it names none we tell
// apart: a bare refusal stays the state's own code.
uint32_t ResponseCodeError(std::string_view reply) {
  if (!reply.starts_with("-ERR [")) return 0;
  reply.remove_prefix(6);
  const size_t close = reply.find_first_of("]\r\n");
  if (close == std::string_view::npos || reply[close] != ']') return 0;
  const std::string code = AsciiUpper(reply.substr(0, close));
  if (code == "AUTH") return CRVN_ERR_POP_LOGIN;
  if (code == "IN-USE") return CRVN_ERR_POP_IN_USE;
  if (code == "LOGIN-DELAY") return CRVN_ERR_POP_LOGIN_DELAY;
  if (code == "SYS/TEMP") return CRVN_ERR_POP_SERVER_TEMP;
  if (code == "SYS/PERM") return CRVN_ERR_POP_SERVER_PERM;
  return 0;
}

}  // namespace

struct PopClient::Impl {
  ListenerSlot<NotifyPop> listener;
  transfer::SocketSession session{transfer::SessionProtocol::Pop};
  ProtocolLog log;
  MailAccount_S account;
  // How the session is encrypted: TLS from the start on 995; elsewhere STLS,
  // which the SSL tick requires and which is otherwise taken whenever CAPA
  // offers it.
  enum class Tls { kImplicit, kStls, kStlsIfOffered } tls = Tls::kStlsIfOffered;
  std::string greeting;  // kept across STLS for the APOP time stamp

  std::atomic<int> mode{kModeNormal};
  bool running = false;
  std::atomic<int> state{kEnd};
  int endReason = kEndNormal;
  std::atomic<bool> cancelFlag{false};
  std::atomic<bool> abortFlag{false};
  std::atomic<bool> expectReply{false};

  std::string lastUid;
  std::vector<ServerLine> serverLines;
  std::vector<std::string> downloadList;
  std::vector<uint32_t> newNumbers;
  std::vector<std::string> newUids;
  std::vector<uint32_t> receivedNumbers;
  std::unordered_set<std::string> knownUids;
  std::vector<std::string> resultUids;
  // Messages taken once without their body (too large, header only, first
  // lines) or not at all: never fetched again but by selection, never
  // deleted, remembered while the server has them.
  std::unordered_set<std::string> failedUids;
  std::vector<std::string> failedOnServer;
  bool tooLargeTold = false;
  bool restart = false;  // the session was given up, to start afresh
  std::string refusal;  // the server's words on the first message it would not give

  uint32_t totalSize = 0;
  uint32_t newCount = 0;
  size_t listIndex = 0, deleteIndex = 0;
  size_t fetchPos = 0;      // next entry of the new messages
  uint32_t fetchCount = 0;  // messages handed to the listener
  bool oversize = false;
  bool tookWhole = false;  // the last message handed over was taken whole
  bool moreData = false;
  bool lastUidFound = false;
  bool noUidl = false;
  bool allNew = true;
  bool listed = false;       // this session's listing was classified
  bool endedNormally = false;
  bool deleteSent = false;   // DELE sent for a message of this session
  std::vector<std::string> deletedUids;  // fetched, then deleted in this session
  uint32_t listedSize = 0;
  uint32_t currentNumber = 0, fetchNumber = 0;
  uint64_t bytesReceived = 0;
  std::string currentUid;
  std::string messageText;
  bool handing = false;
  std::string lastReceivedUid;
  uint32_t lowMemoryCode = 0;  // recorded when memory ran short

  std::string reply;
  std::string buffer;  // the RETR/TOP reply
  size_t bufferCap = 0;
  std::string unread;  // bytes a server sent past the reply before
  transfer::PopReplyReader reader{&unread};
  uint32_t stepError = 0;

  // ---- plumbing ----

  bool Notify(int code, long w, long l) {
    // Nobody to take a message: stop rather than fetch or delete unseen.
    if (!listener) return false;
    return listener.get()->OnEvent(code, w, l);
  }

  void Send(const std::string& command, bool deleteCommand = false) {
    if (deleteCommand) log.write("\r\n", 2);
    if (session.SendCommand(command) < 0) stepError = CRVN_ERR_POP_RECEIVE;
    expectReply = true;
  }

  void SendQuitAfterError() {
    state = kQuitReply;
    // QUIT makes the server remove what this session deleted: after an error
    // too, only mail the listener has made durable. Without its word the
    // session ends without QUIT and every message stays on the server.
    if (deleteSent && !Notify(kEventBeforeQuit, 0, 0)) return;
    session.SendCommand("QUIT\r\n");
  }

  void errorHandling(uint32_t code) {
    running = false;
    if (code != CRVN_ERR_POP_CANCELLED) session.Close();
    Notify(kEventError, static_cast<long>(code), 0);
  }

  bool ReadsIntoBuffer() const { return state == kReadStart || state == kReadMore; }

  // A cancel ends the session where it stands: the connection is closed
  // (cancel() has shut it down already), so no reply is waited for, however
  // long the server keeps one coming. Nothing sent with DELE is deleted, as
  // the session ends without QUIT; a message cut short is not handed over.
  // Before the login it ends with the error alone, as no end event is due.
  uint32_t EndCancelled() {
    const int s = state;
    cancelFlag = false;
    expectReply = false;
    moreData = false;
    endReason = kEndCancelled;
    std::string().swap(buffer);
    if (s <= kLoggedIn) {
      state = kQuitReply;
      errorHandling(CRVN_ERR_POP_CANCELLED);
      return CRVN_ERR_POP_CANCELLED;
    }
    plat::OutputDebugStringA(" - cancelled: the connection is closed\r\n");
    // Without QUIT the server keeps what this session deleted: still held.
    resultUids.insert(resultUids.end(), deletedUids.begin(), deletedUids.end());
    deletedUids.clear();
    errorHandling(CRVN_ERR_POP_CANCELLED);
    session.Close();
    state = kEnd;
    Notify(kEventCancelled, 0, 0);
    return 0;
  }

  // Reads (the rest of) the expected reply. 0, or the code to report.
  uint32_t ReceiveReply() {
    const int s = state;
    const bool toBuffer = ReadsIntoBuffer();
    if (!moreData) {
      if (toBuffer) {
        // A header or first lines are far shorter than the listed size.
        const size_t expected = !oversize && mode != kModePartial ? listedSize + kBufferExtra : 0;
        reader.StartMessage(&buffer, bufferCap, expected, 2ull * listedSize + kDiscardSlack);
      } else {
        const bool listing = s == kUidlListing || s == kListAllReply || s == kCapaSent;
        reader.Start(&reply, listing ? transfer::kMaxListingBytes : transfer::kMaxReplyBytes, listing);
      }
    }
    transfer::ReceiveChecks checks;
    checks.abort = &abortFlag;
    // cancel() shuts the socket down, which ends the wait at once; this
    // catches a cancel that came while the socket was not yet open.
    checks.quietStop = [this] { return cancelFlag.load(); };
    // Only the reply to QUIT may end with the peer closing.
    checks.closeIsNormal = s == kQuitReply;
    // The reader knows a whole reply: a near server's is read without the
    // hand-over to the worker.
    checks.complete = [this] { return reader.complete(); };
    const bool multiLine = toBuffer || s == kUidlListing || s == kListAllReply || s == kCapaSent;
    for (;;) {
      reader.BeginRead();
      WaitEnd end = WaitEnd::Done;
      if (!unread.empty()) {
        std::string bytes;
        bytes.swap(unread);
        reader.Append(bytes.data(), bytes.size());
      } else {
        end = session.Receive(reader, checks);
      }
      if (end == WaitEnd::TooLong && !reader.tooLong()) end = WaitEnd::Done;
      // A wait the cancel cut short: recvExec ends the session.
      if (end != WaitEnd::Done && cancelFlag) return 0;
      if (end == WaitEnd::Failed && s == kUidlListing && reader.total() > 0 && !reader.complete())
        return CRVN_ERR_POP_UIDL_UNTERMINATED;
      if (end == WaitEnd::TooLong && toBuffer && !noUidl) {
        GiveUpEndlessMessage();
        return 0;
      }
      if (end == WaitEnd::Failed) plat::OutputDebugStringA("*PopClient notify Socket Fatal Error \r\n");
      if (end != WaitEnd::Done) return session.CodeOf(end);
      // Multi-line replies go back to their state to wait for more; a single
      // line is read on until its end (or until a quitting peer closes).
      if (reader.complete() || multiLine || reader.readThisTime() == 0) break;
    }
    if (!toBuffer && reader.complete()) session.LogReply(reply);
    return 0;
  }

  uint32_t checkResponse() {
    const std::string_view r = ReadsIntoBuffer() ? reader.kept() : std::string_view(reply);
    if (r.starts_with("+OK ") || r.starts_with("+OK\r\n")) return 0;
    // A message reply still arriving may hold only "+OK" so far.
    if (ReadsIntoBuffer() && (r == "+" || r == "+O" || r == "+OK")) return 0;
    // A message the server will not give: statusReadExec decides.
    if (state == kReadStart && r.starts_with('-')) return 0;
    uint32_t code;
    switch (state) {
      case kPassword:
      case kLoggedIn: code = CRVN_ERR_POP_LOGIN; break;
      case kListOneReply: code = CRVN_ERR_POP_LIST_MEASURE; break;
      case kStatReply: code = CRVN_ERR_POP_STAT; break;
      case kDeleteHeld: code = CRVN_ERR_POP_DELE_HELD; break;
      case kFetch: code = CRVN_ERR_POP_LIST_FETCH; break;
      case kReadStart: code = CRVN_ERR_POP_RETR; break;
      case kDeleteReply: code = CRVN_ERR_POP_DELE_FETCHED; break;
      case kLastUidlReply: code = CRVN_ERR_POP_UIDL_ONE; break;
      case kQuitReply: code = CRVN_ERR_POP_QUIT; break;
      case kStlsSent: code = CRVN_ERR_POP_NO_TLS; break;
      default: code = CRVN_ERR_POP_UNEXPECTED; break;
    }
    if (uint32_t named = ResponseCodeError(r)) code = named;
    SendQuitAfterError();
    return code;
  }

  // ---- the receive loop ----

  uint32_t recvExec() {
    for (;;) {
      if (!moreData) reply.clear();
      if (state == kEnd) return 0;
      if (abortFlag) return CRVN_ERR_POP_ABORTED;
      // Before a failed send's error: the cancel's shutdown made it fail.
      if (cancelFlag) return EndCancelled();
      if (stepError) {
        uint32_t code = stepError;
        stepError = 0;
        errorHandling(code);
        return code;
      }
      if (expectReply) {
        if (uint32_t code = ReceiveReply()) {
          errorHandling(code);
          return code;
        }
        if (restart) return 0;
        if (state == kEnd || abortFlag || cancelFlag) continue;
        if (state != kUidlListing && state != kCapaSent) {
          if (uint32_t code = checkResponse()) {
            errorHandling(code);
            return code;
          }
        } else if (uint32_t named = ResponseCodeError(reply)) {
          // Not "no UIDL" nor "no CAPA": a refusal that names its cause,
          // such as the one Dovecot sends unasked before it closes.
          SendQuitAfterError();
          errorHandling(named);
          return named;
        }
      }
      incomingData();
    }
  }

  void incomingData() {
    switch (state) {
      case kGreeting: statusGreetingExec(); break;
      case kCapaSent: statusCapaExec(); break;
      case kStlsSent: statusStlsExec(); break;
      case kPassword: statusPassExec(); break;
      case kLoggedIn: statusUidlExec(); break;
      case kUidlListing: statusGuidlExec(); break;
      case kListOne: statusListExec(); break;
      case kListOneReply: statusSizeExec(); break;
      case kStat: statusStatExec(); break;
      case kStatReply: statusGstatExec(); break;
      case kDeleteHeld: statusRdeleExec(); break;
      case kNextMessage: statusRlistExec(); break;
      case kFetch: statusRetrExec(); break;
      case kReadStart:
      case kReadMore: statusReadExec(); break;
      case kAfterMessage: statusAfterMessage(); break;
      case kDelete: statusDeleExec(); break;
      case kDeleteReply: statusDelresExec(); break;
      case kLastUidl: statusRuidlExec(); break;
      case kLastUidlReply: statusRguidlExec(); break;
      case kQuit: statusQuitExec(); break;
      case kQuitReply: statusExitExec(); break;
      case kListAll: statusListAllExec(); break;
      case kListAllReply: statusResListAllExec(); break;
      default: state = kEnd; break;
    }
  }

  void AtOnce(int next) {
    expectReply = false;
    state = next;
  }

  // ---- login ----

  // The APOP time stamp of the greeting: from the first "<" to the next ">".
  std::string_view Timestamp() const {
    std::string_view line(greeting);
    line = line.substr(0, line.find("\r\n"));
    size_t open = line.find('<');
    size_t close = open == std::string_view::npos ? open : line.find('>', open);
    return close == std::string_view::npos ? std::string_view() : line.substr(open, close - open + 1);
  }

  void statusGreetingExec() {
    greeting = reply;
    if (account.apopEnabled && Timestamp().empty()) {
      SendQuitAfterError();
      stepError = CRVN_ERR_POP_NO_TIMESTAMP;
      return;
    }
    switch (tls) {
      case Tls::kImplicit:
        send_apop();
        break;
      case Tls::kStls:
        // The password and the APOP digest cross only an encrypted line.
        Send("STLS\r\n");
        state = kStlsSent;
        break;
      case Tls::kStlsIfOffered:
        Send("CAPA\r\n");
        state = kCapaSent;
        break;
    }
  }

  // A server that offers STLS gets the login only over TLS; one that offers
  // none (or knows no CAPA) is logged in to as it always was.
  void statusCapaExec() {
    if (!reader.complete()) {
      moreData = true;
      return;
    }
    moreData = false;
    bool offered = false;
    if (reply.starts_with("+OK"))
      for (std::string_view line : ListingLines(reply))
        if (AsciiUpper(line.substr(0, line.find(' '))) == "STLS") offered = true;
    if (!offered) {
      send_apop();
      return;
    }
    Send("STLS\r\n");
    state = kStlsSent;
  }

  void statusStlsExec() {
    // Bytes sent after the "+OK" came before the handshake: a third party
    // on the line may have put them there.
    unread.clear();
    expectReply = false;
    if (!session.StartTls(account.popServerName, &cancelFlag)) {
      plat::OutputDebugStringA("PopClient:: STLS handshake failed\r\n");
      stepError = cancelFlag ? CRVN_ERR_POP_CANCELLED : CRVN_ERR_POP_CONNECT;
      return;
    }
    send_apop();
  }

  void send_apop() {
    // User name and password go into command lines: a line break in them
    // would let them carry commands of their own.
    if (HasLineBreak(account.popUserName) || HasLineBreak(account.popPassword)) {
      SendQuitAfterError();
      stepError = CRVN_ERR_POP_LOGIN;
      return;
    }
    if (account.apopEnabled) {
      std::string seed(Timestamp());
      seed += account.popPassword;
      char digest[33];
      Md5HexDigest(digest, seed.c_str());
      Send("APOP " + account.popUserName + " " + digest + "\r\n");
      state = kLoggedIn;
    } else {
      Send("USER " + account.popUserName + "\r\n");
      state = kPassword;
    }
  }

  void statusPassExec() {
    Send("PASS " + account.popPassword + "\r\n");
    state = kLoggedIn;
  }

  void statusUidlExec() {
    Send("UIDL\r\n");
    state = kUidlListing;
  }

  // ---- the UIDL listing and which messages are new ----

  // The listing's lines between the status line and the final ".".
  static std::vector<std::string_view> ListingLines(std::string_view r) {
    std::vector<std::string_view> lines;
    size_t pos = r.find("\r\n");
    if (pos == std::string_view::npos) return lines;
    pos += 2;
    while (pos < r.size()) {
      size_t end = r.find("\r\n", pos);
      if (end == std::string_view::npos) break;
      std::string_view line = r.substr(pos, end - pos);
      pos = end + 2;
      if (line == ".") break;
      lines.push_back(line);
    }
    return lines;
  }

  void statusGuidlExec() {
    if (reply.empty() || (reply[0] != '+' && reply[0] != '-')) {
      SendQuitAfterError();
      stepError = CRVN_ERR_POP_UNEXPECTED;
      return;
    }
    if (reply[0] == '-') {
      noUidl = true;
      newNumbers.clear();
      moreData = false;
      AtOnce(kStat);
      return;
    }
    if (!reader.complete()) {
      // Check what has come so far, so a bad listing fails early.
      for (std::string_view line : ListingLines(reply)) {
        ServerLine parsed;
        if (line != "." && !ParseUidlLine(line, &parsed)) {
          moreData = false;
          SendQuitAfterError();
          stepError = CRVN_ERR_POP_UNEXPECTED;
          return;
        }
      }
      moreData = true;
      return;
    }
    moreData = false;
    if (reply.find(".\r\n") == std::string::npos) {
      SendQuitAfterError();
      stepError = CRVN_ERR_POP_UIDL_UNTERMINATED;
      return;
    }
    serverLines.clear();
    for (std::string_view line : ListingLines(reply)) {
      ServerLine parsed;
      if (!ParseUidlLine(line, &parsed)) {
        SendQuitAfterError();
        stepError = CRVN_ERR_POP_UNEXPECTED;
        return;
      }
      serverLines.push_back(std::move(parsed));
    }
    uidlCheck();
    listed = true;
    expectReply = false;
    // The count is known now; asking each message's size can take a while.
    if (mode != kModeClear && newCount > 0) Notify(kEventListed, static_cast<long>(newCount), 0);
    switch (mode) {
      case kModeSelected: state = newCount ? kListOne : kQuit; break;
      case kModeClear:
        deleteIndex = 0;
        state = kDeleteHeld;
        break;
      default: state = lastUidFound ? kListOne : (allNew ? kStat : kListAll); break;
    }
  }

  void uidlCheck() {
    receivedNumbers.clear();
    listIndex = 0;
    // A message whose body was not taken is neither new nor held (held mail
    // may be deleted on the server): it is left out of the listing, unless
    // the person selected it to be taken whole now.
    failedOnServer.clear();
    std::unordered_set<std::string> selected;
    if (mode == kModeSelected) selected.insert(downloadList.begin(), downloadList.end());
    if (!failedUids.empty())
      std::erase_if(serverLines, [&](const ServerLine& line) {
        if (!failedUids.count(line.uid)) return false;
        failedOnServer.push_back(line.uid);
        return !selected.count(line.uid);
      });
    if (mode == kModeSelected)
      uidlCheck_select();
    else
      uidlCheck_normal();
    // STAT would count the messages left out too.
    if (!failedOnServer.empty()) allNew = false;
  }

  void ClearClassification() {
    newNumbers.clear();
    newUids.clear();
    receivedNumbers.clear();
    resultUids.clear();
    newCount = 0;
  }

  // UIDs are compared whole: one UID may well be part of another line.
  void uidlCheck_normal() {
    ClearClassification();
    lastUidFound = false;
    allNew = true;
    for (size_t i = 0; i < serverLines.size(); ++i) {
      const ServerLine& line = serverLines[i];
      newNumbers.push_back(line.number);
      newUids.push_back(line.uid);
      ++newCount;
      if (!lastUid.empty() && !lastUidFound && line.uid == lastUid) {
        lastUidFound = true;
        newCount = 0;
        receivedNumbers.insert(receivedNumbers.end(), newNumbers.begin(), newNumbers.end());
        resultUids.insert(resultUids.end(), newUids.begin(), newUids.end());
        newNumbers.clear();
        newUids.clear();
        listIndex = i + 1;
      }
    }
    if (!lastUidFound) uidlCheck_normal_recheck();
  }

  void uidlCheck_normal_recheck() {
    ClearClassification();
    listIndex = 0;
    for (const ServerLine& line : serverLines) {
      if (knownUids.count(line.uid)) {
        receivedNumbers.push_back(line.number);
        resultUids.push_back(line.uid);
        allNew = false;
      } else {
        newNumbers.push_back(line.number);
        newUids.push_back(line.uid);
        ++newCount;
      }
    }
  }

  void uidlCheck_select() {
    ClearClassification();
    std::unordered_set<std::string> wanted(downloadList.begin(), downloadList.end());
    for (const ServerLine& line : serverLines) {
      if (wanted.count(line.uid)) {
        newNumbers.push_back(line.number);
        newUids.push_back(line.uid);
        ++newCount;
      } else {
        receivedNumbers.push_back(line.number);
        resultUids.push_back(line.uid);
      }
      if (!lastUid.empty() && line.uid == lastUid) break;
    }
  }

  bool DeletingHeld() const { return account.deleteOnServer && !receivedNumbers.empty(); }

  void AfterMeasuring() {
    if (DeletingHeld()) {
      deleteIndex = 0;
      AtOnce(kDeleteHeld);
    } else {
      AtOnce(kNextMessage);
    }
  }

  // ---- measuring ----

  size_t MeasureListSize() const { return mode == kModeSelected ? newNumbers.size() : serverLines.size(); }
  uint32_t MeasureNumber(size_t i) const {
    return mode == kModeSelected ? newNumbers[i] : serverLines[i].number;
  }

  void statusListExec() {
    if (listIndex >= MeasureListSize()) {
      if (DeletingHeld()) {
        deleteIndex = 0;
        AtOnce(kDeleteHeld);
      } else {
        AtOnce(kQuit);
      }
      return;
    }
    currentNumber = MeasureNumber(listIndex++);
    Send("LIST " + std::to_string(currentNumber) + "\r\n");
    state = kListOneReply;
  }

  void statusSizeExec() {
    uint32_t number = 0, size = 0;
    if (!ParseTwoNumbers(reply, &number, &size)) {
      SendQuitAfterError();
      stepError = CRVN_ERR_POP_UNEXPECTED;
      return;
    }
    totalSize += size;
    if (listIndex < MeasureListSize()) {
      AtOnce(kListOne);
      return;
    }
    if (!Notify(kEventMeasured, static_cast<long>(newCount), static_cast<long>(totalSize))) {
      endReason = kEndByListener;
      AtOnce(kQuit);
      return;
    }
    AfterMeasuring();
  }

  void statusStatExec() {
    Send("STAT\r\n");
    state = kStatReply;
  }

  void statusGstatExec() {
    uint32_t count = 0, total = 0;
    if (!ParseTwoNumbers(reply, &count, &total)) {
      SendQuitAfterError();
      stepError = CRVN_ERR_POP_UNEXPECTED;
      return;
    }
    totalSize = total;
    // Without UIDL the messages are simply 1 to count (made on the fly).
    if (noUidl) newCount = count;
    bool agreed = Notify(kEventMeasured, static_cast<long>(count), static_cast<long>(total));
    if (count != 0 && agreed) {
      AtOnce(kNextMessage);
    } else {
      endReason = kEndByListener;
      AtOnce(kQuit);
    }
  }

  void statusListAllExec() {
    Send("LIST\r\n");
    state = kListAllReply;
  }

  void statusResListAllExec() {
    if (!reader.complete()) {
      moreData = true;
      return;
    }
    moreData = false;
    std::unordered_set<uint32_t> wanted(newNumbers.begin(), newNumbers.end());
    uint64_t total = 0;
    for (std::string_view line : ListingLines(reply)) {
      size_t blank = line.find(' ');
      uint32_t number = 0, size = 0;
      if (blank == std::string_view::npos || !ParseU32(line.substr(0, blank), &number)) continue;
      std::string_view rest = line.substr(blank + 1);
      if (!ParseU32(rest.substr(0, rest.find(' ')), &size)) continue;
      if (wanted.count(number)) total += size;
    }
    totalSize = static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
    if (!Notify(kEventMeasured, static_cast<long>(newCount), static_cast<long>(totalSize))) {
      endReason = kEndByListener;
      AtOnce(kQuit);
      return;
    }
    AfterMeasuring();
  }

  // ---- deleting what the account already holds ----

  void statusRdeleExec() {
    if (deleteIndex < receivedNumbers.size()) {
      currentNumber = receivedNumbers[deleteIndex++];
      Send("DELE " + std::to_string(currentNumber) + "\r\n", true);
      state = kDeleteHeld;
      return;
    }
    if (mode == kModeClear) {
      AtOnce(kQuit);
    } else {
      resultUids.clear();
      AtOnce(kNextMessage);
    }
  }

  // ---- fetching ----

  size_t FetchListSize() const { return noUidl ? newCount : newNumbers.size(); }

  void setCurrentUid(uint32_t number) {
    if (noUidl) {
      plat::SYSTEMTIME t{};
      plat::GetLocalTime(&t);
      char uid[64];
      std::snprintf(uid, sizeof uid, "%04d%02d%02d%02d%02d%02d%04d%08u", t.wYear, t.wMonth, t.wDay, t.wHour,
                    t.wMinute, t.wSecond, t.wMilliseconds, listedSize);
      currentUid = uid;
      return;
    }
    currentUid.clear();
    for (const ServerLine& line : serverLines)
      if (line.number == number) {
        currentUid = line.uid;
        break;
      }
  }

  void statusRlistExec() {
    if (fetchPos >= FetchListSize()) {
      AtOnce(kLastUidl);
      return;
    }
    uint32_t number = noUidl ? static_cast<uint32_t>(fetchPos + 1) : newNumbers[fetchPos];
    setCurrentUid(number);
    if (!Notify(kEventNext, 1, 0)) {
      endReason = kEndByListener;
      AtOnce(kQuit);
      return;
    }
    currentNumber = number;
    Send("LIST " + std::to_string(number) + "\r\n");
    state = kFetch;
  }

  // False when the message is to be skipped.
  bool checkLimit() {
    oversize = false;
    uint64_t avail = AvailablePhysicalMemory();
    if (avail < kLowMemory) {
      lowMemoryCode = CRVN_ERR_POP_LOW_MEMORY;
      return listedSize <= kLowMemorySkipSize;
    }
    if (avail < 2ull * listedSize) oversize = true;
    if ((mode == kModeNormal || mode == kModeSelected) && listedSize > kHeaderOnlySize) oversize = true;
    return true;
  }

  // The buffer itself is made when the reply starts; one kept from an
  // earlier message is read over unless it is far larger than needed.
  void StartBuffer() {
    bufferCap = (listedSize < kFullBufferFrom ? 2ull * listedSize : kHeaderOnlySize) + kBufferExtra;
    if (buffer.capacity() > 4 * bufferCap) std::string().swap(buffer);
  }

  void statusRetrExec() {
    uint32_t number = 0;
    if (!ParseTwoNumbers(reply, &number, &listedSize)) {
      SendQuitAfterError();
      stepError = CRVN_ERR_POP_UNEXPECTED;
      return;
    }
    ++fetchPos;
    if (!checkLimit()) {
      SkipTooLarge(false);  // taken again when memory allows
      return;
    }
    fetchNumber = currentNumber;
    StartBuffer();
    std::string n = std::to_string(fetchNumber);
    if (mode == kModePartial)
      Send("TOP " + n + " " + std::to_string(oversize ? 0 : account.partialLines) + "\r\n");
    else if (oversize)
      Send("TOP " + n + " 0\r\n");
    else
      Send("RETR " + n + "\r\n");
    state = kReadStart;
  }

  void statusReadExec() {
    if (state == kReadStart) {
      if (!reader.kept().starts_with('+')) {
        if (!reader.complete()) {
          moreData = true;
          return;
        }
        moreData = false;
        plat::OutputDebugStringA("[1015] RETR_COMMAND Err\r\n");
        session.LogReply(reader.kept());
        if (uint32_t named = ResponseCodeError(reader.kept())) {
          SendQuitAfterError();
          stepError = named;
          return;
        }
        PassOverRefused(reader.kept());
        return;
      }
      state = kReadMore;
    }
    if (!reader.complete()) {
      moreData = true;
      Notify(kEventProgress, static_cast<long>(bytesReceived + reader.total() - std::min<uint64_t>(reader.total(), 2)),
             0);
      return;
    }
    moreData = false;
    expectReply = false;
    if (reader.overflow()) {
      plat::OutputDebugStringA("[1112] Real size is OVER!!\r\n");
      if (oversize) {
        // Even the header does not fit: the message stays on the server,
        // the rest of the listing is received.
        std::string().swap(buffer);
        SkipTooLarge(true);
        return;
      }
      oversize = true;
      plat::OutputDebugStringA(" *** TOP Command resend!!! \r\n");
      StartBuffer();
      Send("TOP " + std::to_string(fetchNumber) + " 0\r\n");
      state = kReadStart;
      return;
    }
    DebugMemory("(POP received all Data) dwAvailPhys:[%llu]\r\n");
    // The text: without the status line and the final ".\r\n", made in
    // place and handed on without a copy.
    const size_t sent = reader.TakeText();
    messageText.swap(buffer);
    Notify(kEventProgress, static_cast<long>(bytesReceived + sent), 0);
    const bool whole = listedSize <= sent + 2;
    int event = oversize ? kEventHeaderOnly : (mode == kModePartial && !whole) ? kEventPartial : kEventMessage;
    bytesReceived += oversize ? messageText.size() : listedSize;
    handing = true;
    bool taken = Notify(event, 0, 0);
    handing = false;
    // What the listener left (or gave back) is the next message's buffer.
    buffer.swap(messageText);
    std::string().swap(messageText);
    if (taken) {
      ++fetchCount;
      tookWhole = event == kEventMessage;
      if (tookWhole) {
        resultUids.push_back(currentUid);
        if (failedUids.erase(currentUid)) std::erase(failedOnServer, currentUid);
      } else {
        // Its body is only on the server: it stays there.
        KeepOnServer();
      }
      AtOnce(kAfterMessage);
    } else {
      endReason = kEndByListener;
      AtOnce(kQuit);
    }
  }

  // Leaves the current message on the server (not deleted, not handed
  // over) and tells it once a session; `forGood` remembers it, so that no
  // later session stops at it.
  void SkipTooLarge(bool forGood) {
    if (forGood) KeepOnServer();
    if (!tooLargeTold) {
      tooLargeTold = true;
      Notify(kEventError, static_cast<long>(CRVN_ERR_POP_TOO_LARGE), 0);
    }
    AtOnce(kNextMessage);
  }

  // The server will not give the current message (Dovecot answers "Message 1
  // expunged." for a file it cannot read): it stays there, told once a
  // session with the server's words, and the rest is received.
  void PassOverRefused(std::string_view reply) {
    KeepOnServer();
    if (refusal.empty()) {
      std::string_view line = reply.substr(0, reply.find_first_of("\r\n"));
      line.remove_prefix(std::min(line.find(' '), line.size()));
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      refusal.clear();
      transfer::AppendServerWords(refusal, line);
      if (refusal.empty()) refusal = "-ERR";
      Notify(kEventError, static_cast<long>(CRVN_ERR_POP_MESSAGE_REFUSED), 0);
    }
    std::string().swap(buffer);  // after the reply's words were taken from it
    AtOnce(kNextMessage);
  }

  // A message reply runs on far past the size the server gave for it (a
  // server that lies about it): the line is given up without QUIT, so
  // nothing this session deleted goes, the mail stays on the server for
  // good, told once, and the rest of the mailbox comes in a new session.
  void GiveUpEndlessMessage() {
    plat::OutputDebugStringA("[1112] Real size is OVER!! No end in sight.\r\n");
    moreData = false;
    std::string().swap(buffer);
    SkipTooLarge(true);
    resultUids.insert(resultUids.end(), deletedUids.begin(), deletedUids.end());
    deletedUids.clear();
    session.Close();
    restart = true;
  }

  // The current message is neither fetched nor deleted by later sessions.
  void KeepOnServer() {
    if (!noUidl && failedUids.insert(currentUid).second) failedOnServer.push_back(currentUid);
  }

  void statusAfterMessage() {
    if (account.deleteOnServer && !cancelFlag && tookWhole)
      AtOnce(kDelete);
    else
      AtOnce(kNextMessage);
  }

  void statusDeleExec() {
    deleteSent = true;
    Send("DELE " + std::to_string(currentNumber) + "\r\n", true);
    state = kDeleteReply;
  }

  void statusDelresExec() {
    // The deleted message's UID was the last one recorded: look from the end.
    auto it = std::find(resultUids.rbegin(), resultUids.rend(), currentUid);
    if (it != resultUids.rend()) {
      deletedUids.push_back(*it);
      resultUids.erase(std::next(it).base());
    }
    AtOnce(kNextMessage);
  }

  void statusRuidlExec() {
    if (!account.deleteOnServer && !noUidl && currentNumber != 0) {
      Send("UIDL " + std::to_string(currentNumber) + "\r\n");
      state = kLastUidlReply;
    } else {
      AtOnce(kQuit);
    }
  }

  void statusRguidlExec() {
    // "+OK n unique-id"
    std::string_view r(reply);
    r = r.substr(0, r.find("\r\n"));
    size_t first = r.find(' ');
    size_t second = first == std::string_view::npos ? first : r.find(' ', first + 1);
    if (second != std::string_view::npos) lastReceivedUid.assign(r.substr(second + 1));
    AtOnce(kQuit);
  }

  void statusQuitExec() {
    // A session that ends without QUIT removes nothing from the server.
    if (deleteSent && !Notify(kEventBeforeQuit, 0, 0)) {
      statusExitExec();
      endedNormally = false;
      return;
    }
    Send("QUIT\r\n");
    state = kQuitReply;
  }

  void statusExitExec() {
    expectReply = false;
    session.Close();
    running = false;
    serverLines.clear();
    state = kEnd;
    mode = kModeNormal;
    endedNormally = true;
    if (endReason == kEndByListener)
      Notify(kEventStopped, static_cast<long>(fetchCount), 0);
    else if (endReason == kEndCancelled)
      Notify(kEventCancelled, 0, 0);
    else
      Notify(kEventEnd, static_cast<long>(fetchCount), 0);
  }

  // ---- the session ----

  void Run() {
    DebugMemory("(pop start) dwAvailPhys:[%llu]\r\n");
    listed = endedNormally = deleteSent = tooLargeTold = false;
    refusal.clear();
    deletedUids.clear();
    failedOnServer.clear();
    if (cancelFlag) {
      // A cancel that came before the session cancels this one only.
      cancelFlag = false;
      Notify(kEventError, static_cast<long>(CRVN_ERR_POP_CANCELLED), 0);
      Notify(kEventCancelled, 0, 0);
      return;
    }
    if (running) return;
    if (account.popServerName.empty() || (mode == kModeSelected && downloadList.empty())) {
      state = kQuitReply;
      return;
    }
    static constexpr char kStart[] = "*** Pop Protocol Start ";
    log.start(kStart, sizeof kStart - 1);
    abortFlag = false;
    endReason = kEndNormal;
    fetchCount = 0;
    bytesReceived = 0;
    for (int restarts = 0;; ++restarts) {
      state = kGreeting;
      running = true;
      expectReply = true;
      moreData = false;
      totalSize = newCount = 0;
      fetchPos = listIndex = deleteIndex = 0;
      unread.clear();
      currentNumber = fetchNumber = listedSize = 0;
      noUidl = lastUidFound = oversize = listed = endedNormally = false;
      allNew = true;
      stepError = 0;
      serverLines.clear();
      ClearClassification();
      lastReceivedUid.clear();

      uint32_t code = session.OpenSocket();
      if (!code) code = session.SwitchToSsl(account.popServerName, tls != Tls::kImplicit);
      if (!code) code = session.Connect(account.popServerName, account.popServerPort, &cancelFlag);
      if (code) {
        if (code == CRVN_ERR_POP_CANCELLED) cancelFlag = false;  // this session's cancel, spent
        errorHandling(code);
        break;
      }
      recvExec();
      if (!restart) break;
      restart = false;
      if (restarts == kMaxRestarts) {
        errorHandling(CRVN_ERR_POP_TOO_LARGE);
        break;
      }
      // The rest of the mailbox, listed afresh by a session that knows what
      // this one took.
      knownUids.insert(resultUids.begin(), resultUids.end());
      lastUid.clear();
      deleteSent = false;
    }
    session.Close();
    running = false;
    DebugMemory("(pop end) dwAvailPhys:[%llu]\r\n");
    std::string().swap(buffer);
    std::string().swap(reply);
  }
};

PopClient::PopClient() : impl_(std::make_unique<Impl>()) { impl_->session.SetLog(&impl_->log); }

PopClient::~PopClient() = default;

void PopClient::setAccount(const MailAccount* account, void* connection) {
  Impl& m = *impl_;
  m.account = account ? ToNarrowAccount(*account) : MailAccount_S{};
  using Tls = Impl::Tls;
  m.tls = m.account.popServerPort == 995 ? Tls::kImplicit : m.account.sslEnabled ? Tls::kStls : Tls::kStlsIfOffered;
  if (m.tls == Tls::kImplicit) plat::OutputDebugStringA("PopClient:: set isSSL ON! \r\n");
  if (m.tls == Tls::kStls) plat::OutputDebugStringA("PopClient:: set STLS ON! \r\n");
  m.knownUids.clear();
  m.failedUids.clear();
  for (const std::string& uid : m.account.uidList) {
    if (uid.starts_with(kFailedMark))
      m.failedUids.insert(uid.substr(1));
    else
      m.knownUids.insert(uid);
  }
  m.lastUid = m.account.lastUid;
  m.session.SetConnection(connection);
  uint32_t always = 0;
  if (GetRegistryDword(plat::HKEY_CURRENT_USER, kNXProgramKey, u"UseUidlListAlways", &always) && always == 1) {
    m.lastUid.clear();
    plat::OutputDebugStringA(" set lastUid to NULL \r\n");
  }
}

void PopClient::setPopMode(int mode) { impl_->mode = mode; }

void PopClient::setDownloadList(const std::vector<std::string>& uids) { impl_->downloadList = uids; }

void PopClient::setDeleteList(const std::vector<std::string>& uids) { impl_->downloadList = uids; }

bool PopClient::registerNotifyPop(NotifyPop* listener) { return impl_->listener.Register(listener); }

void PopClient::newConnection() { impl_->Run(); }

bool PopClient::getMail(std::string* text, std::string* uid) const {
  if (!impl_->handing) return false;
  if (text) *text = impl_->messageText;
  if (uid) *uid = impl_->currentUid;
  return true;
}

bool PopClient::takeMail(std::string* text, std::string* uid) {
  if (!impl_->handing) return false;
  if (text) text->swap(impl_->messageText);
  if (uid) *uid = impl_->currentUid;
  return true;
}

void PopClient::getUidlList(std::vector<std::u16string>* uids) const {
  if (!uids) return;
  for (const std::string& uid : impl_->resultUids) uids->push_back(plat::SjisToWide(uid));
  for (const std::string& uid : impl_->failedOnServer) uids->push_back(plat::SjisToWide(kFailedMark + uid));
}

bool PopClient::hasUidlList() const { return impl_->listed; }

bool PopClient::endedNormally() const { return impl_->endedNormally; }

std::string PopClient::getLastRecvUid() const { return impl_->lastReceivedUid; }

std::string PopClient::serverRefusal() const { return impl_->refusal; }

void PopClient::cancel() {
  plat::OutputDebugStringA("PopClient::cancel()\r\n");
  impl_->cancelFlag = true;
  // Ends the wait under way at once: a server may keep a reply coming for
  // as long as it likes.
  impl_->session.Shutdown();
}

void PopClient::abort() {
  plat::OutputDebugStringA("PopClient::abort()\r\n");
  impl_->abortFlag = true;
  impl_->state = kEnd;
  impl_->expectReply = false;
  impl_->session.Shutdown();
}

void PopClient::quit() {
  Impl& m = *impl_;
  if (m.state == kQuitReply || m.state == kEnd) return;
  m.state = kQuit;
  m.expectReply = false;
  m.moreData = false;
  if (m.recvExec()) m.session.Close();
}
