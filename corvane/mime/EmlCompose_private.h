// Steps shared by the composer, the parser and the template code of
// EmlCompose. Narrow text is Shift_JIS. Re-entrant.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class EmlCompose;
struct Email;
struct Enclosure;

namespace emlcompose {

inline constexpr uint32_t kSuccess = 0x2000000;
inline constexpr uint32_t kCannotCreate = 0x2000002;
inline constexpr uint32_t kStorageShort = 0x2000201;
inline constexpr uint32_t kFileExists = 0x2000208;
inline constexpr uint32_t kNoTemplateFile = 0x2000209;
inline constexpr uint32_t kNoMemory = 0x2000401;
inline constexpr uint32_t kNullPointer = 0x2000801;
inline constexpr uint32_t kNotFound = 0x2000802;
inline constexpr uint32_t kBadData = 0x2000803;
inline constexpr uint32_t kFileOpen = 0x2000901;
inline constexpr uint32_t kFileMissing = 0x2000902;
inline constexpr uint32_t kPictureMailShort = 0x2002401;
inline constexpr uint32_t kNotTemplate = 0xFFFFFFFF;

inline constexpr char kMixed[] = "next_bound_m4345";
inline constexpr char kAlternative[] = "next_bound_a3234";
inline constexpr char kRelated[] = "next_bound_r2123";

// 0 or success: sets success, true; anything else is set, false.
bool SetResult(uint32_t code);
// A trial allocation of large sizes: kNoMemory when it fails.
uint32_t CheckAllocatable(size_t size);
// CR LF -> LF; LF without CR -> CR LF.
uint32_t ToLf(std::string_view in, std::string& out);
uint32_t ToCrLf(std::string_view in, std::string& out);
// A place in a CR LF text: `raw` in the text, `lf` in what ToLf makes of it.
struct LfPlace {
  size_t lf = 0, raw = 0;
};
// The first raw place whose LF place is `offset` (the text's end when it is
// shorter), counted from `from`, a place found before in the same text
// (from the start when it lies beyond `offset`).
LfPlace FindLfPlace(std::string_view in, size_t offset, LfPlace from = {});
// The bytes [offset, offset + length) of what ToLf would make of the text,
// without converting the rest: one part out of a whole message. `near`, when
// given, is a place to count from as FindLfPlace takes it and becomes the
// range's start, so that a message's parts taken in order cost one pass.
std::string LfRange(std::string_view in, size_t offset, size_t length, LfPlace* near = nullptr);

void AddBoundary(std::string& out, const char* boundary, bool more);
void AddMimeHeader(std::string& out, const char* boundary, const char* subtype, bool preamble);

// The media type of a file name by extension, or of a "type/subtype".
std::u16string MediaTypeOf(const std::u16string& nameOrType);
// The usual file-name extension of a media type, without the dot: "bin"
// for a type the table does not know ("txt" for text).
std::u16string ExtensionOf(const std::u16string& type, const std::u16string& subtype);
// Each '%' with two hex digits becomes that byte; any other '%' stays.
std::string PercentDecode(std::string_view text);

// The record composed again with the kept parts' data copied from the LF
// source text instead of read from files (stripping attachments).
uint32_t EncodeWithoutEnclosure(EmlCompose& self, Email& mail, std::string* out, const std::string& lf);

// The parser's whole-message walk on LF text (record already cleared).
uint32_t DecodeLf(Email& mail, const std::string& lf);

}  // namespace emlcompose
