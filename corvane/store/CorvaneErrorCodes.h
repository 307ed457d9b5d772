// Error codes of the library: 0x2000000 + block * 256 + number; 0x2000000 is
// success. Block 0x47 holds the internal results of the store routines, which
// their callers translate into codes of their own area before storing them.
// Areas add their codes here, named CRVN_ERR_<AREA>_<WHAT>.
#pragma once
#include <cstdint>

// General
inline constexpr uint32_t CRVN_SUCCESS = 0x2000000;
// Number 2 of block 0, which most areas share. Account, rules, signature and common settings codes
// in AccountErrorCodes.h take numbers from the same block, so a new code must be unused in both
// headers.
inline constexpr uint32_t CRVN_ERR_GENERAL = 0x2000002;
// Block 2, number 7: 0x2000000 + 2 * 256 + 7. The rules and signatures have disk-full codes of
// their own just below, 0x2000205 and 0x2000206.
inline constexpr uint32_t CRVN_ERR_STG_DISK_FULL = 0x2000207;        // storage full, every area
// Block 4, number 7; 0x2000405 and 0x2000406 are the rules and signature counterparts.
inline constexpr uint32_t CRVN_ERR_STG_NOT_ENOUGH_MEMORY = 0x2000407;  // out of memory, every area
inline constexpr uint32_t CRVN_ERR_CONNECTION_LOST = 0x2000601;

// Store files: deleting a store
inline constexpr uint32_t CRVN_ERR_STG_DELETE_LIST_DIR = 0x2000041;
inline constexpr uint32_t CRVN_ERR_STG_DELETE_FILE = 0x2000042;
inline constexpr uint32_t CRVN_ERR_STG_DELETE_SUBDIR = 0x2000043;

// Message list
inline constexpr uint32_t CRVN_ERR_STG_FILE_FMTILLGL_MSGLIST = 0x2000045;
// Open, write and read codes of one file are 7 apart: 0x4E, 0x55, 0x5C here, and 0x50, 0x57, 0x5E
// for the header cache. The stored message and the id file keep the same step.
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_OPEN_MSGLIST = 0x200004E;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_WRITE_MSGLIST = 0x2000055;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_READ_MSGLIST = 0x200005C;

// Header cache
inline constexpr uint32_t CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE = 0x2000046;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE = 0x2000050;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_WRITE_HDRCACHE = 0x2000057;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_READ_HDRCACHE = 0x200005E;

// Stored message
inline constexpr uint32_t CRVN_ERR_STG_FILE_FMTILLGL_EML = 0x2000047;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_OPEN_EML = 0x2000052;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_WRITE_EML = 0x2000059;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_READ_EML = 0x2000060;
// Apart from the illegal-format code 0x2000047 above; it follows directly on
// CRVN_ERR_STG_REPLACE_NO_FILE_EML.
inline constexpr uint32_t CRVN_ERR_STG_FILE_UNKNOWN_FORMAT_EML = 0x200008C;

// Legacy entry list
inline constexpr uint32_t CRVN_ERR_STG_FILE_FMTILLGL_ENTRYLIST = 0x2000048;
// Fits the step of 7 after the entry table's open and flush codes, 0x53 and 0x5A, though it is
// named for the entry list.
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_READ_ENTRYLIST = 0x2000061;

// Message root (DATA) and its id file
inline constexpr uint32_t CRVN_ERR_STG_DATA_EXISTS = 0x200004B;
inline constexpr uint32_t CRVN_ERR_STG_DATA_CREATE_DIR = 0x200004C;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_OPEN_DATAID = 0x2000051;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_WRITE_DATAID = 0x2000058;
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_READ_DATAID = 0x200005F;

// Entry table
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE = 0x2000053;
// Flush takes the place that write has for the other files, 7 above open.
inline constexpr uint32_t CRVN_ERR_STG_FILEIO_FILE_FLUSH_ENTRYTABLE = 0x200005A;

