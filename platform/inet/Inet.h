// The phone's internet library as the feed transport uses it: a session, a
// server connection, one GET request, its status and Content-Length, reading
// the body, closing handles, and URL canonicalisation. Written over libcurl.
//
// What it does and does not do: plain HTTP only; GET only (other verbs are
// refused); nothing is cached; redirects are not followed (a 302 is returned
// as 302); chunked bodies come out decoded; a read returns at most the bytes
// asked for. Failures return false / null with the platform's last error set
// (LastError.h, plus the ERROR_INTERNET_* codes below).
//
// Thread-safety: a handle belongs to the thread that made it, except that
// InternetCloseHandle may be called on any handle from any thread. Closing a
// session (or connection) makes every pending and later call on the handles
// made from it fail soon with ERROR_INTERNET_OPERATION_CANCELLED; the child
// handles still have to be closed by their owner. A closed handle number is
// never valid again.
#pragma once
#include <cstdint>

namespace plat {

using HINTERNET = void*;

inline constexpr uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr uint16_t INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr uint32_t INTERNET_SERVICE_HTTP = 3;
inline constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000;

// HttpQueryInfoW levels and modifier.
inline constexpr uint32_t HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr uint32_t HTTP_QUERY_STATUS_CODE = 19;
inline constexpr uint32_t HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// InternetCanonicalizeUrlW flags.
inline constexpr uint32_t ICU_DECODE = 0x10000000;
inline constexpr uint32_t ICU_NO_ENCODE = 0x20000000;

inline constexpr uint32_t ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr uint32_t ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr uint32_t ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr uint32_t ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr uint32_t ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

// A session. accessType must be INTERNET_OPEN_TYPE_DIRECT (no proxy); the
// agent name is sent as the User-Agent of every request.
HINTERNET InternetOpenW(const char16_t* agent, uint32_t accessType, const char16_t* proxy,
                        const char16_t* proxyBypass, uint32_t flags);

// A server of the session. Nothing goes over the network yet. Only
// INTERNET_SERVICE_HTTP; user and password must be null or empty.
HINTERNET InternetConnectW(HINTERNET session, const char16_t* serverName, uint16_t port, const char16_t* userName,
                           const char16_t* password, uint32_t service, uint32_t flags, uintptr_t context);

// A request for objectName (a path beginning with "/"; spaces and other
// characters unsafe in a URL are %-escaped on the wire, non-ASCII as UTF-8).
// verb null or "GET" (anything else: ERROR_NOT_SUPPORTED); version, referrer
// and accept types must be null.
HINTERNET HttpOpenRequestW(HINTERNET connect, const char16_t* verb, const char16_t* objectName,
                           const char16_t* version, const char16_t* referrer, const char16_t* const* acceptTypes,
                           uint32_t flags, uintptr_t context);

// Connects, sends the request and waits until the response's status line and
// headers have arrived. No extra headers or body may be given (GET only).
bool HttpSendRequestW(HINTERNET request, const char16_t* headers, uint32_t headersLength, const void* optional,
                      uint32_t optionalLength);

// HTTP_QUERY_STATUS_CODE or HTTP_QUERY_CONTENT_LENGTH of the final response,
// as text (UTF-16, NUL-terminated; *bufferLength in bytes, without the NUL on
// success) or with HTTP_QUERY_FLAG_NUMBER as a uint32_t. A missing header
// (Content-Length of a chunked or close-delimited body) fails with
// ERROR_HTTP_HEADER_NOT_FOUND; a small buffer with ERROR_INSUFFICIENT_BUFFER
// and the bytes needed in *bufferLength. `index` must be null.
bool HttpQueryInfoW(HINTERNET request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength, uint32_t* index);

// Reads up to `toRead` body bytes (waiting for some). *read 0 with true: the
// body has ended. A body cut short by the server (fewer bytes than its
// Content-Length, or a broken chunk) fails with ERROR_INTERNET_CONNECTION_ABORTED
// once the bytes that did arrive have been read.
bool InternetReadFile(HINTERNET file, void* buffer, uint32_t toRead, uint32_t* read);

// Closes any handle, from any thread (see above).
bool InternetCloseHandle(HINTERNET handle);

// With ICU_DECODE, %XX escapes are decoded (a run of escapes as UTF-8 text
// when it is valid UTF-8, else as code page 932; %00 and undecodable runs stay
// as they are); nothing is ever encoded, and there is no length limit. Flags
// other than ICU_DECODE | ICU_NO_ENCODE fail with ERROR_INVALID_PARAMETER.
// *length: in, the buffer's size in characters; out, the characters written
// without the NUL, or on ERROR_INSUFFICIENT_BUFFER the size needed with it.
bool InternetCanonicalizeUrlW(const char16_t* url, char16_t* buffer, uint32_t* length, uint32_t flags);

}  // namespace plat
