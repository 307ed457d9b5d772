// The SMTP dialogue as a state machine over the shared socket mechanism
// (SocketSession): one command, one reply, per pass. See SmtpClient.h for
// the threading rules; cancel() touches only atomics and Shutdown().
#include "corvane/transfer/SmtpClient.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/mime/Md5.h"
#include "corvane/mime/RawEmail_S.h"
#include "corvane/mime/TransferCodec.h"
#include "corvane/store/ProtocolLog.h"
#include "corvane/transfer/ListenerSlot.h"
#include "corvane/transfer/MailAccount.h"
#include "corvane/transfer/ServerWords.h"
#include "corvane/transfer/SocketSession.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/debug/DebugOutput.h"
#include "platform/time/Time.h"

namespace {

using transfer::SessionProtocol;
using transfer::SocketSession;
using transfer::WaitEnd;

// States of the dialogue; the numbers show in the debug output.
enum State : int {
  kGreeting = 0,
  kHeloSent = 3,         // HELO sent, or the login just succeeded
  kMailFromSent = 4,
  kRcptSent = 5,
  kDataSent = 7,
  kResetSent = 8,        // RSET after the server refused the mail for good
  kQuitting = 9,         // after QUIT, or no server at all
  kMailDone = 10,        // the mail's data was sent; between mails
  kMailFailed = 11,      // the server refused the mail after its data
  kDataEndSent = 12,     // the mail's data and its end went out; the reply decides
  kEhloSent = 13,
  kCramSent = 14,
  kCramAnswered = 15,
  kLoginSent = 16,
  kLoginUserSent = 17,
  kLoginPasswordSent = 18,
  kNoChallenge = 19,
  kPopUser = 20,
  kPopPass = 21,
  kPopResult = 22,
  kApop = 23,
  kPopQuit = 24,
  kPopDone = 25,
  kAfterTls = 26,        // STARTTLS done: no reply to read
  kTlsEhloSent = 27,
  kStartTlsSent = 28,
  kPopStls = 29,         // POP-before-SMTP: STLS sent
  kPopCapa = 30,         // POP-before-SMTP: CAPA sent, to see whether STLS is offered
};

// Reply test results.
enum Check : int {
  kMalformed = 0,
  kFailed = 1,
  kAccepted = 2,
  kRefused = 4,
  kIncomplete = 6,
};

// Not error codes: the mail is done and the state machine returns quietly;
// the mail was refused for good and the session waits for the next one.
constexpr uint32_t kStop = 1;
constexpr uint32_t kHeld = 2;

constexpr uint32_t kMaxWaitSeconds = 300;
constexpr uint32_t kCappedWaitSeconds = 60;
constexpr size_t kQuitReplyBytes = 1024;

bool Contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }
bool StartsWith(std::string_view text, std::string_view what) { return text.substr(0, what.size()) == what; }

// CR, LF or NUL in an address or a login argument would end the command
// early and let the rest be read as a command of its own.
bool HasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// The last line of a reply: every line of a reply carries its code, and the
// last one ("ddd " or a bare "ddd") ends it.
std::string_view LastLine(std::string_view reply) {
  if (reply.size() >= 2 && reply.substr(reply.size() - 2) == "\r\n") reply.remove_suffix(2);
  const size_t end = reply.rfind("\r\n");
  return end == std::string_view::npos ? reply : reply.substr(end + 2);
}

int CheckReply(int state, std::string_view reply) {
  const std::string_view last = LastLine(reply);
  const std::string_view code = last.substr(0, 3);
  if (state == kEhloSent || state == kTlsEhloSent) {
    if (code == "500" || code == "502" || code == "530" || code == "550") return kRefused;
    if (code == "250" && (last.size() == 3 || last[3] == ' ')) return kAccepted;
    return kIncomplete;
  }
  const bool whole = last.size() == 3 || (last.size() > 3 && last[3] == ' ');
  if (!whole) return kMalformed;
  auto any = [&](std::initializer_list<std::string_view> codes) {
    for (std::string_view c : codes)
      if (code == c) return true;
    return false;
  };
  switch (state) {
    case kGreeting:
    case kMailFromSent:
    case kRcptSent:
    case 6:
    case kStartTlsSent:
      return any({"220", "250"}) ? kAccepted : kFailed;
    case kDataEndSent:
    case kResetSent:
      return code[0] == '2' ? kAccepted : kFailed;
    case kHeloSent:
    case kCramAnswered:
    case kLoginPasswordSent:
      return any({"250", "235"}) ? kAccepted : kFailed;
    case kDataSent:
      return any({"250", "354"}) ? kAccepted : kFailed;
    case kCramSent:
    case kLoginSent:
    case kLoginUserSent:
      return code == "334" ? kAccepted : kFailed;
    default:
      return kFailed;
  }
}

// A complete EHLO reply that does not carry `keyword` in a "250-" or "250 "
// line: 0x2002101 for a one-line reply or a 501/503/504, else 0x2002108.
uint32_t ClassifyMissing(std::string_view reply) {
  if (reply.size() < 4) return CRVN_ERR_SMTP_THREAD;
  if (reply[3] != '-') return CRVN_ERR_SMTP_THREAD;
  const std::string_view code = reply.substr(0, 3);
  if (code == "501" || code == "503" || code == "504") return CRVN_ERR_SMTP_THREAD;
  return CRVN_ERR_SMTP_CLASSIFY;
}

