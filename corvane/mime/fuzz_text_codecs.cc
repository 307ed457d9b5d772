// libFuzzer entry: every decoder of untrusted message text on one input, with
// the guarantees callers rely on checked (file names without separators,
// bounded ISO-2022-JP output, decoded header words without line breaks, the
// body form of wide text agreeing with the whole-text conversion, a mailto
// link's subject and addresses without line breaks, header text 7-bit and
// without control characters).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "corvane/mime/AddressText.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/HeaderText.h"
#include "corvane/mime/IncomingText.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/PictogramEmoji.h"
#include "corvane/mime/PictogramTags.h"
#include "corvane/mime/TransferCodec.h"
#include "platform/text/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  std::string t = input;
  ConvertJisToSjis(t);
  if (t.size() > input.size()) std::abort();
  t = input;
  ConvertEucToSjis(t);
  if (t.size() > input.size()) std::abort();
  ConvertSjisToEuc(t);
  DetectCharset(input);
  DetectCharsetIgnoringPictograms(input);
  t = input;
  ReplaceInvalidSjis(t);
  t = input;
  CollapsePictogramTags(t);
  t = input;
  ConvertUtf8ToSjis(t);
  // Received text under a label chosen by the first byte (the Japanese sets,
  // detection, the system's converter and a label nothing knows) and the
  // mail's other label, as the fallback, by the second.
  static const char* const kLabels[] = {"",          "iso-8859-1", "windows-1252", "ks_c_5601-1987", "gb2312",
                                        "big5",      "ISO-2022-JP-3", "utf-8*ja",  "EUC_JP",        "x-none",
                                        "shift_jis", "UTF-16"};
  t = input;
  ConvertIncomingText(t, kLabels[size ? data[0] % std::size(kLabels) : 0], size > 1 && (data[1] & 1),
                      kLabels[size > 1 ? (data[1] >> 1) % std::size(kLabels) : 0]);

  const std::string jis = ConvertSjisToJis(input);
  if (jis.size() > 3 * MeasureJisLength(input) + 5) std::abort();
  std::u16string wide;
  ConvertStringToWide(input, wide);
  // The line-by-line body form is the whole-text form with a CR before each
  // LF that has none.
  std::u16string body, spread;
  ConvertStringToWideCrLf(input, body);
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == u'\n' && (i == 0 || wide[i - 1] != u'\r')) spread.push_back(u'\r');
    spread.push_back(wide[i]);
  }
  if (body != spread) std::abort();
  if (DecodeQuotedPrintableText(input).size() > input.size()) std::abort();
  std::string out;
  ConvertWideToJisWithTags(wide, out);
  // Header text goes out 7-bit, without controls but tab and the folds'
  // LF, in ISO-2022-JP words or (pictograms, utf8) UTF-8 ones.
  std::u16string fromUtf8 = plat::Utf8ToWide(input);
  for (const std::u16string* text : {&wide, &fromUtf8})
    for (bool utf8 : {false, true})
      for (char c : EncodeHeaderText(*text, utf8))
        if ((c & 0x80) || (c < 0x20 && c != '\t' && c != '\n')) std::abort();
  // Only a pictogram code that stands for nothing stays a private-use code.
  std::u16string text;
  for (char16_t c : PictogramsAsUnicode(wide))
    if (IsPictogramUnit(c) && AppendPictogramText(c, text)) std::abort();
  ReceivedWideToSjis(fromUtf8);

  DecodeBase64Text(input);
  Base64Decode(input);
  DecodeUuencodedBlock(input, out);

  // An encoded word built around the input never yields a line break.
  const std::string word = "=?us-ascii?q?" + input + "?=";
  if (word.find("?=", 13) == word.size() - 2) {
    const std::string decoded = DecodeHeaderWords(word, true);
    if (decoded.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
  }
  t = input;
  UnfoldHeaderValue(t, true, true);
  t = input;
  UnfoldHeaderValue(t, false, true, "iso-8859-1");
  ConvertTextOutsideWords(input, "big5");

  size_t pos = 0;
  std::string line, name, value;
  while (ReadHeaderLine(input, pos, line) && pos <= input.size()) {
    size_t p = 0;
    ReadParameterValueLower(line, p, value);
    while (ReadParameter(line, p, name, value)) {
    }
    ReadCommentFreeValue(line, 0, value);
  }
  std::string address;
  SplitAddress(input, address, name);
  if (address.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
  SplitAddressList(input);
  // Whatever printable name the sender gives, the From field reads back as
  // the one address.
  if (std::none_of(input.begin(), input.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; })) {
    const std::u16string senderName(input.begin(), input.end());
    const std::vector<std::string> from = ReadHeaderAddressList(FormatAddressField(u"t@x.jp", senderName));
    if (from.size() != 1 || from[0] != "t@x.jp") std::abort();
  }
  for (const std::string& a : ReadHeaderAddressList(input))
    if (a.empty() || a.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
  for (const std::string& a : ReadHeaderAddressList(input, "windows-1252"))
    if (a.empty() || a.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
  t = input;
  CompactTimeField(t, size / 2);

  // A link tapped on a web page or handed over by another program.
  Email mailto;
  EmlCompose().ParseMailto("mailto:" + input, &mailto);
  const std::u16string breaks(u"\r\n\0", 3);
  if (mailto.subject.find_first_of(breaks) != std::u16string::npos) std::abort();
  for (char16_t c : mailto.subject)
    if (c < 0x20 && c != u'\t') std::abort();
  for (const auto* list : {&mailto.to, &mailto.cc, &mailto.bcc})
    for (const std::u16string& a : *list)
      if (a.find_first_of(breaks) != std::u16string::npos) std::abort();

  std::u16string file;
  MakeSafeFileName(input, file);
  if (file.empty() || file == u"." || file == u".." || file.size() > 200) std::abort();
  for (char16_t c : file)
    if (c == u'/' || c == u'\\' || c == 0) std::abort();
  return 0;
}
