// The data layer's transfers: export, import, sending the outbox, receiving
// an account or chosen partly received messages, deleting mail on the POP
// server, the carrier account's retrieval and the unattended periodic
// retrieval; the passwords they need and the running-object handles the
// cancel functions and the busy state read.
//
// Each transfer makes its library object, runs it to its end on the calling
// thread and deletes it. Out error code and detail are what the progress
// listener recorded (detail -1 for none); the caller shows them. Only
// ClearServerMail and KmailAutoReceive show their own failures.
//
// Threads: the transfers run on worker or background threads, one transfer
// kind at a time; the cancel functions and the busy state run on any thread
// and see a library object only while its transfer runs (one lock guards
// publishing, withdrawing and cancelling).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/store/NXMessageImporter.h"
#include "platform/windows/WinTypes.h"

class NXAccountInfoInterface;
class NXConnectionHolder;

bool ExportMessages(const std::vector<uint32_t>& ids, const std::u16string& directory, plat::HWND owner,
                    uint32_t* errorCode);
// `skipped` (optional) gets the files passed over as no mail.
bool ImportMessages(uint32_t folderId, const std::vector<std::u16string>& paths, plat::HWND owner,
                    uint32_t* errorCode, std::vector<NXMessageImporter::Skipped>* skipped = nullptr);
// `refused` (optional) gets the text naming the mails the server refused, or
// stays empty; `serverText` (optional) the server's words in the reply behind
// the error code.
bool SendOutbox(plat::HWND owner, uint32_t* errorCode, long* detail, NXConnectionHolder* holder,
                std::u16string* refused = nullptr, std::u16string* serverText = nullptr);
// Why the server last refused the mail `messageId` of the outbox (kept with
// the mail by the send), or empty.
std::u16string OutboxMailRefusal(uint32_t messageId);
// `serverText` (optional) gets the server's words on a mail it would not
// give, or stays empty.
bool ReceiveAccountMail(std::u16string_view account, plat::HWND owner, uint32_t* errorCode, long* detail,
                        NXConnectionHolder* holder, std::u16string* serverText = nullptr);
bool ReceiveSelectedMessages(const std::vector<uint32_t>& ids, plat::HWND owner, uint32_t* errorCode, long* detail,
                             NXConnectionHolder* holder);
// UI thread: asks first, shows the outcome.
void ClearServerMail();
bool KmailAutoReceive();
// Non-SSL accounts first, SSL accounts after; the last retrieval's result.
// No further account is begun once `stopped` (may be empty) says so.
bool TimedReceive(const std::function<bool()>& stopped = {});

bool CancelExport();
bool CancelImport();
// Refused once the SMTP session is being closed.
bool CancelSend();
bool CancelReceive();
// Stops the carrier account's waiting retrieval, when one runs.
bool StopAutoRetrieverWaiting();

// 0 none, 1 carrier retrieval, 2 retrieval while the unattended thread
// runs, 3 other retrieval, 4 send. Import and export are not counted.
int GetRunningTransfer();
void SetReceiveTimer(bool enabled, uint32_t minutes);

// An empty password with *entered 0 means the stored one. False when the
// account cannot be read or the prompt was cancelled.
bool GetPopPassword(NXAccountInfoInterface* account, std::u16string_view name, std::u16string* password,
                    int* entered);
bool GetSmtpPassword(NXAccountInfoInterface* account, std::u16string_view name, std::u16string* password,
                     int* entered);
bool GetPopPasswordAnsi(NXAccountInfoInterface* account, std::u16string_view name, std::string* password);
// Empties the cache of typed POP passwords; while mayKeep, a typed one is kept.
void ResetPasswordCache(bool mayKeep);

// The password prompt runs on the thread of its owner (the progress dialog):
// a worker sends WM_NX_ASKPASSWORD with this record and the owner answers
// with AnswerPasswordRequest.
struct NXPasswordRequest {
  std::u16string prompt;  // the account name
  bool smtpNote = false;
  std::u16string password;
};
plat::LRESULT AnswerPasswordRequest(plat::HWND owner, plat::LPARAM request);