// A POP3 CAPA listing that names STLS (a line of its own, without case).
bool OffersStls(std::string_view listing) {
  for (size_t at = listing.find("\r\n"); at != std::string_view::npos; at = listing.find("\r\n", at + 2)) {
    std::string_view line = listing.substr(at + 2);
    std::string word(line.substr(0, std::min(line.find(' '), line.find('\r'))));
    for (char& c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (word == "STLS") return true;
  }
  return false;
}

bool Offers(std::string_view reply, std::string_view keyword) {
  return Contains(reply, "250-" + std::string(keyword)) || Contains(reply, "250 " + std::string(keyword));
}

// The AUTH mechanisms of a complete EHLO reply: bit 0 LOGIN, bit 1
// CRAM-MD5. Only the AUTH lines count, so a host name or another extension
// that happens to contain the words offers nothing.
uint32_t OfferedAuth(std::string_view reply, unsigned* bits) {
  *bits = 0;
  if (reply.size() < 4) return CRVN_ERR_SMTP_THREAD;
  if (!Offers(reply, "AUTH")) return ClassifyMissing(reply);
  size_t at = 0;
  while (at < reply.size()) {
    size_t end = reply.find('\n', at);
    end = end == std::string_view::npos ? reply.size() : end + 1;
    std::string_view line = reply.substr(at, end - at);
    at = end;
    if (!StartsWith(line, "250-AUTH") && !StartsWith(line, "250 AUTH")) continue;
    line.remove_prefix(8);
    if (Contains(line, "LOGIN")) *bits |= 1;
    if (Contains(line, "CRAM-MD5")) *bits |= 2;
  }
  return *bits ? 0 : CRVN_ERR_SMTP_AUTH_UNSUPPORTED;
}

// The SIZE an EHLO reply offers ("250-SIZE 200000"); 0 for none or no limit.
uint64_t OfferedSize(std::string_view reply) {
  for (std::string_view prefix : {"250-SIZE ", "250 SIZE "}) {
    const size_t at = reply.find(prefix);
    if (at == std::string_view::npos) continue;
    uint64_t n = 0;
    for (size_t i = at + prefix.size(); i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i)
      n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX : n * 10 + static_cast<uint64_t>(reply[i] - '0');
    return n;
  }
  return 0;
}

// The enhanced status code of a reply's last line ("554 5.7.1 ..."): its
// subject and detail, or -1 each when the line carries none or one whose
// class is not the reply's.
struct Enhanced {
  int subject = -1;
  int detail = -1;
};

Enhanced EnhancedCode(std::string_view reply) {
  const std::string_view last = LastLine(reply);
  if (last.size() < 9 || last[3] != ' ' || last[4] != last[0] || last[5] != '.') return {};
  // One to three digits from `at`, then `end` (or the line's end for ' ').
  size_t at = 6;
  auto number = [&](char end) {
    int n = 0;
    const size_t start = at;
    while (at < last.size() && at - start < 3 && last[at] >= '0' && last[at] <= '9') n = n * 10 + (last[at++] - '0');
    const bool ended = at < last.size() ? last[at] == end : end == ' ';
    if (at == start || !ended) return -1;
    ++at;
    return n;
  };
  const int subject = number('.');
  const int detail = subject < 0 ? -1 : number(' ');
  if (detail < 0) return {};
  return {subject, detail};
}

// The server's own words in a reply, for the person: every line without its
// code.
std::string ServerWords(std::string_view reply) {
  std::string words;
  while (!reply.empty()) {
    const size_t end = reply.find("\r\n");
    std::string_view line = reply.substr(0, end);
    reply = end == std::string_view::npos ? std::string_view() : reply.substr(end + 2);
    if (line.size() <= 4) continue;
    line.remove_prefix(4);
    if (!words.empty()) transfer::AppendServerWords(words, " ");
    transfer::AppendServerWords(words, line);
  }
  return words;
}

// 421: the server is busy or shutting down and closes the connection.
bool ClosingReply(std::string_view reply) { return LastLine(reply).substr(0, 3) == "421"; }

// A reply is whole once its last line is complete and is not a "ddd-"
// continuation line; the read then ends without waiting for quiet.
bool WholeReply(const std::string& r) {
  if (r.size() < 2 || r.compare(r.size() - 2, 2, "\r\n") != 0) return false;
  size_t start = r.size() >= 3 ? r.rfind("\r\n", r.size() - 3) : std::string::npos;
  start = start == std::string::npos ? 0 : start + 2;
  return r.size() - start < 4 || r[start + 3] != '-';
}

void Debug(const char* format, long a, long b = 0) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b);
  plat::OutputDebugStringA(line);
}

}  // namespace

struct SmtpClient::Impl {
  ListenerSlot<NotifySmtp> listener;
  ProtocolLog log;
  SocketSession session{SessionProtocol::Smtp};
  SocketSession popSession{SessionProtocol::Smtp};  // POP-before-SMTP login; SMTP codes
  MailAccount_S account;
  void* connection = nullptr;