// Replacement failures by file (mapped from the CRVN_INT_REPLACE_* results)
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_MOVE_DATAID = 0x200006A;
// The six id file codes run in the order of the CRVN_INT_REPLACE_* results, 0x469E below them. A
// failed move of the temporary file, 0x200470C, becomes 0x200470C - 0x469E = 0x200006E.
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_DELETE_DATAID = 0x200006B;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_RESTORE_DATAID = 0x200006C;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_DELETE_DATAID = 0x200006D;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_MOVE_DATAID = 0x200006E;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_NO_FILE_DATAID = 0x200006F;
// Same order, 7 above the id file's codes, so the distance to the internal results is 0x4697 here.
// Each file has its own distance.
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_MOVE_MSGLIST = 0x2000071;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_DELETE_MSGLIST = 0x2000072;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_RESTORE_MSGLIST = 0x2000073;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_DELETE_MSGLIST = 0x2000074;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_MOVE_MSGLIST = 0x2000075;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_NO_FILE_MSGLIST = 0x2000076;
// The message file has two sets. This one holds the commit codes, again 7 above the message
// list's, and has no names for 0x7A and 0x7B, the places of BAK_RESTORE and TMP_DELETE.
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_MOVE_EML = 0x2000078;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_DELETE_EML = 0x2000079;         // commit
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_MOVE_EML = 0x200007C;           // commit
// The pre-open set, 0x87 to 0x8B, has its own codes for the steps it shares with commit: deleting
// the backup is 0x2000079 at commit and 0x2000087 before opening. The caller must therefore know
// which phase it is in to choose the code.
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_DELETE_PREOPEN_EML = 0x2000087;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_RESTORE_EML = 0x2000088;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_DELETE_EML = 0x2000089;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_MOVE_PREOPEN_EML = 0x200008A;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_NO_FILE_EML = 0x200008B;            // message file missing
// Five codes in the usual order. There is none for a missing file, so CRVN_INT_REPLACE_NO_FILE has
// no header cache counterpart to map to.
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_MOVE_HDRCACHE = 0x200007F;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_DELETE_HDRCACHE = 0x2000080;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_RESTORE_HDRCACHE = 0x2000081;  // pre-open
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_DELETE_HDRCACHE = 0x2000082;   // pre-open
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_MOVE_HDRCACHE = 0x2000083;
// Starts at BAK_DELETE: the entry list has no code for moving to the backup, nor for a missing
// file.
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_DELETE_ENTRYLIST = 0x200008F;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_BAK_RESTORE_ENTRYLIST = 0x2000090;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_DELETE_ENTRYLIST = 0x2000091;
inline constexpr uint32_t CRVN_ERR_STG_REPLACE_TMP_MOVE_ENTRYLIST = 0x2000092;

// Block 8, number 7.
inline constexpr uint32_t CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES = 0x2000807;

// Profile store
inline constexpr uint32_t CRVN_ERR_PRF_KEY_HAS_EQUALS = 0x2000099;
// The profile codes run without a hole from 0x99 to 0xA6, and CRVN_ERR_PRF_LINE_BREAK in
// AccountErrorCodes.h takes 0xA7. The next value already belongs to the accounts.
inline constexpr uint32_t CRVN_ERR_PRF_TMP_DELETE = 0x200009A;
inline constexpr uint32_t CRVN_ERR_PRF_TMP_MOVE = 0x200009B;
inline constexpr uint32_t CRVN_ERR_PRF_NO_FILE = 0x200009C;
inline constexpr uint32_t CRVN_ERR_PRF_WRITE = 0x200009D;
inline constexpr uint32_t CRVN_ERR_PRF_REPLACE = 0x200009E;
inline constexpr uint32_t CRVN_ERR_PRF_OPEN_READ = 0x200009F;
inline constexpr uint32_t CRVN_ERR_PRF_OPEN_REWRITE = 0x20000A0;
inline constexpr uint32_t CRVN_ERR_PRF_MISSING_SINGLE = 0x20000A1;
// Batch access has its own codes beside the single ones, here for a missing entry and below for
// opening, replacing and lack of space.
inline constexpr uint32_t CRVN_ERR_PRF_MISSING_BATCH = 0x20000A2;
inline constexpr uint32_t CRVN_ERR_PRF_OPEN_BATCH = 0x20000A3;
inline constexpr uint32_t CRVN_ERR_PRF_BATCH_FIRST_LINE = 0x20000A4;
inline constexpr uint32_t CRVN_ERR_PRF_BATCH_KEY_LINE = 0x20000A5;
inline constexpr uint32_t CRVN_ERR_PRF_BATCH_REPLACE = 0x20000A6;
inline constexpr uint32_t CRVN_ERR_PRF_NO_SPACE = 0x200020A;
// Not the value after the single one: 0x200020B between them is CRVN_ERR_ACC_NO_SPACE.
inline constexpr uint32_t CRVN_ERR_PRF_NO_SPACE_BATCH = 0x200020C;
inline constexpr uint32_t CRVN_ERR_PRF_BATCH_ALLOC_1 = 0x2000408;
inline constexpr uint32_t CRVN_ERR_PRF_BATCH_ALLOC_2 = 0x2000409;

