// The message codec of the library: turns raw mail (8-bit text as received
// or stored) into Email records and Email records into raw mail, answers
// header questions without a full decode, saves or strips attachments, and
// handles HTML mail templates, mailto URLs and the media-type table.
//
// Narrow text is Shift_JIS (raw mail, header values); wide text is UTF-16.
// Every operation reports through the library's last-error word; a bool
// result is true exactly when the word was set to success.
//
// Thread-safety: the class has no state; any thread may use its own object.
// The last-error word is shared by the process, so read it right after the
// failing call. The media-type table is built once, on first use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"

struct Email;
struct Enclosure;
struct KInfoData;
struct RawEmail_S;

class CORVANE_API EmlCompose {
 public:
  EmlCompose();
  ~EmlCompose();

  // The library's last error code.
  uint32_t GetErrorInfo();

  // --- decoding ------------------------------------------------------------

  // Full decode into the record (cleared first). 0x2000801 null pointer,
  // 0x2000401 memory short, or the failing step's code.
  bool Decode(Email* email, const std::string* raw);
  // Stops after the first text part; textBody cut to limit characters (281
  // when limit is negative).
  bool DecodeSimple(Email* email, const std::string* raw, int limit);
  // As Decode; when the header had no readable date, a Date line is put into
  // the header of raw.
  bool DecodeForSave(Email* email, std::string* raw);
  // Only the header (up to the first empty line).
  bool DecodeHeader(Email* email, const std::string* raw);
  // out = everything before the first CR LF CR LF; 0x2000802 when none.
  bool GetHeader(const std::string& raw, std::string* out);
  // value = unfolded, decoded, trimmed value of the first line named name
  // (a colon is added when missing). 0x2000801 null value, 0x2000802 missing.
  bool GetHeaderField(const std::string& raw, const std::string& name, std::string* value);
  // Decodes one listed part of raw into the new file part.folder + part.name.
  // 0x2000803 no folder or undecodable data, 0x2000201 storage short or short
  // write, 0x2000401 memory short, 0x2000208 file exists, 0x2000002 cannot
  // create.
  bool GetEnclosure(const std::string& raw, const Enclosure& part);
  // What the calls below learn of one message while they write its parts:
  // free storage and memory looked up once (free storage then less what was
  // written), and the place in raw reached, so that parts taken in order
  // cost one pass over the text. One per message and thread, its parts'
  // folders on one volume; start from a fresh one.
  struct EnclosureRun {
    bool checked = false;
    bool memoryShort = false;
    bool freeKnown = false;
    uint64_t freeBytes = 0;
    size_t lfPlace = 0, rawPlace = 0;
    // When set, a part written by the next call is left here too, for a
    // caller that shows it at once without reading its file back.
    std::string* written = nullptr;
    // When set, the next part's bytes as GetEnclosureBytes gave them before:
    // written as they are instead of decoded again.
    const std::string* decoded = nullptr;
  };
  // As GetEnclosure, with the same raw for every call of one run.
  bool GetEnclosure(const std::string& raw, const Enclosure& part, EnclosureRun* run);
  // The bytes GetEnclosure would write for the part, into out, without a
  // file (a run of its own: free storage is not looked up). 0x2000803 a
  // feed item or undecodable data, 0x2000401 memory short.
  bool GetEnclosureBytes(const std::string& raw, const Enclosure& part, EnclosureRun* run, std::string* out);
  // out = raw rebuilt without its attachments (a picture mail keeps its first
  // one; 0x2002401 when it has fewer than two). The Date value is kept.
  bool DeleteEnclosureFromRawData(const std::string* raw, std::string* out);
  // Splits one address text into the bare address and the display name.
  bool ParseAddress(std::u16string& text, std::u16string* address, std::u16string* name);
  bool ParseAddress_S(std::string& text, std::string* address, std::string* name);
  // The entries of raw's address header `field` ("To", "Cc", "Bcc") as they
  // were written: each the address, or "name <address>" (a decode keeps the
  // addresses only). Empty when the header is missing.
  bool GetAddressEntries(const std::string& raw, const std::string& field, std::vector<std::u16string>* entries);

  // --- composing -----------------------------------------------------------

  // Composes the record into out (CR LF); fills the envelope; stamps the
  // record's date and timeZone. 0x2000401 (out emptied), 0x2000901 or
  // 0x2000902 from the attachment step.
  bool Encode(Email* email, std::string* out, RawEmail_S* envelope);
  bool Encode(Email* email, std::string* out);
  // Into *envelope->text.
  bool Encode(Email* email, RawEmail_S* envelope);
  // The stored message raw (CR LF) made ready for sending: envelope from its
  // header, Bcc dropped, a fresh Date and Message-Id, the device trailer.
  void EmlToRawEmailS(std::string* raw, RawEmail_S* envelope);

  // Composer steps, shared with the feed item text. Text is built with LF.
  // Appends the file's bytes as Base64 (LF after every 76 characters).
  uint32_t encodeFile(std::u16string path, std::string* out);
  // One Base64 part per file; every file must exist before anything is
  // written (0x2000902), 0x2000901 when one cannot be read.
  uint32_t encodeMimeFiles(std::string& out, std::string& boundary, std::vector<Enclosure> files);
  void makeAddressField(std::string& out, Email* email, RawEmail_S* envelope);
  // The Date line (LF first, none after); stamps date and timeZone when a
  // record is given.
  void makeDateField(std::string& out, Email* email);
  void makeInReplyToField(std::string& out, Email* email);
  // "Message-Id: <local time.zmillis.right>" without a line end.
  void makeMessageIdField(std::string& out, const char* right);
  void makeBodyField(std::string& out, Email* email);

  // --- feed items (FeedItemMail.h says what they do) ----------------------

  bool RssEncode(Email* email, RawEmail_S* envelope);
  bool RssEncode(Email* email, std::string* out);
  bool RssGetLineInfo(const std::string* raw, KInfoData* info);
  bool RssGetLineInfo(const std::string* raw, std::string* subject, std::string* replyTo);
  bool RssGetImage(const std::string& raw, const Enclosure& part);
  bool RssGetWeatherImage(std::u16string* path, bool small);
  bool RssGetTodayImage(const std::string* raw, std::u16string* path, bool small);
  bool RssGetDefaultTodayImage(std::u16string* path, bool unused);

  // --- HTML templates, mailto URLs, charsets -------------------------------

  // Writes the template file (HTML body, inline files, attachments).
  bool SaveHtmlTemplate(Email* email, std::u16string* path);
  // Reads a template file into raw and decodes it. 0xFFFFFFFF when the file
  // is not a template.
  bool LoadHtmlTemplate(Email* email, std::u16string* path, std::string* raw);
  // Clears the record and fills To, Cc, Bcc, Subject and body from a mailto
  // URL (Shift_JIS). 0x2000803 when it does not begin with "mailto:" (any
  // letter case).
  bool ParseMailto(const std::string& url, Email* email);
  // Writes text's bytes in charset (empty: from a meta tag or detected) to
  // out, which the caller zero-fills and sizes (3 x length + 8 is enough).
  void ConvertFromUTF16(char* out, std::u16string* text, const std::u16string* charset);

  // Empties a record for reuse.
  void clearEmail(Email* email);

 protected:
  // The media type of a file name (by extension) or of a "type/subtype".
  std::u16string MimeTypeId(const std::u16string& nameOrType);
  void loadExtensions();
};
