// Rule matching and case folding of the classifier, and the attributes of a
// filed message. Pure functions; thread-safe.
#include "corvane/store/NXClassifier_private.h"

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"

char16_t NXFoldCase(char16_t c) {
  // Both capital ranges sit exactly 0x20 below their small letters, so one offset serves both: A
  // (0x41) becomes 0x61 and U+FF21 becomes U+FF41.
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 0x20);  // Ａ-Ｚ
  return c;
}

std::u16string NXFoldCase(std::u16string_view text) {
  // One unit maps to one unit, so the length stays the same; surrogate halves lie outside both
  // ranges and pass through unchanged.
  std::u16string out(text);
  for (char16_t& c : out) c = NXFoldCase(c);
  return out;
}

bool NXRuleAppliesToMode(uint32_t type, uint32_t mode) {
  switch (type) {
    case 1:
      return mode == 1;
    case 2:
      return mode == 2;
    case 3:
      // Modes 0 and 4 fail even here, which keeps written mail and unknown origin kinds out of
      // every rule.
      return mode == 1 || mode == 2;
    default:
      return false;
  }
}

uint32_t NXModeForOriginKind(uint32_t kind) {
  switch (kind) {
    case NXMessageInterface::kOriginReceived:
    case NXMessageInterface::kOriginImported:
      return 1;
    case NXMessageInterface::kOriginOutgoing:
      return 2;
    case NXMessageInterface::kOriginWritten:
      return 4;
    default:
      return 0;
  }
}

namespace {

// Folds the text only. The keyword must come in folded already: REPORT would not be found in
// Report, which is searched as report.
bool Contains(std::u16string_view text, const std::u16string& keyword) {
  return NXFoldCase(text).find(keyword) != std::u16string::npos;
}

bool AnyContains(const std::vector<std::u16string>& texts, const std::u16string& keyword) {
  for (const std::u16string& t : texts)
    if (Contains(t, keyword)) return true;
  return false;
}

}  // namespace

bool NXRuleMatches(const NXClassificationParamInterface::Attributes& rule, const Email& email) {
  const std::u16string& k = rule.keyword;
  // Address and display name are searched one at a time, so a keyword cannot match across the two.
  if (rule.field == u"From") return Contains(email.from, k) || Contains(email.fromName, k);
  if (rule.field == u"To") return AnyContains(email.to, k);
  if (rule.field == u"Cc") return AnyContains(email.cc, k);
  if (rule.field == u"件名") return Contains(email.subject, k);
  if (rule.field == u"X-ML-name") return Contains(email.mlName, k);
  return false;
}

const NXClassificationParamInterface::Attributes* NXFindRule(
    const std::vector<NXClassificationParamInterface::Attributes>& rules, const Email& email, uint32_t mode) {
  // Vector order is priority. The result points into `rules`, so it holds only until the vector is
  // changed or destroyed.
  for (const auto& rule : rules)
    if (NXRuleAppliesToMode(rule.type, mode) && NXRuleMatches(rule, email)) return &rule;
  return nullptr;
}

NXMessageInterface::Attributes NXFiledMessageAttributes(const Email& email, uint32_t kind, const std::string& uid,
                                                        bool partial) {
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kAllFields;
  a.unread = 1;
  a.attachment = email.attachments.empty() ? 0 : 1;
  a.partial = partial ? 1 : 0;
  a.protect = 0;
  a.originKind = kind;
  a.attachmentsRemoved = 0;
  a.date = NXMessageInterface::LocalTimeToSystemTime(email.date);
  a.listDate = a.date;
  a.uniqueId = uid;
  // front() needs a non-empty list; without a To entry the recipient keeps its default value. The
  // parsed display name is dropped.
  if (!email.to.empty()) {
    std::u16string first = email.to.front(), name;
    EmlCompose codec;
    codec.ParseAddress(first, &a.recipient, &name);
  }
  a.sender = email.from;
  a.shortSender = email.fromName;
  a.shortSubject = email.subject;
  return a;
}
