// Error codes of the store's mail services: the classifier, the old-mail
// trimmer and the export and import of mail files. They complement
// CorvaneErrorCodes.h and go into the library's error word.
#pragma once
#include <cstdint>

// Export and import file input and output
inline constexpr uint32_t CRVN_ERR_EXP_FILE_CREATE = 0x2000003;
inline constexpr uint32_t CRVN_ERR_EXP_FILE_WRITE = 0x2000004;
inline constexpr uint32_t CRVN_ERR_IMP_FILE_OPEN = 0x2000005;
inline constexpr uint32_t CRVN_ERR_IMP_FILE_READ = 0x2000006;
inline constexpr uint32_t CRVN_ERR_EXP_DISK_FULL = 0x2000202;
inline constexpr uint32_t CRVN_ERR_IMP_DISK_FULL = 0x2000203;
inline constexpr uint32_t CRVN_ERR_IMP_NO_MEMORY = 0x2000403;
inline constexpr uint32_t CRVN_ERR_EXP_CANCELLED = 0x2000804;
inline constexpr uint32_t CRVN_ERR_IMP_NOT_A_MAIL = 0x2000805;  // no From or no date
inline constexpr uint32_t CRVN_ERR_IMP_CANCELLED = 0x2000806;

// Exporter settings and run
inline constexpr uint32_t CRVN_ERR_EXP_EMPTY_SOURCE = 0x2004001;
inline constexpr uint32_t CRVN_ERR_EXP_NULL_MESSAGE = 0x2004002;
inline constexpr uint32_t CRVN_ERR_EXP_EMPTY_DESTINATION = 0x2004003;
inline constexpr uint32_t CRVN_ERR_EXP_NULL_LISTENER = 0x2004004;
inline constexpr uint32_t CRVN_ERR_EXP_NO_SOURCE = 0x2004005;
inline constexpr uint32_t CRVN_ERR_EXP_NO_DESTINATION = 0x2004006;

// Importer settings and run
inline constexpr uint32_t CRVN_ERR_IMP_EMPTY_SOURCE = 0x2004101;
inline constexpr uint32_t CRVN_ERR_IMP_EMPTY_PATH = 0x2004102;
inline constexpr uint32_t CRVN_ERR_IMP_NULL_FOLDER = 0x2004103;
inline constexpr uint32_t CRVN_ERR_IMP_NULL_LISTENER = 0x2004104;
inline constexpr uint32_t CRVN_ERR_IMP_NO_SOURCE = 0x2004105;
inline constexpr uint32_t CRVN_ERR_IMP_NO_DESTINATION = 0x2004106;
inline constexpr uint32_t CRVN_ERR_IMP_EMPTY_FILE = 0x2004107;

// Classifier
inline constexpr uint32_t CRVN_ERR_CLF_BAD_ARGUMENT = 0x2004301;  // null account or empty text
inline constexpr uint32_t CRVN_ERR_CLF_NO_MEMORY = 0x2000404;

// Old-mail trimmer
inline constexpr uint32_t CRVN_ERR_TRM_NULL_ARGUMENT = 0x2004401;