  // The mail: envelope and the dot-stuffed text with its terminator.
  std::string sender;
  std::vector<std::string> recipients;
  std::string text;
  size_t messageBytes = 0;  // the text as stored, the SIZE told to the server
  size_t nextRecipient = 0;
  // The mail transaction's first recipient, and where the next transaction
  // begins when the server took no more in this one (0: none).
  size_t firstRecipient = 0;
  size_t restFrom = 0;

  std::atomic<int> state{kGreeting};
  bool sessionOpen = false;
  bool popBeforeSmtpDone = false;
  std::atomic<bool> abort{false};
  // The dialogue of a mail runs (up to the reply to its data).
  std::atomic<bool> exchanging{false};
  std::string reply;
  std::string ehloReply;       // the whole EHLO reply
  int security = 0;            // 0 none, 1 SSL, 2 STARTTLS
  unsigned offeredAuth = 0;
  uint64_t sizeLimit = 0;      // the SIZE the server offers; 0: none
  bool enhancedCodes = false;  // the server offers ENHANCEDSTATUSCODES
  uint32_t waitSeconds = 0;
  // The mail's refusal while the session goes on: its code, the recipient
  // the server refused (empty for the mail as a whole).
  uint32_t refusal = 0;
  std::string refusedRecipient;
  // The reply that refused the mail or ended the session.
  std::string refusalReply;

  Impl() {
    session.SetLog(&log);
    popSession.SetLog(&log);
  }

  void Event(int kind, long code) {
    if (listener) listener.get()->OnEvent(kind, code, 0);
  }
  void Report(uint32_t code) {
    char line[96];
    std::snprintf(line, sizeof line, "*SmtpClient::errorHandling() errcode:[%x],status:[%d]\r\n", code, state.load());
    plat::OutputDebugStringA(line);
    Event(1, static_cast<long>(code));
  }

  bool Command(SocketSession& s, const std::string& command, bool secret = false) {
    return s.SendCommand(command, secret) >= 0;
  }
  // The waits' checks for a read into `into`.
  transfer::ReceiveChecks Checks(const std::string* into) const {
    transfer::ReceiveChecks c;
    c.abort = &abort;
    c.closeIsNormal = state == kPopQuit || state == kQuitting;
    c.complete = [into] { return WholeReply(*into); };
    return c;
  }
  // Reads a whole reply into `into` (appended): a server may take its time
  // between the lines of one reply (postscreen's greeting), and nothing may
  // be sent before the last one.
  WaitEnd ReadReply(SocketSession& s, std::string* into) {
    for (;;) {
      WaitEnd end = s.Receive(into, transfer::kMaxReplyBytes, Checks(into));
      if (end != WaitEnd::Done || WholeReply(*into)) return end;
    }
  }
  // "EHLO [192.0.2.10]": the address literal of this end of the connection
  // is a name every server takes and tells nothing about the person.
  std::string Greeting(const char* verb) const {
    std::string local = session.LocalAddress();
    return std::string(verb) + " [" + (local.empty() ? "127.0.0.1" : local) + "]\r\n";
  }
  // What the reply just read refuses, kept with its words: `plain` unless the
  // server's enhanced code names a policy, a full mailbox or the size.
  uint32_t RefusalOf(uint32_t plain) {
    refusalReply = reply;
    if (!enhancedCodes) return plain;
    const Enhanced e = EnhancedCode(reply);
    if (e.subject == 7) return CRVN_ERR_SMTP_POLICY;
    if (e.subject == 2 && e.detail == 2) return CRVN_ERR_SMTP_MAILBOX_FULL;
    if (e.subject == 3 && e.detail == 4) return CRVN_ERR_SMTP_TOO_BIG;
    return plain;
  }
  // The server takes no more recipients in this transaction (x.5.3; without
  // enhanced codes the 452 that limit must use).
  bool TooManyRecipients() const {
    if (enhancedCodes) {
      const Enhanced e = EnhancedCode(reply);
      if (e.subject >= 0) return e.subject == 5 && e.detail == 3;
    }
    return LastLine(reply).substr(0, 3) == "452";
  }
  // A refusal of this mail alone; with a 5xx the session is reset for the
  // next mail.
  uint32_t Refuse(uint32_t code, bool reset) {
    refusal = code;
    if (!reset) {
      state = kMailDone;
      return kHeld;
    }
    if (!Command(session, "RSET\r\n")) return CRVN_ERR_SMTP_SEND;
    state = kResetSent;
    return 0;
  }
  // A wait that ended because of the abort word is an abort, not a time-out.
  uint32_t CodeOf(const SocketSession& s, WaitEnd end) const {
    if (end == WaitEnd::Aborted || (end == WaitEnd::Failed && abort)) return CRVN_ERR_SMTP_ABORTED;
    return s.CodeOf(end);
  }

