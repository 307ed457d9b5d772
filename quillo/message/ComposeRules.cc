/*
 * Cuts a mail record to the compose limits and judges subject text, attachment picks and address
 * fields before they are stored. No state is kept between calls: the caller passes in the record,
 * paths or field and gets back a cut record, a message id or loaded text. PlanAttachmentPick reads
 * sizes from disk against a limit such as ComposeSizeLimitFor returns.
 */
#include "quillo/message/ComposeRules.h"

#include <algorithm>
#include <cstdio>

#include "platform/files/Files.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/foundation/NXAddressView.h"
#include "quillo/foundation/NXLinkScanner.h"
#include "quillo/foundation/ResourceText.h"

namespace {

void RemovePictogramChars(std::u16string* text) { std::erase_if(*text, IsPictureChar); }

template <typename T>
void CutList(std::vector<T>* list, size_t count) {
  // Without this test, resize would pad a shorter list with empty entries.
  if (list->size() > count) list->resize(count);
}

// Size of a file that opens for reading; false when it does not.
bool ReadableSize(const std::u16string& path, uint64_t* size) {
  std::FILE* f = plat::WFopen(path, u"rb");
  if (!f) return false;
  std::fclose(f);
  return plat::GetFileSize(path, size);
}

}  // namespace

NXComposeSizeLimit ComposeSizeLimitFor(bool kAccount) {
  return kAccount ? NXComposeSizeLimit{1, kSizeWarningK} : NXComposeSizeLimit{3, kSizeWarning};
}

void EnforceComposeLimits(NXComposeData* record) {
  // Pictograms go before the cut, so they take up none of the 128 places.
  RemovePictogramChars(&record->subject);
  if (record->subject.size() > kComposeSubjectLimit) record->subject.resize(kComposeSubjectLimit);
  for (auto* list : {&record->to, &record->cc, &record->bcc}) {
    for (auto& address : *list) RemovePictogramChars(&address);
    CutList(list, kComposeMaxAddresses);
  }
  CutList(&record->attachments, kComposeMaxAttachments);
}

std::u16string SubjectFromField(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone CR or LF is copied as it is; the bounds test covers a CR at the very end.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += u' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

NXAttachmentPick PlanAttachmentPick(const std::vector<std::u16string>& listed,
                                    const std::vector<std::u16string>& picked, NXComposeSizeLimit limit) {
  NXAttachmentPick pick;
  auto isListed = [&](const std::u16string& path) {
    // Files accepted earlier in this pick count as listed too, so a path picked twice is measured
    // once.
    return std::find(listed.begin(), listed.end(), path) != listed.end() ||
           std::find(pick.add.begin(), pick.add.end(), path) != pick.add.end();
  };
  uint64_t total = 0;
  for (const auto& path : picked) {
    if (isListed(path)) continue;
    uint64_t size = 0;
    if (!ReadableSize(path, &size)) {
      pick.warning = kAttachmentUnreadable;
      break;
    }
    total += size;
    // A total equal to the limit still passes.
    if (total > limit.Bytes()) {
      pick.warning = limit.warning;
      break;
    }
    pick.add.push_back(path);
  }
  if (pick.warning == 0) {
    // Listed files are measured once the picks have passed; one whose size cannot be read adds
    // nothing.
    for (const auto& path : listed) {
      uint64_t size = 0;
      if (plat::GetFileSize(path, &size)) total += size;
    }
    if (total > limit.Bytes()) pick.warning = limit.warning;
  }
  if (pick.warning != 0) pick.add.clear();
  return pick;
}

std::u16string CheckComposeAddressField(NXAddressView* field) {
  field->TrimText();
  switch (field->ValidateAddresses()) {
    case 0:
      if (field->GetAddressCount() <= kComposeMaxAddresses) return {};
      // This text repeats kComposeMaxAddresses by hand, so the two change together.
      return FormatResourceText(LoadResourceText(kTooManyAddresses), u"64");
    case 2:
      return LoadResourceText(kAddressFieldBadBracket);
    default:
      return LoadResourceText(kAddressFieldBadText);
  }
}
