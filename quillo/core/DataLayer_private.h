// The data layer's state, shared by its source files. UI thread, except as
// DataLayer.h says.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "quillo/core/DataLayer.h"

#include "quillo/core/NXFolderNotify.h"

struct DataLayerState {
  std::atomic<plat::HWND> mainWindow{nullptr};
  plat::HWND progressDialog = nullptr;
  std::u16string accountName;
  NXAccountSettings settings;
  std::unique_ptr<NXAccountInfoInterface> account;
  std::unique_ptr<NXStorageInterface> storage;
  std::unique_ptr<NXMessageInterface> currentMessage;
  // Its id and the thread that opened it: only that thread reuses it.
  uint32_t currentMessageId = 0;
  std::atomic<std::thread::id> currentMessageThread{};
  uint32_t inboxId = 1;
  uint32_t sentId = 3;
  uint32_t draftsId = 4;
  uint32_t outboxId = 2;
  uint32_t partialTrayId = 0xFFFF;  // until an account is selected
  std::atomic<bool> carrierAutoRetrieval{false};
  std::atomic<uint32_t> messageStates{0};  // MessageStatesGeneration
  // The folder listener and the folders it is registered with.
  std::unique_ptr<NXFolderNotify> listener;
  std::vector<std::unique_ptr<NXFolderInterface>> watchedFolders;
  // The sent folder kept open beside them, so that counting the account's
  // unread mail after each mark finds every top folder in memory.
  std::unique_ptr<NXFolderInterface> heldSent;
  // Replaced whole by a load or write, never changed in place: a holder of
  // the former ones (a rule list open) keeps them as they were.
  std::shared_ptr<const std::vector<NXClassifyRule>> rules;
};

DataLayerState& State();

// The handle the open view holds when it is that message and this is the
// thread that opened it, else null.
NXMessageInterface* HeldCurrentMessage(uint32_t messageId);

// DecodeStoredMessage calling `read` with the id between the read of the
// message and its decode.
bool DecodeStoredMessage(uint32_t messageId, Email* email, std::string* raw, void (*read)(uint32_t));

// WriteMessagePartsToTempFiles with the current suffix, the part folders and
// files made on a worker thread (FinishMessageParts waits for them). Begun
// once the message is read: the worker empties the temporary-files folder
// while the message is decoded. A load that then fails drops it.
void BeginMessagePartsLater(uint32_t messageId);
// The email's text and HTML bodies are moved to the record, not copied.
bool WriteMessagePartsLater(NXComposeData* record, Email* email, std::string raw, uint32_t messageId);
void DropMessagePartsLater();
// Removes the part folders a closed view left empty for its next message
// (the program's end).
void DropKeptTempFolders();

// Message states read before may have changed (MessageStatesGeneration).
// Any thread.
void NoteMessageStatesChanged();

// Shows a library failure with the main window as owner.
void ReportError(uint32_t code);
// A failure of the operation (a text id of 20083 to 20088) on a folder of the
// current account: a full folder's message names it.
void ReportFolderError(uint32_t code, uint32_t operation, uint32_t folderId);
// The library-wide last error.
uint32_t LastLibraryError();

// DeleteAccount without its box (undoing an account just made, whose own
// failure has been told).
bool RemoveAccountQuietly(std::u16string_view name);
// Takes back the timed-receive request once no account is ticked for it.
void DropReceiveTimerWhenNoneTicked();