  // 0 when the envelope can be sent as it stands, else the code to report.
  uint32_t CheckEnvelope() const {
    if (recipients.empty()) return CRVN_ERR_SMTP_NOTHING;
    if (HasLineBreakOrNul(sender)) return CRVN_ERR_SMTP_REFUSED;
    for (const std::string& r : recipients)
      if (HasLineBreakOrNul(r)) return CRVN_ERR_SMTP_REFUSED;
    return 0;
  }

  // Whether a login would carry credentials over this SMTP session.
  bool SendsCredentials() const { return account.smtpAuthMode >= 2 && account.smtpAuthMode <= 4; }
  uint32_t PopBeforeSmtp();
  uint32_t StartTls();
  uint32_t Handshake();
  uint32_t SendExec();
  uint32_t RunState();
  uint32_t Greet();
  uint32_t ChooseLogin();
  uint32_t MailFrom();
  uint32_t AfterGreeting();
  uint32_t SendBody();
};

// Logs in to the account's POP server and leaves again, so the SMTP server
// lets this address send for a while. Encrypted as the account's own
// retrieval is: implicit TLS on 995, STLS elsewhere, required with the SSL
// tick and otherwise taken when CAPA offers it.
uint32_t SmtpClient::Impl::PopBeforeSmtp() {
  SocketSession& s = popSession;
  const MailAccount_S& a = account;
  if (HasLineBreakOrNul(a.popUserName) || HasLineBreakOrNul(a.popPassword)) return CRVN_ERR_SMTP_LOGIN;
  const bool implicit = a.popServerPort == 995;
  const bool stls = !implicit && a.sslEnabled;
  uint32_t code = s.OpenSocket();
  if (code == 0) code = s.SwitchToSsl(a.popServerName, !implicit);
  if (code == 0) {
    code = s.Connect(a.popServerName, a.popServerPort, &abort);
    if (code == CRVN_ERR_SMTP_CONNECT) code = CRVN_ERR_SMTP_POP_UNREACHABLE;
  }
  if (code) {
    s.Close();
    return code;
  }
  const int login = a.apopEnabled ? kApop : kPopUser;
  state = implicit ? login : stls ? kPopStls : kPopCapa;
  auto ok = [](const std::string& r) { return StartsWith(r, "+OK ") || StartsWith(r, "+OK\r\n"); };
  std::string greeting;  // the APOP time stamp, kept across STLS
  bool stlsSent = false, capaSent = false;
  while (code == 0 && state != kPopDone) {
    std::string r;
    WaitEnd end = s.Receive(&r, transfer::kMaxReplyBytes, Checks(&r));
    if (end != WaitEnd::Done) {
      code = CodeOf(s, end);
      break;
    }
    if (state == kPopCapa && capaSent) {
      // A listing ends with a line of its own: read to it.
      while (StartsWith(r, "+") && r.find("\r\n.\r\n") == std::string::npos && end == WaitEnd::Done)
        end = s.Receive(&r, transfer::kMaxReplyBytes, Checks(&r));
      if (end != WaitEnd::Done) {
        code = CodeOf(s, end);
        break;
      }
    }
    s.LogReply(r);
    if (greeting.empty()) greeting = r;
    bool sent = true;
    if (state == kPopCapa) {
      if (!capaSent) {
        sent = Command(s, "CAPA\r\n");
        capaSent = true;
      } else if (ok(r) && OffersStls(r)) {
        state = kPopStls;
        sent = Command(s, "STLS\r\n");
        stlsSent = true;
      } else {
        // No STLS: logged in to as it always was.
        r = greeting;
        state = login;
      }
      if (!sent) code = CRVN_ERR_SMTP_SEND;
      if (code || state != login) continue;
    }
    if (state == kPopStls) {
      // The password crosses only an encrypted line.
      if (!stlsSent) {
        sent = Command(s, "STLS\r\n");
        stlsSent = true;
      } else if (!ok(r)) {
        code = CRVN_ERR_SMTP_NO_TLS;
      } else if (!s.StartTls(a.popServerName, &abort)) {
        code = abort ? CRVN_ERR_SMTP_ABORTED : CRVN_ERR_SMTP_POP_UNREACHABLE;
      } else {
        // Nothing to read: the login's first command goes out now.
        r = greeting;
        state = login;
      }
      if (!sent) code = CRVN_ERR_SMTP_SEND;
      if (code || state == kPopStls) continue;
    }
    switch (state) {
      case kPopUser:
        sent = Command(s, "USER " + a.popUserName + "\r\n");
        state = kPopPass;
        break;
      case kPopPass:
        if (!ok(r)) {
          code = CRVN_ERR_SMTP_LOGIN;
          break;
        }
        sent = Command(s, "PASS " + a.popPassword + "\r\n", true);
        state = kPopResult;
        break;
      case kApop: {
        size_t open = greeting.find('<');
        size_t close = open == std::string::npos ? open : greeting.find('>', open);
        if (close == std::string::npos) {
          code = CRVN_ERR_SMTP_LOGIN;
          break;
        }
        char digest[33];
        Md5HexDigest(digest, (greeting.substr(open, close + 1 - open) + a.popPassword).c_str());
        sent = Command(s, "APOP " + a.popUserName + " " + digest + "\r\n");
        state = kPopResult;
        break;
      }
      case kPopResult:
        if (!ok(r)) {
          code = CRVN_ERR_SMTP_LOGIN;
          break;
        }
        sent = Command(s, "QUIT\r\n");
        state = kPopQuit;
        break;
      case kPopQuit:
        state = kPopDone;
        break;
    }
    if (!sent) code = CRVN_ERR_SMTP_SEND;
  }
  s.Close();
  return code;
}

