// Error codes of mail transfer: the POP3 block from 0x2002001, the SMTP and
// sender block from 0x2002101, and the controller's connection results.
// (A dropped data connection is CRVN_ERR_CONNECTION_LOST, 0x2000601.)
#pragma once
#include <cstdint>

#include "corvane/store/CorvaneErrorCodes.h"

// POP3 client
inline constexpr uint32_t CRVN_ERR_POP_THREAD = 0x2002001;          // worker thread not created
inline constexpr uint32_t CRVN_ERR_POP_LOGIN = 0x2002002;           // USER/PASS or APOP refused
inline constexpr uint32_t CRVN_ERR_POP_SOCKET = 0x2002003;          // socket or SSL not set up
inline constexpr uint32_t CRVN_ERR_POP_CONNECT = 0x2002004;         // unknown host, refused, time-out
inline constexpr uint32_t CRVN_ERR_POP_RECEIVE = 0x2002005;         // send/receive failed, closed
inline constexpr uint32_t CRVN_ERR_POP_UNEXPECTED = 0x2002006;      // unexpected reply, bad UIDL line
inline constexpr uint32_t CRVN_ERR_POP_NO_TIMESTAMP = 0x2002007;    // APOP without a time stamp
inline constexpr uint32_t CRVN_ERR_POP_CANCELLED = 0x2002008;
inline constexpr uint32_t CRVN_ERR_POP_ABORTED = 0x2002009;
inline constexpr uint32_t CRVN_ERR_POP_NO_TLS = 0x200200A;          // SSL asked for, the server offers no STLS
inline constexpr uint32_t CRVN_ERR_POP_LOW_MEMORY = 0x200200C;
inline constexpr uint32_t CRVN_ERR_POP_TIMEOUT = 0x200200D;         // no reply within 600 slices
inline constexpr uint32_t CRVN_ERR_POP_LIST_MEASURE = 0x200200E;
inline constexpr uint32_t CRVN_ERR_POP_LIST_FETCH = 0x200200F;
inline constexpr uint32_t CRVN_ERR_POP_STAT = 0x2002010;
inline constexpr uint32_t CRVN_ERR_POP_RETR = 0x2002011;
inline constexpr uint32_t CRVN_ERR_POP_DELE_FETCHED = 0x2002012;
inline constexpr uint32_t CRVN_ERR_POP_DELE_HELD = 0x2002013;
inline constexpr uint32_t CRVN_ERR_POP_UIDL_ONE = 0x2002015;
inline constexpr uint32_t CRVN_ERR_POP_QUIT = 0x2002016;
inline constexpr uint32_t CRVN_ERR_POP_UIDL_UNTERMINATED = 0x2002017;
// A message too large to take was left on the server (told once a session;
// the session goes on).
inline constexpr uint32_t CRVN_ERR_POP_TOO_LARGE = 0x2002030;
// Refusals the server names with a response code (RFC 2449, RFC 3206).
inline constexpr uint32_t CRVN_ERR_POP_IN_USE = 0x2002031;          // [IN-USE]: another session holds the box
inline constexpr uint32_t CRVN_ERR_POP_LOGIN_DELAY = 0x2002032;     // [LOGIN-DELAY]: logged in too recently
inline constexpr uint32_t CRVN_ERR_POP_SERVER_TEMP = 0x2002033;     // [SYS/TEMP]
inline constexpr uint32_t CRVN_ERR_POP_SERVER_PERM = 0x2002034;     // [SYS/PERM]
// The server refused to give a message (RETR or TOP); it was left there and
// the session went on (PopClient::serverRefusal has the server's words).
inline constexpr uint32_t CRVN_ERR_POP_MESSAGE_REFUSED = 0x2002035;

