// Feed items as mail: the feed item text that the feed client stores (first
// line "X-Vkn-Tidewire", the item's fields as header lines, its text and HTML
// parts, and for the carrier's information service its picture files or the
// addresses of the pieces still to fetch), and the line information that the
// today screen reads back from a stored item.
//
// These are the feed operations of the message codec (EmlCompose forwards
// its Rss* operations here); they build on the composer's own steps.
// Stateless; thread-safe apart from the shared picture files, which no call
// coordinates.
#pragma once
#include <string>

struct Email;
struct Enclosure;
struct RawEmail_S;

// Line information of a stored feed item (Shift_JIS).
struct KInfoData {
  std::string subject;   // the subject, or the line text when it is empty
  std::string replyTo;   // the Reply-To value
  std::string lineText;  // at most 40 bytes, never half a double-byte character
  std::string date;      // the Date value; empty for the channel "kandori"
};

class FeedItemMail {
 public:
  // Composes the item into *envelope->text (CR LF); sets mail->feed. False
  // with the library error set: 0x2000401 no memory, 0x2000902 / 0x2000901 a
  // picture file missing / unreadable.
  static bool RssEncode(Email* mail, RawEmail_S* envelope);
  // The same into *out, which is emptied on failure.
  static bool RssEncode(Email* mail, std::string* out);

  // False (0x2000802) when the stored item has no Subject header.
  static bool RssGetLineInfo(const std::string* raw, KInfoData* info);
  // Older form: the subject (or a 30-byte excerpt of the body) and Reply-To.
  static bool RssGetLineInfo(const std::string* raw, std::string* subject, std::string* replyTo);

  // Writes the part's data (decoded by its transfer encoding) to the feed
  // temporary folder under the part's name, replacing a file of that name.
  // False with 0x2000201 (storage too small, short write), 0x2000401 (memory),
  // 0x2000002 (file not created, or a name that is not a plain file name),
  // 0x2000803 (data not decodable, or outside the text).
  static bool RssGetImage(const std::string& raw, const Enclosure& part);
  // The weather picture, else the default picture (made from the built-in
  // picture when missing; refused below 3 MB of free memory).
  static bool RssGetWeatherImage(std::u16string* path, bool small);
  // Copies the item's picture (the last of three or more attachments, the
  // second-to-last when small; else the weather or default picture) to
  // "Application Data/Tidewire/Tmp/today.jpg", whose path goes to *path.
  // False when decoding fails, no picture can be given or the copy fails.
  static bool RssGetTodayImage(const std::string* raw, std::u16string* path, bool small);
  // Always "Windows/KINFO.jpg".
  static bool RssGetDefaultTodayImage(std::u16string* path, bool unused);
};
