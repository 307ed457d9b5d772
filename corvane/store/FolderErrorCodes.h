// Codes of the folder tree, folders, folder and storage handles (block 0x02
// for file faults, 0x08 for limits, 0x47 for store-internal results). They
// complement CorvaneErrorCodes.h and go into the library's error word.
#pragma once
#include <cstdint>

// Folder index file (.fld)
inline constexpr uint32_t CRVN_ERR_STG_FILE_FMTILLGL_FLDLIST = 0x2000044;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_OPEN_FLDLIST = 0x200004F;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_WRITE_FLDLIST = 0x2000056;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_READ_FLDLIST = 0x200005D;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_MOVE_FLDLIST = 0x2000078;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_DELETE_FLDLIST = 0x2000079;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_RESTORE_FLDLIST = 0x200007A;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_DELETE_FLDLIST = 0x200007B;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_MOVE_FLDLIST = 0x200007C;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_NO_FILE_FLDLIST = 0x200007D;

// Folder tree (TREE, its Status.txt and the files of each folder)
inline constexpr uint32_t CRVN_ERR_STG_TREE_EXISTS = 0x2000049;
inline constexpr uint32_t CRVN_ERR_STG_TREE_CREATE_DIR = 0x200004A;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_OPEN_TREEID = 0x200004D;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_WRITE_TREEID = 0x2000054;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_READ_TREEID = 0x200005B;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_DELETE_TREEID = 0x2000066;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_MOVE_TREEID = 0x2000067;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_NO_FILE_TREEID = 0x2000068;

// Limits
inline constexpr uint32_t CRVN_ERR_STG_TOO_MANY_USER_FOLDERS = 0x2000808;

// Store internal results
inline constexpr uint32_t CRVN_INT_LISTENER_HELD = 0x2004711;
inline constexpr uint32_t CRVN_INT_LISTENER_REFUSED = 0x2004712;
inline constexpr uint32_t CRVN_INT_LISTENER_NOT_HELD = 0x2004713;
inline constexpr uint32_t CRVN_INT_NOT_A_CHILD = 0x2004715;
inline constexpr uint32_t CRVN_INT_FOLDER_OPEN = 0x2004718;
inline constexpr uint32_t CRVN_INT_NO_FREE_FOLDER_ID = 0x200471A;
// A folder name the index line cannot hold (too long in code page 932, a
// character that code page lacks, or a line break).
inline constexpr uint32_t CRVN_INT_FOLDER_NAME_NOT_STORABLE = 0x2004723;
// A folder cannot move into itself or below itself.
inline constexpr uint32_t CRVN_INT_FOLDER_MOVE_INTO_ITSELF = 0x2004724;
