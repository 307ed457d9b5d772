// Error codes of the account and settings area (accounts, account files,
// classification rules, signatures, common settings), in the library's
// numbering. The profile store and registry codes live in CorvaneErrorCodes.h.
#pragma once
#include <cstdint>

// Profile store: a name or value holding a line break cannot be stored in a
// line-per-entry file.
inline constexpr uint32_t CRVN_ERR_PRF_LINE_BREAK = 0x20000A7;

// Classification rules
inline constexpr uint32_t CRVN_ERR_CLS_CREATE = 0x2000009;
// The rules codes lie between numbers 0x09 and 0x25 of block 0 with holes, such as 0x0A, 0x0E to
// 0x17 and 0x1D, so a value can't be found by counting on from its neighbour.
inline constexpr uint32_t CRVN_ERR_CLS_DELETE_LIST = 0x200000B;
inline constexpr uint32_t CRVN_ERR_CLS_DELETE_FILE = 0x200000C;
inline constexpr uint32_t CRVN_ERR_CLS_DELETE_SUBDIR = 0x200000D;
inline constexpr uint32_t CRVN_ERR_CLS_NO_LINE_END = 0x2000018;
inline constexpr uint32_t CRVN_ERR_CLS_FORMAT = 0x2000019;
inline constexpr uint32_t CRVN_ERR_CLS_OPEN = 0x200001A;
inline constexpr uint32_t CRVN_ERR_CLS_WRITE = 0x200001B;
inline constexpr uint32_t CRVN_ERR_CLS_READ = 0x200001C;
// From here to CRVN_ERR_CLS_NO_FILE the codes keep the order of the CRVN_INT_REPLACE_* results in
// CorvaneErrorCodes.h, at a fixed distance of 0x46EA: 0x2004708 - 0x46EA = 0x200001E for the
// first, 0x200470D - 0x46EA = 0x2000023 for the last.
inline constexpr uint32_t CRVN_ERR_CLS_BAK_MOVE = 0x200001E;
inline constexpr uint32_t CRVN_ERR_CLS_BAK_DELETE = 0x200001F;
inline constexpr uint32_t CRVN_ERR_CLS_BAK_RESTORE = 0x2000020;
inline constexpr uint32_t CRVN_ERR_CLS_TMP_DELETE = 0x2000021;
inline constexpr uint32_t CRVN_ERR_CLS_TMP_MOVE = 0x2000022;
inline constexpr uint32_t CRVN_ERR_CLS_NO_FILE = 0x2000023;
inline constexpr uint32_t CRVN_ERR_CLS_NO_RULES = 0x2000024;
inline constexpr uint32_t CRVN_ERR_CLS_OLD_LINE = 0x2000025;
// Block 2, number 5. Block 2 is shared by the disk-full and no-space codes of several areas in
// both headers, so look in both before taking a number there.
inline constexpr uint32_t CRVN_ERR_CLS_DISK_FULL = 0x2000205;
inline constexpr uint32_t CRVN_ERR_CLS_NO_MEMORY = 0x2000405;
// These three are in block 0x45: 0x2000000 + 0x45 * 256 + 1 = 0x2004501.
inline constexpr uint32_t CRVN_ERR_CLS_NULL_ARGUMENT = 0x2004501;
inline constexpr uint32_t CRVN_ERR_CLS_TOO_MANY = 0x2004502;
inline constexpr uint32_t CRVN_ERR_CLS_NOT_HELD = 0x2004503;

// Signatures
inline constexpr uint32_t CRVN_ERR_SIG_CLEAR_LIST = 0x2000026;
inline constexpr uint32_t CRVN_ERR_SIG_CLEAR_FILE = 0x2000027;
inline constexpr uint32_t CRVN_ERR_SIG_CLEAR_SUBDIR = 0x2000028;
inline constexpr uint32_t CRVN_ERR_SIG_CREATE_1 = 0x2000029;
inline constexpr uint32_t CRVN_ERR_SIG_CREATE_2 = 0x200002A;
inline constexpr uint32_t CRVN_ERR_SIG_OPEN_1 = 0x200002D;  // file 2 is one more
// Pairs like the one above: the _1 codes from OPEN_1 to TOO_LARGE_1 are two apart, so the value
// after each is taken by file 2 although it has no name. A short read of file 2 is 0x2000030.
inline constexpr uint32_t CRVN_ERR_SIG_SHORT_READ_1 = 0x200002F;
inline constexpr uint32_t CRVN_ERR_SIG_WRITE_1 = 0x2000031;
// The replacement steps stand in another order here than in the CRVN_INT_REPLACE_* results
// (temporary file first, BAK_MOVE near the end), so no fixed distance links the two sets; each
// step needs its own mapping.
inline constexpr uint32_t CRVN_ERR_SIG_TMP_DELETE_1 = 0x2000033;
inline constexpr uint32_t CRVN_ERR_SIG_BAK_DELETE_1 = 0x2000035;
inline constexpr uint32_t CRVN_ERR_SIG_TMP_MOVE_1 = 0x2000037;
inline constexpr uint32_t CRVN_ERR_SIG_BAK_RESTORE_1 = 0x2000039;
inline constexpr uint32_t CRVN_ERR_SIG_BAK_MOVE_1 = 0x200003B;
inline constexpr uint32_t CRVN_ERR_SIG_NO_FILE_1 = 0x200003D;
// File 2 gives 0x2000040, the last value before the store codes begin at 0x2000041.
inline constexpr uint32_t CRVN_ERR_SIG_TOO_LARGE_1 = 0x200003F;
// One code for both files; adding one for file 2 would give 0x2000207, which is
// CRVN_ERR_STG_DISK_FULL.
inline constexpr uint32_t CRVN_ERR_SIG_DISK_FULL = 0x2000206;
inline constexpr uint32_t CRVN_ERR_SIG_NO_MEMORY = 0x2000406;