// Registry and platform
inline constexpr uint32_t CRVN_ERR_REG_VALUE = 0x20000CD;
// This and the code above sit in the middle of the account range, between CRVN_ERR_ACC_CREATE_UIDL
// (0xCC) and CRVN_ERR_ACC_UID_LENGTH (0xD6).
inline constexpr uint32_t CRVN_ERR_REG_KEY_OPEN = 0x20000CE;
// Block 0x22, number 1.
inline constexpr uint32_t CRVN_ERR_RECV_TIMER = 0x2002201;

// Store internal results (block 0x47)
inline constexpr uint32_t CRVN_INT_LIST_MSG_DIR = 0x2004701;        // stored
// Codes without the "stored" mark are for the calling routine, which turns them into a code of its
// area; those marked "stored" go into the error word as they are.
inline constexpr uint32_t CRVN_INT_ID_ROOT_EXISTS = 0x2004702;
inline constexpr uint32_t CRVN_INT_ID_ROOT_CREATE = 0x2004703;
inline constexpr uint32_t CRVN_INT_ID_FILE_OPEN = 0x2004704;
inline constexpr uint32_t CRVN_INT_ID_FILE_WRITE = 0x2004705;
inline constexpr uint32_t CRVN_INT_ID_FILE_READ = 0x2004706;
// The six replacement results name the step and not the file. The caller knows the file and picks
// the matching code above, so their order must stay in line with those runs.
inline constexpr uint32_t CRVN_INT_REPLACE_BAK_MOVE = 0x2004708;
inline constexpr uint32_t CRVN_INT_REPLACE_BAK_DELETE = 0x2004709;
inline constexpr uint32_t CRVN_INT_REPLACE_BAK_RESTORE = 0x200470A;
inline constexpr uint32_t CRVN_INT_REPLACE_TMP_DELETE = 0x200470B;
inline constexpr uint32_t CRVN_INT_REPLACE_TMP_MOVE = 0x200470C;
inline constexpr uint32_t CRVN_INT_REPLACE_NO_FILE = 0x200470D;
inline constexpr uint32_t CRVN_INT_MISSING_ARGUMENT = 0x200470E;    // stored
inline constexpr uint32_t CRVN_INT_NO_SUCH_FOLDER = 0x200470F;      // stored
inline constexpr uint32_t CRVN_INT_ID_BEYOND_MAX = 0x2004710;       // stored
// Also kept apart from CRVN_INT_HDRCACHE_FULL below, which has no recovery mark.
inline constexpr uint32_t CRVN_INT_HDRCACHE_TOO_MANY = 0x2004714;   // stored, calls for recovery
inline constexpr uint32_t CRVN_INT_NO_SUCH_MESSAGE = 0x2004716;
inline constexpr uint32_t CRVN_INT_NOT_IN_HDRCACHE = 0x2004717;
inline constexpr uint32_t CRVN_INT_MESSAGE_OPEN = 0x2004719;
inline constexpr uint32_t CRVN_INT_SLOT_IN_USE = 0x200471B;
inline constexpr uint32_t CRVN_INT_HDRCACHE_FULL = 0x200471C;
// Calls for recovery like CRVN_INT_HDRCACHE_TOO_MANY, but is not marked as stored.
inline constexpr uint32_t CRVN_INT_HDRCACHE_COUNT_MISMATCH = 0x200471D;  // calls for recovery
inline constexpr uint32_t CRVN_INT_STORE_NOT_OPEN = 0x200471E;
inline constexpr uint32_t CRVN_INT_STORE_HAS_FOLDERS = 0x200471F;
inline constexpr uint32_t CRVN_INT_STORE_HAS_MESSAGES = 0x2004720;
inline constexpr uint32_t CRVN_INT_OLD_HEADER_FORMAT = 0x2004721;
// The highest number used in block 0x47. Numbers left out further up, such as 0x4711 to 0x4713,
// have no meaning in this header.
inline constexpr uint32_t CRVN_INT_NO_ATTACHMENTS = 0x2004722;