uint32_t SmtpClient::Impl::StartTls() {
  plat::OutputDebugStringA("[TLS1]SmtpClient::startTls()\r\n");
  state = kGreeting;
  for (;;) {
    reply.clear();
    WaitEnd end = ReadReply(session, &reply);
    if (end != WaitEnd::Done) return CodeOf(session, end);
    session.LogReply(reply);
    if (ClosingReply(reply)) {
      refusalReply = reply;
      return CRVN_ERR_SMTP_BUSY;
    }
    if (state == kGreeting) {
      if (!Command(session, Greeting("EHLO"))) return CRVN_ERR_SMTP_SEND;
      state = kTlsEhloSent;
      continue;
    }
    if (state == kTlsEhloSent) {
      ehloReply = reply;
      int check = CheckReply(kTlsEhloSent, ehloReply);
      if (check == kRefused) return CRVN_ERR_SMTP_LOGIN;
      if (check == kIncomplete) return CRVN_ERR_SMTP_UNEXPECTED;
      // Without STARTTLS nothing may follow: the login and the mail would go
      // out in the clear.
      if (!Offers(ehloReply, "STARTTLS")) return CRVN_ERR_SMTP_NO_TLS;
      if (!Command(session, "STARTTLS\r\n")) return CRVN_ERR_SMTP_SEND;
      state = kStartTlsSent;
      continue;
    }
    // kStartTlsSent
    return Handshake();
  }
}

// On the reply to STARTTLS: the handshake, or the code that ends the session.
uint32_t SmtpClient::Impl::Handshake() {
  if (CheckReply(kStartTlsSent, reply) != kAccepted) {
    plat::OutputDebugStringA("status ResTls ERROR!!\r\n");
    return CRVN_ERR_SMTP_LOGIN;
  }
  bool secure = session.StartTls(account.smtpServerName, &abort);
  Debug("[TLS 3]SmtpClient called WSAIoctl() for HANDSHAKE (ret:[%ld])\r\n", secure ? 0 : -1);
  if (!secure) return abort ? CRVN_ERR_SMTP_ABORTED : CRVN_ERR_SMTP_LOGIN;
  return 0;
}

// A mail larger than the server's SIZE is refused here, before its upload,
// and the session waits for the next mail.
uint32_t SmtpClient::Impl::MailFrom() {
  refusal = 0;
  refusedRecipient.clear();
  refusalReply.clear();
  std::string size;
  if (sizeLimit) {
    if (messageBytes > sizeLimit) return Refuse(CRVN_ERR_SMTP_TOO_BIG, false);
    size = " SIZE=" + std::to_string(messageBytes);
  }
  if (!Command(session, "MAIL FROM: <" + sender + ">" + size + "\r\n")) return CRVN_ERR_SMTP_SEND;
  state = kMailFromSent;
  return 0;
}

// EHLO for every session: it tells the server's STARTTLS and SIZE; a server
// that refuses it gets HELO.
uint32_t SmtpClient::Impl::Greet() {
  if (SendsCredentials() && (account.smtpUserName.empty() || account.smtpPassword.empty()))
    return CRVN_ERR_SMTP_LOGIN;
  if (!Command(session, Greeting("EHLO"))) return CRVN_ERR_SMTP_SEND;
  ehloReply.clear();
  state = kEhloSent;
  return 0;
}

// On a whole EHLO reply: STARTTLS first when the server offers it and the
// line is plain (nothing, not even the mail, goes out in the clear then),
// then the login or the mail.
uint32_t SmtpClient::Impl::AfterGreeting() {
  if (!session.IsSecure() && security != 1 && Offers(ehloReply, "STARTTLS")) {
    if (!Command(session, "STARTTLS\r\n")) return CRVN_ERR_SMTP_SEND;
    state = kStartTlsSent;
    return 0;
  }
  sizeLimit = OfferedSize(ehloReply);
  if (!SendsCredentials()) return MailFrom();
  switch (OfferedAuth(ehloReply, &offeredAuth)) {
    case 0:
      return ChooseLogin();
    case CRVN_ERR_SMTP_THREAD:
      return CRVN_ERR_SMTP_UNEXPECTED;
    case CRVN_ERR_SMTP_CLASSIFY:
      return CRVN_ERR_SMTP_NO_AUTH;
    default:
      return CRVN_ERR_SMTP_AUTH_UNSUPPORTED;
  }
}

