// What an HTML mail may hold and how its pieces are named, apart from any
// window: the size rules of sending, inserting a picture and saving a
// template, new Content-IDs, the template's character-set tag, the copy of
// a received mail for the browser and the files an "image:" link may name.
// Plain functions; the file helpers touch the device's files. Thread-safe.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/Time.h"

class NXHtmlFileList;

// Limits of a sent HTML mail.
inline constexpr uint64_t kHtmlMailMaxHtmlBytes = 10240;
inline constexpr uint64_t kHtmlMailMaxPictureBytes = 102400;
inline constexpr int kHtmlMailMaxPictures = 20;
inline constexpr int kHtmlMailMaxItems = 64;  // attachments and pictures

// Messages of the HTML pages.
inline constexpr uint32_t kHtmlTooLarge = 20178;
inline constexpr uint32_t kPictureLimit = 20180;
inline constexpr uint32_t kPictureRoomWarning = 20181;
inline constexpr uint32_t kPictureRoomWarningK = 20200;
inline constexpr uint32_t kTemplateRefused = 20194;
inline constexpr uint32_t kFileSaved = 20059;
inline constexpr uint32_t kFileNotSaved = 20060;
inline constexpr uint32_t kImageLinkMissing = 20113;

inline constexpr char16_t kMetaIso2022Jp[] =
    u"<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-2022-jp\">";
inline constexpr char16_t kMetaShiftJis[] =
    u"<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";

// The HTML's size as the send check counts it: bytes in the device's code
// page, less the two of the trailing line break the control writes.
uint64_t HtmlSendBytes(std::u16string_view html);
// The send check: pictures within 100 KB alone and together with the HTML,
// the HTML within 10 KB, attachments and pictures within the size limit.
bool HtmlMailFits(uint64_t htmlBytes, uint64_t pictureBytes, uint64_t attachmentBytes, uint64_t limitBytes);

// The check before a picture of `size` bytes joins `pictures` pictures of
// `pictureBytes` in a mail with `attachments` attachments of
// `attachmentBytes`: 0 to accept, else the warning to show.
// `roomWarning` is the account's (kPictureRoomWarning or ...K).
uint32_t PictureInsertVerdict(uint64_t size, uint64_t pictureBytes, int pictures, uint64_t attachmentBytes,
                              int attachments, uint64_t limitBytes, uint32_t roomWarning);

// A new Content-ID: time, tick count and file count in hexadecimal, "@" and
// the domain of the sender's address (the whole address when it has no
// "@"), at most 63 characters, lower case.
std::u16string MakeContentId(const plat::SYSTEMTIME& utc, uint32_t tick, uint32_t fileCount,
                             std::u16string_view senderAddress);

// The template's HTML: the mail's iso-2022-jp tag replaced by the
// Shift_JIS one, which goes first when there was none.
std::u16string TemplateHtml(std::u16string_view html);
// True for ".mid" and ".midi" files (any case): the only attachments a
// template keeps.
bool IsTemplateAttachment(std::u16string_view path);
// True for the pictures an HTML body may show inline: ".gif", ".jpg",
// ".jpeg" and ".png".
bool IsInlinePicture(std::u16string_view path);
// A file name's ending compared without case (".RUZ" ends as ".ruz").
bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail);

// The last component of a path when it can name a file in a folder of our
// own (not empty, ".", ".." and without separators); empty otherwise.
std::u16string SafeFileName(std::u16string_view path);

// A file of the browser copy: the inline file and the name it gets there.
struct NXBrowserFile {
  std::u16string from;
  std::u16string name;
};
// The browser's copy of the HTML body as the view's control writes it (each
// picture an <img src="..."> whose value has its quotes escaped): a picture
// that names an inline file ("cid:...", any case) refers to the file's own
// name instead, any other picture to nothing, so that the copy fetches
// nothing. The files to copy are appended to `files`, each once; a file
// whose name another has taken gets a number in front ("2_a.jpg").
std::u16string RewriteForBrowser(std::u16string_view html, const NXHtmlFileList& inlineFiles,
                                 std::vector<NXBrowserFile>* files);

// The bytes of the browser's copy: UTF-8 with its byte-order mark and one
// UTF-8 META in place of the document's own META tags, and no control
// character but tab, CR and LF, so that no decoder a tag could name reads
// a quote or a bracket as part of a character. Pictograms are written as
// their emoji (or word).
std::string BrowserCopyBytes(std::u16string_view html);

// The path an "image:" link names when it is one of this message's files:
// inside `folder` (a temporary-files folder, no trailing backslash), no
// "." or ".." on the way. Empty otherwise.
std::u16string ImageLinkPath(std::u16string_view link, std::u16string_view folder);