// Account files and accounts
inline constexpr uint32_t CRVN_ERR_ACC_EMPTY_PATH = 0x20000A8;
inline constexpr uint32_t CRVN_ERR_ACC_LIST_START = 0x20000A9;
inline constexpr uint32_t CRVN_ERR_ACC_NO_FOLDER = 0x20000AA;
inline constexpr uint32_t CRVN_ERR_ACC_GET_NO_MASK = 0x20000AB;
inline constexpr uint32_t CRVN_ERR_ACC_SET_NO_MASK = 0x20000AC;
inline constexpr uint32_t CRVN_ERR_ACC_SET_FAILED = 0x20000AD;
inline constexpr uint32_t CRVN_ERR_ACC_SIGNATURE_KEY = 0x20000AE;
inline constexpr uint32_t CRVN_ERR_ACC_STORAGE_KEY = 0x20000AF;
inline constexpr uint32_t CRVN_ERR_ACC_RULES_KEY = 0x20000B0;
inline constexpr uint32_t CRVN_ERR_ACC_BAD_GUID = 0x20000B1;
inline constexpr uint32_t CRVN_ERR_ACC_FOLDER_NAME = 0x20000B2;
// Not the same code as CRVN_ERR_ACC_CREATE_UIDL (0x20000CC) below, despite the near-identical
// name.
inline constexpr uint32_t CRVN_ERR_ACC_UIDL_CREATE = 0x20000B4;
inline constexpr uint32_t CRVN_ERR_ACC_LASTUID_EMPTY = 0x20000B5;
inline constexpr uint32_t CRVN_ERR_ACC_STORAGE_HANDLE = 0x20000B6;
inline constexpr uint32_t CRVN_ERR_ACC_SIGNATURE_HANDLE = 0x20000B7;
inline constexpr uint32_t CRVN_ERR_ACC_RULES_HANDLE = 0x20000B8;
inline constexpr uint32_t CRVN_ERR_ACC_INVALID_CHAR = 0x20000B9;
inline constexpr uint32_t CRVN_ERR_ACC_IN_USE = 0x20000BA;
inline constexpr uint32_t CRVN_ERR_ACC_DELETE = 0x20000BB;
inline constexpr uint32_t CRVN_ERR_ACC_FOLDER_MISSING = 0x20000BC;
inline constexpr uint32_t CRVN_ERR_ACC_NOT_A_FOLDER = 0x20000BD;
inline constexpr uint32_t CRVN_ERR_ACC_ACQUIRE = 0x20000BE;
inline constexpr uint32_t CRVN_ERR_ACC_CREATE_DIR = 0x20000BF;
// The order is storage, rules, signature here and in the REMOVE codes, but storage, signature,
// rules in the HANDLE codes and signature, storage, rules in the KEY codes. An offset that fits
// one resource is therefore wrong for another.
inline constexpr uint32_t CRVN_ERR_ACC_STORAGE_OPEN = 0x20000C0;
inline constexpr uint32_t CRVN_ERR_ACC_RULES_OPEN = 0x20000C1;
inline constexpr uint32_t CRVN_ERR_ACC_SIGNATURE_OPEN = 0x20000C2;
inline constexpr uint32_t CRVN_ERR_ACC_REMOVE_STORAGE = 0x20000C3;
inline constexpr uint32_t CRVN_ERR_ACC_REMOVE_RULES = 0x20000C4;
inline constexpr uint32_t CRVN_ERR_ACC_REMOVE_SIGNATURE = 0x20000C5;
inline constexpr uint32_t CRVN_ERR_ACC_REMOVE_INFO = 0x20000C6;
inline constexpr uint32_t CRVN_ERR_ACC_REMOVE_LASTUID = 0x20000C7;
inline constexpr uint32_t CRVN_ERR_ACC_REMOVE_DIR = 0x20000C9;
inline constexpr uint32_t CRVN_ERR_ACC_CREATE_LASTUID = 0x20000CA;
inline constexpr uint32_t CRVN_ERR_ACC_REMOVE_UIDL = 0x20000CB;
// The next two values, 0x20000CD and 0x20000CE, are the registry codes of CorvaneErrorCodes.h.
inline constexpr uint32_t CRVN_ERR_ACC_CREATE_UIDL = 0x20000CC;
inline constexpr uint32_t CRVN_ERR_ACC_UID_LENGTH = 0x20000D6;
inline constexpr uint32_t CRVN_ERR_ACC_UID_CONVERT = 0x20000D7;
inline constexpr uint32_t CRVN_ERR_ACC_UIDL_WRITE = 0x20000DA;
inline constexpr uint32_t CRVN_ERR_ACC_UIDL_LINE_END = 0x20000DB;
// Lies between the two no-space codes of the profile store, 0x200020A and 0x200020C.
inline constexpr uint32_t CRVN_ERR_ACC_NO_SPACE = 0x200020B;

// Common settings and system information
inline constexpr uint32_t CRVN_ERR_COM_GET_NO_MASK = 0x20000DC;
// GET_NO_MASK, SET_NO_MASK and SET_FAILED repeat the account codes of the same names, 0x31 higher:
// 0x20000AC becomes 0x20000DD.
inline constexpr uint32_t CRVN_ERR_COM_SET_NO_MASK = 0x20000DD;
inline constexpr uint32_t CRVN_ERR_COM_SET_FAILED = 0x20000DE;
inline constexpr uint32_t CRVN_ERR_COM_NO_PATH = 0x20000DF;
// The highest block 0 number in the two headers.
inline constexpr uint32_t CRVN_ERR_COM_CREATE = 0x20000E0;
