// Error codes of the feed item helpers (item page, item pictures, feed item
// text and its line information).
#pragma once
#include <cstdint>

inline constexpr uint32_t CRVN_ERR_FEEDITEM_FILE_OPEN = 0x2000002;      // a file could not be created
inline constexpr uint32_t CRVN_ERR_FEEDITEM_WRITE_SHORT = 0x2000201;    // storage too small, or a short write
inline constexpr uint32_t CRVN_ERR_FEEDITEM_NO_SOURCE = 0x2000209;      // the picture to convert is missing
inline constexpr uint32_t CRVN_ERR_FEEDITEM_NO_MEMORY = 0x2000401;
inline constexpr uint32_t CRVN_ERR_FEEDITEM_NO_HEADER = 0x2000802;      // the header field is not there
inline constexpr uint32_t CRVN_ERR_FEEDITEM_DECODE = 0x2000803;         // part data could not be decoded
inline constexpr uint32_t CRVN_ERR_FEEDITEM_IMAGE_LOAD = 0x2004704;     // the picture could not be read
