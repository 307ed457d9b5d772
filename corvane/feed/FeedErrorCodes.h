// Error codes of the feed client, as its listener and the library error word
// carry them.
#pragma once
#include <cstdint>

inline constexpr uint32_t CRVN_ERR_FEED_SOCKET = 0x2002301;          // network stack or socket not prepared
inline constexpr uint32_t CRVN_ERR_FEED_NO_MEMORY = 0x2002302;
inline constexpr uint32_t CRVN_ERR_FEED_PARSER_CREATE = 0x2002303;
inline constexpr uint32_t CRVN_ERR_FEED_INVALID = 0x2002304;         // not a valid feed document
inline constexpr uint32_t CRVN_ERR_FEED_NO_CHANNEL = 0x2002305;
inline constexpr uint32_t CRVN_ERR_FEED_CHANNEL_DATA = 0x2002306;
inline constexpr uint32_t CRVN_ERR_FEED_ITEM_DATA = 0x2002307;
inline constexpr uint32_t CRVN_ERR_FEED_ENCODE = 0x2002308;
inline constexpr uint32_t CRVN_ERR_FEED_NO_ADDRESS = 0x2002309;      // no "http://" host "/" path address
inline constexpr uint32_t CRVN_ERR_FEED_HTTP = 0x200230A;
inline constexpr uint32_t CRVN_ERR_FEED_IMAGE = 0x200230B;
inline constexpr uint32_t CRVN_ERR_FEED_DISCONNECTED = 0x200230C;
inline constexpr uint32_t CRVN_ERR_FEED_TIMEOUT = 0x200230D;
inline constexpr uint32_t CRVN_ERR_FEED_NOTHING_TO_REGET = 0x200230E;
inline constexpr uint32_t CRVN_ERR_FEED_REGET = 0x200230F;
inline constexpr uint32_t CRVN_ERR_FEED_CANCELLED = 0x2002310;
inline constexpr uint32_t CRVN_ERR_FEED_FILE_OPEN = 0x2000002;
inline constexpr uint32_t CRVN_ERR_FEED_FILE_SHORT = 0x2000201;
