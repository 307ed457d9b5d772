// The feed item page. Thread-safe (no state).
#include "corvane/mime/HtmlCreater.h"

#include <string>

#include "corvane/mime/Email.h"

namespace {

// Folder of the item pictures, as the page refers to them.
constexpr char16_t kPageFolder[] = u"Application Data/Tidewire/Tmp/";

// Text and attribute values alike: the five characters that could end a
// value or start markup.
std::u16string EscapeHtml(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

HtmlCreater::HtmlCreater() = default;
HtmlCreater::~HtmlCreater() = default;

bool HtmlCreater::CreateHtml(Email& mail) {
  if (mail.textBody.empty()) return false;
  if (!mail.htmlBody.empty()) return true;
  std::u16string html = u"<html>\r\n<body>\r\n\r\n";
  html += mail.textBody;
  html += u"\r\n<div align=\"right\">";
  html += EscapeHtml(mail.dateText);
  html += u"</div>";
  if (!mail.attachments.empty()) {
    html += u"<img src=\"";
    html += kPageFolder;
    html += EscapeHtml(mail.attachments.front().name);
    html += u"\">\r\n";
  }
  html += u"\r\n</body>\r\n</html>\r\n";
  mail.htmlBody = std::move(html);
  return true;
}
