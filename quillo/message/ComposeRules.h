// What a mail being written may hold, apart from any window: the field
// limits, the subject as stored, the attachment pick with its size rule,
// texts joined within the body limit, and the check of an address field.
// UI thread only (the address check reads a window).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct NXComposeData;
class NXAddressView;

inline constexpr int kComposeSubjectLimit = 128;
inline constexpr int kComposeAddressChars = 29900;
inline constexpr int kComposeMaxAddresses = 64;
inline constexpr int kComposeMaxAttachments = 64;
inline constexpr int kTextComposeBodyLimit = 29900;

// Messages of the compose pages.
inline constexpr uint32_t kSizeWarning = 20066;
inline constexpr uint32_t kAddressFieldBadText = 20068;
inline constexpr uint32_t kQuoteCutNotice = 20072;
inline constexpr uint32_t kSignatureCutNotice = 20073;
inline constexpr uint32_t kTooManyAddresses = 20112;
inline constexpr uint32_t kAttachmentUnreadable = 20113;
inline constexpr uint32_t kSizeWarningK = 20141;
inline constexpr uint32_t kAddressFieldBadBracket = 20155;

// The attachments' size limit: the carrier account's mail is smaller.
struct NXComposeSizeLimit {
  uint32_t megabytes;
  uint32_t warning;
  uint64_t Bytes() const { return uint64_t{megabytes} * 1048576; }
};
NXComposeSizeLimit ComposeSizeLimitFor(bool kAccount);

// Subject, addresses and attachments of the record cut to the page's
// limits, pictograms taken out of the subject and the addresses. The body
// is the page's to cut (its limit differs per page).
void EnforceComposeLimits(NXComposeData* record);

// The subject field's text as the record keeps it: each CR LF one space.
std::u16string SubjectFromField(std::u16string_view text);

// The files of one pick that may be added to the attachments `listed`:
// picks already listed are skipped and not counted; the first file that
// cannot be opened stops the pick with kAttachmentUnreadable, a total over
// the limit with the limit's warning. Nothing is added unless all passed.
struct NXAttachmentPick {
  std::vector<std::u16string> add;
  uint32_t warning = 0;  // message to show; 0 when the pick may be added
};
NXAttachmentPick PlanAttachmentPick(const std::vector<std::u16string>& listed,
                                    const std::vector<std::u16string>& picked, NXComposeSizeLimit limit);

// The problem with an address field's text (the bad part then selected),
// empty when it may be stored: at most 64 clean addresses.
std::u16string CheckComposeAddressField(NXAddressView* field);
