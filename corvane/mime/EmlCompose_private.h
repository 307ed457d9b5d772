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
// The bytes [offset, offset + length) of what ToLf would make of the text,
// without converting the rest: one part out of a whole message.
std::string LfRange(std::string_view in, size_t offset, size_t length);

void AddBoundary(std::string& out, const char* boundary, bool more);
void AddMimeHeader(std::string& out, const char* boundary, const char* subtype, bool preamble);

// The media type of a file name by extension, or of a "type/subtype".
std::u16string MediaTypeOf(const std::u16string& nameOrType);
// Each '%' with two hex digits becomes that byte; any other '%' stays.
std::string PercentDecode(std::string_view text);

// The record composed again with the kept parts' data copied from the LF
// source text instead of read from files (stripping attachments).
uint32_t EncodeWithoutEnclosure(EmlCompose& self, Email& mail, std::string* out, const std::string& lf);

// The parser's whole-message walk on LF text (record already cleared).
uint32_t DecodeLf(Email& mail, const std::string& lf);

}  // namespace emlcompose