uint32_t SmtpClient::Impl::ChooseLogin() {
  const uint32_t mode = account.smtpAuthMode;
  if (mode != 3 && mode != 4 && !(mode == 2 && offeredAuth)) return MailFrom();
  std::string command;
  int next = kHeloSent;
  if (mode == 3 || (mode == 2 && (offeredAuth & 2))) {
    command = "AUTH CRAM-MD5\r\n";
    next = kCramSent;
  } else if (mode == 4 || (mode == 2 && offeredAuth == 1)) {
    command = "AUTH LOGIN\r\n";
    next = kLoginSent;
  }
  if (!Command(session, command)) return CRVN_ERR_SMTP_SEND;
  state = next;
  return 0;
}

uint32_t SmtpClient::Impl::SendBody() {
  WaitEnd end = session.SendData(text.data(), text.size(), &abort);
  switch (end) {
    case WaitEnd::Done:
      break;
    case WaitEnd::Failed:
      return abort ? CRVN_ERR_SMTP_ABORTED : CRVN_ERR_SMTP_SEND;
    case WaitEnd::TimedOut:
      return CRVN_ERR_SMTP_TIMEOUT;
    case WaitEnd::Aborted:
      return CRVN_ERR_SMTP_ABORTED;
    case WaitEnd::Dropped:
      return CRVN_ERR_CONNECTION_LOST;
    default:
      return CRVN_ERR_SMTP_THREAD;
  }
  state = kDataEndSent;
  return 0;
}

// One pass of the state machine on the reply just read: 0 to read the next
// reply, kStop when the mail is done, else the error code.
uint32_t SmtpClient::Impl::RunState() {
  const int s = state;
  const int check = CheckReply(s, reply);
  switch (s) {
    case kGreeting:
      if (check != kAccepted) return CRVN_ERR_SMTP_UNEXPECTED;
      return Greet();
    case kAfterTls:
      return Greet();
    case kHeloSent:
      if (check != kAccepted) return CRVN_ERR_SMTP_UNEXPECTED;
      return MailFrom();
    case kMailFromSent:
    case kRcptSent:
      if (check != kAccepted) {
        // Recipients over the server's limit go in a further transaction of
        // their own, once the accepted ones have the mail.
        if (s == kRcptSent && nextRecipient - 1 > firstRecipient && TooManyRecipients()) {
          restFrom = nextRecipient - 1;
          if (!Command(session, "DATA\r\n")) return CRVN_ERR_SMTP_SEND;
          state = kDataSent;
          return 0;
        }
        // A recipient is named; a 4xx may pass later and ends the run, a 5xx
        // keeps this mail back and the session goes on.
        if (s == kRcptSent && nextRecipient > 0) refusedRecipient = recipients[nextRecipient - 1];
        const bool temporary = LastLine(reply).substr(0, 1) == "4";
        if (!temporary) return Refuse(RefusalOf(CRVN_ERR_SMTP_REFUSED), true);
        return RefusalOf(s == kRcptSent ? CRVN_ERR_SMTP_RCPT_TEMPORARY : CRVN_ERR_SMTP_REFUSED);
      }
      if (s == kMailFromSent) nextRecipient = firstRecipient;
      if (nextRecipient < recipients.size()) {
        if (!Command(session, "RCPT TO: <" + recipients[nextRecipient++] + ">\r\n")) return CRVN_ERR_SMTP_SEND;
        state = kRcptSent;
        return 0;
      }
      if (!Command(session, "DATA\r\n")) return CRVN_ERR_SMTP_SEND;
      state = kDataSent;
      return 0;
    case kDataSent:
      if (check == kAccepted) return SendBody();
      if (LastLine(reply).substr(0, 1) == "5") return Refuse(RefusalOf(CRVN_ERR_SMTP_REFUSED), true);
      return CRVN_ERR_SMTP_UNEXPECTED;
    case kDataEndSent:
      // Only the 2xx to the end of the data makes the mail sent, to every
      // recipient once all transactions are done.
      if (check == kAccepted) {
        if (restFrom) {
          firstRecipient = restFrom;
          restFrom = 0;
          return MailFrom();
        }
        state = kMailDone;
        Event(0, 0);
        return kStop;
      }
      // The server has forgotten the refused mail: the next may follow.
      if (LastLine(reply).substr(0, 1) == "5") return Refuse(RefusalOf(CRVN_ERR_SMTP_MAIL_REFUSED), false);
      state = kMailFailed;
      return CRVN_ERR_SMTP_UNEXPECTED;
    case kResetSent:
      if (check != kAccepted) return refusal;
      state = kMailDone;
      return kHeld;
    case kEhloSent: {
      ehloReply = reply;
      const int ehlo = CheckReply(kEhloSent, ehloReply);
      enhancedCodes = ehlo != kRefused && Offers(ehloReply, "ENHANCEDSTATUSCODES");
      if (ehlo == kRefused) {
        if (!Command(session, Greeting("HELO"))) return CRVN_ERR_SMTP_SEND;
        state = kHeloSent;
        return 0;
      }
      if (ehlo == kIncomplete) return CRVN_ERR_SMTP_UNEXPECTED;
      return AfterGreeting();
    }
    case kCramSent: {
      if (!StartsWith(reply, "334 ")) {
        if (!Command(session, "*\r\n") || !Command(session, "QUIT\r\n")) return CRVN_ERR_SMTP_SEND;
        state = kNoChallenge;
        return 0;
      }
      std::string challenge = Base64Decode(std::string_view(reply).substr(4));
      char digest[33];
      HmacMd5HexDigest(digest, challenge.data(), challenge.size(), account.smtpPassword.data(),
                       account.smtpPassword.size());
      std::string answer = account.smtpUserName + " " + digest;
      if (!Command(session, Base64Encode(answer.data(), answer.size()) + "\r\n", true)) return CRVN_ERR_SMTP_SEND;
      state = kCramAnswered;
      return 0;
    }
    case kCramAnswered:
    case kLoginPasswordSent:
      if (check != kAccepted) return CRVN_ERR_SMTP_LOGIN;
      return MailFrom();
    case kLoginSent:
    case kLoginUserSent: {
      const bool user = s == kLoginSent;
      const std::string& value = user ? account.smtpUserName : account.smtpPassword;
      std::string line = StartsWith(reply, "334 ") ? Base64Encode(value.data(), value.size()) : "*";
      if (!Command(session, line + "\r\n", true)) return CRVN_ERR_SMTP_SEND;
      state = user ? kLoginUserSent : kLoginPasswordSent;
      return 0;
    }
    case kStartTlsSent:
      if (uint32_t code = Handshake()) return code;
      // Everything the server said before the handshake is forgotten.
      return Greet();
    case kNoChallenge:
      return CRVN_ERR_SMTP_NO_AUTH;
    default:
      return 0;
  }
}

