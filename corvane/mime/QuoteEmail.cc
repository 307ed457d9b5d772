// Reply and forward quoting of a decoded message. Re-entrant: everything
// lives on the caller's stack and in the caller's record.
#include "corvane/mime/QuoteEmail.h"

#include <optional>
#include <set>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/HeaderText.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/RegistryValues.h"

namespace {

// Modes 1, 2, 4 and 5 count as replies, 3 and 6 as forwards. Another number matches neither test:
// such a call still replaces the sender, empties the recipients and quotes the body, but adds no
// subject prefix or attribution.
bool IsReplyMode(int mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 5; }
bool IsForwardMode(int mode) { return mode == 3 || mode == 6; }

// Digits only: a sign, a blank or an empty text gives no value. The limit of nine digits keeps the
// result at 999999999 or below, so the multiplication cannot overflow a 32-bit unsigned.
std::optional<unsigned> ParseDecimal(std::u16string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// The program's list of attachments shown inline: "N:i,i,...;" with N
// indices, each ended by ',' or ';'. Nothing when the value is missing or
// malformed.
std::set<unsigned> ReadInlineFileIndices() {
  std::u16string value;
  if (!GetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"FilesID", &value) || value.empty()) return {};
  const size_t colon = value.find(u':');
  if (colon == std::u16string::npos || colon == 0) return {};
  const std::optional<unsigned> count = ParseDecimal(std::u16string_view(value).substr(0, colon));
  if (!count || *count < 1) return {};
  std::set<unsigned> indices;
  size_t pos = colon + 1;
  // Exactly N indices are read and whatever follows is ignored, so "1:1,extra" gives {1}. An index
  // that is empty, not a number or not ended discards the whole list: "2:0,2" gives nothing, not
  // {0}.
  for (unsigned n = 0; n < *count; ++n) {
    const size_t end = value.find_first_of(u",;", pos);
    if (end == std::u16string::npos || end == pos) return {};
    const std::optional<unsigned> index = ParseDecimal(std::u16string_view(value).substr(pos, end - pos));
    if (!index) return {};
    indices.insert(*index);
    pos = end + 1;
  }
  return indices;
}

// The body with '>' at its start and after every CR LF that is not its end.
std::u16string QuoteLines(const std::u16string& body) {
  std::u16string out;
  out.reserve(body.size() + body.size() / 16 + 1);
  out += u'>';
  for (size_t i = 0; i < body.size(); ++i) {
    out += body[i];
    // Both characters of the pair are needed, so a lone LF starts no quoted line. The last test
    // keeps a final CR LF from adding an empty quote: "a\r\nb\r\n" becomes ">a\r\n>b\r\n".
    if (body[i] == u'\n' && i > 0 && body[i - 1] == u'\r' && i + 1 < body.size()) out += u'>';
  }
  return out;
}

// Zero-padded decimal, the fields of the attribution's date line.
std::u16string Padded(unsigned value, int width) {
  std::u16string out;
  // The loop runs at least once so that 0 yields a digit, which the padding turns into "00" at
  // width 2. A value wider than the field is not cut.
  do {
    out.insert(out.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value);
  while (static_cast<int>(out.size()) < width) out.insert(out.begin(), u'0');
  return out;
}

std::u16string DateLine(const plat::SYSTEMTIME& d) {
  return Padded(d.wYear, 4) + u"年" + Padded(d.wMonth, 2) + u"月" + Padded(d.wDay, 2) + u"日" + Padded(d.wHour, 2) +
         u"時" + Padded(d.wMinute, 2) + u"分" + Padded(d.wSecond, 2) + u"秒\r\n";
}

// Header values of the new message never carry line breaks or NUL from the
// received text.
void MakeHeaderSafe(std::u16string& value) { value = HeaderSafeText(value); }
void MakeHeaderSafe(std::vector<std::u16string>& list) {
  for (std::u16string& value : list) MakeHeaderSafe(value);
}

}  // namespace

QuoteEmail::QuoteEmail() = default;
QuoteEmail::~QuoteEmail() = default;

void QuoteEmail::Convertmaildata(int mode, std::u16string sender, Email* mail) {
  if (!mail) return;
  // The last-error word is put back at the end, whatever the calls in between do to it.
  const uint32_t savedError = GetCorvaneError();
  const std::u16string subject = mail->subject;
  const std::u16string lowerSubject = ToLowerCopyW(subject);
  // A copy, because a reply clears the record's list while the inline files are still to be picked
  // from the full one.
  const std::vector<Enclosure> received = mail->attachments;
  const bool pictureMail = mail->pictureMail;

  Editmail_header(mode, sender, mail);

  if (IsReplyMode(mode)) {
    // The lower-case copy serves only the test: "RE: x" stays as written, while " re: x" with its
    // leading blank gets a second prefix. Forwards add theirs without looking.
    if (lowerSubject.rfind(u"re:", 0) != 0) mail->subject = u"Re: " + subject;
  } else if (IsForwardMode(mode)) {
    mail->subject = u"Fw: " + subject;
  }
  MakeHeaderSafe(mail->subject);

  const std::u16string line1 = DateLine(mail->date);
  // The header step has already replaced the From address, so the last choice here is the sender
  // given to the call.
  const std::u16string& name =
      !mail->auxText3.empty() ? mail->auxText3 : !mail->fromName.empty() ? mail->fromName : mail->from;
  std::u16string body = mail->textBody;
  Editmail_bodydata(mode, line1, name, &body);
  mail->textBody = std::move(body);

  if (!received.empty()) {
    const std::set<unsigned> inlineIndices = ReadInlineFileIndices();
    if (IsReplyMode(mode)) {
      // A reply drops the received attachments except the first one of a picture mail. front()
      // needs the check above that the list is not empty.
      mail->attachments.clear();
      if (pictureMail) mail->attachments.push_back(received.front());
    }
    // Indices count within the received list, so a reply can take a file inline that it no longer
    // attaches. An index past the end matches nothing, and matches are added after inline files
    // already in the record.
    for (size_t i = 0; i < received.size(); ++i)
      if (inlineIndices.count(static_cast<unsigned>(i))) mail->inlineFiles.push_back(received[i]);
  }
  SetCorvaneError(savedError);
}

void QuoteEmail::Editmail_header(int mode, std::u16string sender, Email* mail) {
  // The received addresses are moved out first because the same fields are then refilled for the
  // new message.
  std::u16string from = std::move(mail->from);
  std::u16string replyTo = std::move(mail->replyTo);
  std::vector<std::u16string> to = std::move(mail->to);
  std::vector<std::u16string> cc = std::move(mail->cc);
  std::vector<std::u16string> bcc = std::move(mail->bcc);

  mail->from = std::move(sender);
  mail->to.clear();
  mail->cc.clear();
  mail->bcc.clear();
  mail->replyTo.clear();

  if (mode == 1 || mode == 2) {
    // Reply-To wins over the received From address.
    mail->to.push_back(!replyTo.empty() ? replyTo : from);
    if (mode == 2) {
      // Reply to all puts the received To list before the received Cc list, both in Cc. The
      // received Bcc is not carried over.
      mail->cc = std::move(to);
      mail->cc.insert(mail->cc.end(), cc.begin(), cc.end());
    }
  } else if (mode == 4 || mode == 5) {
    // Follow-ups go to the recipients of the received message, not to its sender.
    mail->to = std::move(to);
    mail->cc = std::move(cc);
    mail->bcc = std::move(bcc);
  } else if (IsForwardMode(mode)) {
    // A forward drops the received message's ids and keeps no recipients; the other modes leave
    // the ids in place.
    mail->messageId.clear();
    mail->inReplyTo.clear();
    mail->references.clear();
  }
  MakeHeaderSafe(mail->from);
  MakeHeaderSafe(mail->to);
  MakeHeaderSafe(mail->cc);
  MakeHeaderSafe(mail->bcc);
}

void QuoteEmail::Editmail_bodydata(int mode, std::u16string line1, std::u16string name, std::u16string* body) {
  static constexpr char16_t kForwardStart[] = u"----Forwarded Message\r\n";
  // The leading CR LF puts the end marker on its own line even when the quoted body has no final
  // line break.
  static constexpr char16_t kForwardEnd[] = u"\r\n----End of Forwarded Message\r\n";
  const std::u16string quoted = QuoteLines(*body);
  std::u16string before;
  std::u16string after;
  switch (mode) {
    case 1:
    case 2:
      before = line1 + name + u"さんは書きました。\r\n";
      break;
    case 3:
      before = line1 + name + u"さんが送信したメールを転送します。\r\n" + kForwardStart;
      after = kForwardEnd;
      break;
    case 4:
    case 5:
      // line1 ends in CR LF, so the text after it starts a new line.
      before = name + u"が" + line1 + u"に送信したメールのフォローです。\r\n";
      break;
    case 6:
      before = line1 + name + u"が送信したメールを転送します。\r\n" + kForwardStart;
      after = kForwardEnd;
      break;
    default:
      break;
  }
  *body = before + quoted + after;
}