// SMTP client and sender
inline constexpr uint32_t CRVN_ERR_SMTP_THREAD = 0x2002101;         // also an empty or malformed reply
inline constexpr uint32_t CRVN_ERR_SMTP_LOGIN = 0x2002102;
inline constexpr uint32_t CRVN_ERR_SMTP_SOCKET = 0x2002103;
inline constexpr uint32_t CRVN_ERR_SMTP_CONNECT = 0x2002104;
inline constexpr uint32_t CRVN_ERR_SMTP_POP_UNREACHABLE = 0x2002105;
inline constexpr uint32_t CRVN_ERR_SMTP_SEND = 0x2002106;           // send or receive failed
inline constexpr uint32_t CRVN_ERR_SMTP_UNEXPECTED = 0x2002107;
inline constexpr uint32_t CRVN_ERR_SMTP_CLASSIFY = 0x2002108;       // internal
inline constexpr uint32_t CRVN_ERR_SMTP_NOTHING = 0x2002109;
inline constexpr uint32_t CRVN_ERR_SMTP_ABORTED = 0x200210A;
inline constexpr uint32_t CRVN_ERR_SMTP_NO_AUTH = 0x200210B;
inline constexpr uint32_t CRVN_ERR_SMTP_AUTH_UNSUPPORTED = 0x200210C;
inline constexpr uint32_t CRVN_ERR_SMTP_TIMEOUT = 0x200210D;
inline constexpr uint32_t CRVN_ERR_SMTP_REFUSED = 0x200210E;        // MAIL FROM or RCPT TO refused
inline constexpr uint32_t CRVN_ERR_SMTP_NO_TLS = 0x2002114;         // SSL asked for, the server offers no STARTTLS
// Cancelled after the mail's data went out, before the server's reply to it:
// the server may or may not have taken the mail.
inline constexpr uint32_t CRVN_ERR_SMTP_UNCONFIRMED = 0x200211B;
// The mail is larger than the SIZE the server offers; nothing was uploaded.
inline constexpr uint32_t CRVN_ERR_SMTP_TOO_BIG = 0x200211C;
// A recipient refused for now (4xx): the mail may go out later.
inline constexpr uint32_t CRVN_ERR_SMTP_RCPT_TEMPORARY = 0x200211D;
// The server refused the mail for good (5xx) after its data.
inline constexpr uint32_t CRVN_ERR_SMTP_MAIL_REFUSED = 0x200211E;
// Refused by the server's policy (enhanced code x.7.x): sending needs a login,
// or the sender address is not the login's.
inline constexpr uint32_t CRVN_ERR_SMTP_POLICY = 0x200211F;
// The server is busy or closing (421): the session is over, try later.
inline constexpr uint32_t CRVN_ERR_SMTP_BUSY = 0x2002120;
// A recipient's mailbox is full (enhanced code x.2.2).
inline constexpr uint32_t CRVN_ERR_SMTP_MAILBOX_FULL = 0x2002121;

// Connection controller results (the long written by NXRASController).
inline constexpr long CRVN_RAS_OK = 0;
inline constexpr long CRVN_RAS_STATUS_UNKNOWN = -1;
inline constexpr long CRVN_RAS_CONNECTION_FAILED = -2;
inline constexpr long CRVN_RAS_CONNECTION_DISABLED = -3;
inline constexpr long CRVN_RAS_NO_PATH = -4;
inline constexpr long CRVN_RAS_OTHER_STATUS = -5;
inline constexpr long CRVN_RAS_STATUS_UNREADABLE = -7;

// Sender (reported through Sender::Notify, kind 2)
inline constexpr uint32_t CRVN_ERR_SEND_SETTINGS = 0x200210F;       // settings or outbox count unreadable
inline constexpr uint32_t CRVN_ERR_SEND_NO_ROOM = 0x2002111;        // no room under the account's limit
inline constexpr uint32_t CRVN_ERR_SEND_NO_CONNECTION = 0x2002112;
inline constexpr uint32_t CRVN_ERR_SEND_READ_MAIL = 0x2002113;      // an outbox mail unreadable
inline constexpr uint32_t CRVN_ERR_SEND_RELEASE = 0x2002115;        // connection not released
inline constexpr uint32_t CRVN_ERR_SEND_NO_RECIPIENT = 0x2002116;
inline constexpr uint32_t CRVN_ERR_SEND_STORE_OPEN = 0x2002117;     // store or outbox not opened
inline constexpr uint32_t CRVN_ERR_SEND_CANCELLED = 0x2002118;
inline constexpr uint32_t CRVN_ERR_SEND_SENT_TRAY_FULL = 0x2002119;
inline constexpr uint32_t CRVN_ERR_SEND_STORAGE = 0x2000401;        // reading, filing or removing failed

// POP3 retriever (also reported through its listener)
inline constexpr uint32_t CRVN_ERR_POP_DISK_FULL = 0x200200B;       // the store is full
inline constexpr uint32_t CRVN_ERR_RETR_NO_ACCOUNT = 0x2002019;
inline constexpr uint32_t CRVN_ERR_RETR_NO_CONNECTION = 0x200201A;
inline constexpr uint32_t CRVN_ERR_RETR_RELEASE = 0x200201B;        // the connection could not be released
inline constexpr uint32_t CRVN_ERR_RETR_NO_NEW_MAIL = 0x200201C;
inline constexpr uint32_t CRVN_ERR_RETR_LIMIT = 0x200201D;          // no room under the account's limit
inline constexpr uint32_t CRVN_ERR_RETR_EMPTY_TEXT = 0x200201E;
inline constexpr uint32_t CRVN_ERR_RETR_EMPTY_UID = 0x200201F;
inline constexpr uint32_t CRVN_ERR_RETR_SELECTED_PARTIAL = 0x20000D0;  // a selected message came partial
inline constexpr uint32_t CRVN_ERR_RETR_NOT_SELECTED = 0x20000D1;   // UID not among the selected
inline constexpr uint32_t CRVN_ERR_RETR_SELECTED_TWICE = 0x20000D5;
inline constexpr uint32_t CRVN_ERR_RETR_LISTENER = 0x20000D8;       // a second listener refused
inline constexpr uint32_t CRVN_ERR_RETR_NO_CLASSIFIER = 0x2000401;
inline constexpr uint32_t CRVN_ERR_RETR_HTTP = 0x2002311;
inline constexpr uint32_t CRVN_ERR_RETR_NO_K_ACCOUNT = 0x2000007;   // no carrier account configured