// Runs the dialogue from the current state until the mail is accepted or
// the session fails. Failures are reported here; the code is returned so
// the caller can close the socket.
uint32_t SmtpClient::Impl::SendExec() {
  struct Exchanging {
    std::atomic<bool>& flag;
    explicit Exchanging(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~Exchanging() { flag = false; }
  } exchange(exchanging);
  uint32_t pending = 0;
  for (;;) {
    if (abort) {
      if (state == kMailDone && !pending) return 0;
      // The end of the data went out: the server may have the mail.
      pending = state == kDataEndSent ? CRVN_ERR_SMTP_UNCONFIRMED : CRVN_ERR_SMTP_ABORTED;
    }
    if (pending) {
      if (pending != CRVN_ERR_SMTP_SEND && pending != CRVN_ERR_SMTP_TIMEOUT && pending != CRVN_ERR_CONNECTION_LOST &&
          pending != CRVN_ERR_SMTP_UNCONFIRMED && pending != CRVN_ERR_SMTP_BUSY)
        Command(session, "QUIT\r\n");
      Report(pending);
      return pending;
    }
    reply.clear();
    if (state != kAfterTls) {
      WaitEnd end = ReadReply(session, &reply);
      if (end != WaitEnd::Done) {
        uint32_t code = state == kDataEndSent && abort ? CRVN_ERR_SMTP_UNCONFIRMED : CodeOf(session, end);
        Report(code);
        return code;
      }
      session.LogReply(reply);
      // Busy or closing: the server ends the session itself.
      if (ClosingReply(reply)) {
        refusalReply = reply;
        pending = CRVN_ERR_SMTP_BUSY;
        continue;
      }
    }
    uint32_t r = RunState();
    if (r == kStop) return 0;
    if (r == kHeld) {
      Report(refusal);
      return 0;
    }
    pending = r;
  }
}

SmtpClient::SmtpClient() : impl_(std::make_unique<Impl>()) {}

SmtpClient::~SmtpClient() = default;

bool SmtpClient::registerNotifySmtp(NotifySmtp* listener) { return impl_->listener.Register(listener); }

void SmtpClient::setAccount(MailAccount* account, void* connection) {
  Impl& m = *impl_;
  m.account = account ? ToNarrowAccount(*account) : MailAccount_S{};
  m.connection = connection;
  m.session.SetConnection(connection);
  m.popSession.SetConnection(connection);
  m.waitSeconds = m.account.popBeforeSmtpWaitSec > kMaxWaitSeconds ? kCappedWaitSeconds
                                                                   : m.account.popBeforeSmtpWaitSec;
  // The SSL tick asks for TLS on every port: STARTTLS where the port is not
  // 465's implicit TLS. Without it 587 still means STARTTLS.
  m.security = 0;
  if (m.account.smtpServerPort == 465) {
    plat::OutputDebugStringA("SmtpClient:: set isSSL ON! \r\n");
    m.security = 1;
  } else if (m.account.sslEnabled || m.account.smtpServerPort == 587) {
    plat::OutputDebugStringA("SmtpClient:: set isStartTls ON! \r\n");
    m.security = 2;
  }
}

void SmtpClient::setMail(RawEmail_S* mail) {
  Impl& m = *impl_;
  m.sender.clear();
  m.recipients.clear();
  m.text.clear();
  m.refusal = 0;
  m.refusedRecipient.clear();
  m.refusalReply.clear();
  m.firstRecipient = m.restFrom = 0;
  if (!mail) return;
  m.sender = mail->envelopeSender;
  m.recipients = mail->recipients;
  static const std::string kNoText;
  const std::string& raw = mail->text ? *mail->text : kNoText;
  m.messageBytes = raw.size();
  // Every line that begins with a period gets a second one; the caller's
  // text stays as it is (it is filed as sent afterwards).
  m.text.reserve(raw.size() + raw.size() / 64 + 1);
  if (!raw.empty() && raw[0] == '.') m.text += '.';
  size_t from = 0;
  for (size_t at = raw.find("\r\n.", 0); at != std::string::npos; at = raw.find("\r\n.", at + 1)) {
    m.text.append(raw, from, at + 3 - from);
    m.text += '.';
    from = at + 3;
  }
  m.text.append(raw, from, std::string::npos);
  // The terminator goes out with the data (a separate small write would wait
  // for the server's delayed acknowledgement). The text's own last line end
  // is its first half, so the server stores exactly the text.
  const bool endsWithLine = m.text.size() >= 2 && m.text.compare(m.text.size() - 2, 2, "\r\n") == 0;
  m.text += endsWithLine ? ".\r\n" : "\r\n.\r\n";
}

void SmtpClient::newConnection() {
  Impl& m = *impl_;
  plat::OutputDebugStringA("SmtpClient::newConnection\r\n");
  if (m.sessionOpen) return;
  if (m.account.smtpServerName.empty()) {
    m.state = kQuitting;
    return;
  }
  static constexpr char kStart[] = "*** Smtp Protocol Start ";
  m.log.start(kStart, sizeof kStart - 1);
  m.abort = false;
  if (uint32_t code = m.CheckEnvelope()) {
    m.Report(code);
    return;
  }

  if (m.account.smtpAuthMode == 1 && !m.account.popServerName.empty()) {
    m.popBeforeSmtpDone = true;
    m.sessionOpen = true;
    if (uint32_t code = m.PopBeforeSmtp()) {
      m.Report(m.abort ? CRVN_ERR_SMTP_ABORTED : code);
      return;
    }
    Debug("SmtpClient::start wait timer(%ld) \r\n", static_cast<long>(m.waitSeconds));
    for (uint32_t i = 0; i < m.waitSeconds; ++i) {
      if (m.abort) break;
      plat::Sleep(1000);
    }
    if (m.abort) {
      m.Report(CRVN_ERR_SMTP_ABORTED);
      return;
    }
  }

  // startSend
  m.sessionOpen = true;
  m.state = kGreeting;
  m.popBeforeSmtpDone = false;
  uint32_t code = m.session.OpenSocket();
  // Plain but ready for STARTTLS on every port but 465: a server that offers
  // it is switched to TLS before the login and the mail go out.
  const bool deferred = m.security != 1;
  code = code ? code : m.session.SwitchToSsl(m.account.smtpServerName, deferred);
  if (code == 0) code = m.session.Connect(m.account.smtpServerName, m.account.smtpServerPort, &m.abort);
  if (code == 0 && m.security == 2) {
    code = m.StartTls();
    if (code == 0) m.state = kAfterTls;
  }
  if (code) {
    m.session.Close();
    m.Report(code);
    return;
  }
  if (m.SendExec()) m.session.Close();
}

void SmtpClient::sendEmail() {
  Impl& m = *impl_;
  if (m.state != kMailDone || !m.session.IsOpen()) {
    m.Report(CRVN_ERR_SMTP_NOTHING);
    return;
  }
  if (uint32_t code = m.CheckEnvelope()) {
    m.Report(code);
    return;
  }
  uint32_t code = m.MailFrom();
  if (code == kHeld) {
    m.Report(m.refusal);
    return;
  }
  if (code) {
    m.Report(code);
    m.session.Close();
    return;
  }
  if (m.SendExec()) m.session.Close();
}

void SmtpClient::quit() {
  Impl& m = *impl_;
  if (m.abort || (m.state != kMailDone && m.state != kMailFailed)) return;
  const bool open = m.session.IsOpen();
  // Quitting before QUIT goes out: a cancel from now on ends the wait for
  // the goodbye.
  m.state = kQuitting;
  if (open) m.Command(m.session, "QUIT\r\n");
  m.sessionOpen = false;
  if (open) {
    std::string r;
    if (m.session.Receive(&r, kQuitReplyBytes, m.Checks(&r)) == WaitEnd::Done) m.session.LogReply(r);
  }
  m.session.Close();
}

bool SmtpClient::betweenMails() const { return impl_->state == kMailDone && impl_->session.IsOpen(); }

const std::string& SmtpClient::refusedRecipient() const { return impl_->refusedRecipient; }

std::string SmtpClient::serverReply() const { return ServerWords(impl_->refusalReply); }

uint64_t SmtpClient::sizeLimit() const { return impl_->sizeLimit; }

void SmtpClient::cancel() {
  Impl& m = *impl_;
  plat::OutputDebugStringA("SmtpClient::cancel()\r\n");
  // Between mails there is nothing to stop; while the reply to a mail's data
  // is awaited there is: a server may keep it coming for as long as it likes.
  if (m.state == kMailDone && !m.exchanging) {
    plat::OutputDebugStringA("SmtpClient::cancel() status is Next & retrun \r\n");
    return;
  }
  m.abort = true;
  m.session.Shutdown();
  m.popSession.Shutdown();
}
