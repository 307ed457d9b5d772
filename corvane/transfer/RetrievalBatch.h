// The store side of one retrieval run of an account (POP3 or feed):
//  - the account's retrieval lock, a named mutex held for the whole run, so
//    a second process retrieving the same account waits instead of storing
//    the same mail twice;
//  - one store batch for the run's new messages;
//  - the UIDs recorded (LastUID.ini, UID.list) only after their commit, with
//    a journal that closes the gap between the two: before a batch can reach
//    the disk its message ids, folders and UIDs are appended to
//    "UIDBatch.txt" in the account folder ("%04X\t%X\t%s\r\n" per message),
//    so the batch's sync makes them durable with it. The UID files are
//    written when the caller asks (RecordCommitted: before QUIT, at the end)
//    rather than after every batch, as each write costs two syncs; after
//    that the journal is deleted. The commit that Commit runs is the last
//    before they are recorded: it writes them beside their places for its
//    own sync to carry, and recording then only moves them into place and
//    syncs the folder once. A run that finds a journal (the last one
//    was cut) records the UIDs of the messages that the store holds complete
//    (slot and header UID as noted) and drops the ones it does not, so
//    nothing is stored twice and nothing recorded is missing.
// Thread-safety: used by the thread that made it (a retrieval run's storing
// thread, RetrievalStorer.h), which its store batch belongs to. A commit
// that the batch started on its own thread notes the journal and the
// committed UIDs there, one commit at a time; they are read here only after
// Commit has waited for it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/NXStoreBatch.h"

namespace plat {
class NamedMutex;
}
class NXAccountInfoInterface;
class NXStorageInterface;

class RetrievalBatch : private NXStoreBatch::Listener {
 public:
  // Takes the account's lock (waiting for another run to end), finishes what
  // a cut run left and starts the batch. The account must outlive this.
  // `settled` (may be empty) is called once the UID files are final for the
  // run: the lock is held and a cut run's UIDs are recorded. Without a
  // journal that is before the store is opened, so a session can read them
  // and log in meanwhile.
  explicit RetrievalBatch(NXAccountInfoInterface* account, const std::function<void()>& settled = {});
  // Commits what is pending, records the UIDs, then releases the lock.
  ~RetrievalBatch() override;
  RetrievalBatch(const RetrievalBatch&) = delete;
  RetrievalBatch& operator=(const RetrievalBatch&) = delete;

  // After each stored message: commits at 64 messages or 250 ms.
  bool CommitIfDue();
  // Commits what is pending; false with the error word set, the batch's
  // messages dropped (they are fetched again) and their UIDs not recorded.
  bool Commit();
  // Whether every commit so far succeeded (a session's final UID list may be
  // saved only then).
  bool AllCommitted() const { return all_committed_; }
  // Writes the UIDs of every batch committed so far into the UID files and
  // deletes the journal; false when a file could not be written (the
  // journal stays, so the next run records them).
  bool RecordCommitted();

  // One journal line; lines cut short or malformed are skipped.
  struct JournalLine {
    uint32_t messageId;
    uint32_t folderId;
    std::string uid;
  };
  static std::vector<JournalLine> ParseJournal(const std::string& text);

 private:
  bool OnPrepare(const std::vector<NXStoreBatch::Entry>& entries, NXCommitSync& sync) override;
  void OnCommitted(const std::vector<NXStoreBatch::Entry>& entries) override;
  // Records the UIDs of a cut run's journal (its text) that the store holds.
  void FinishCutRun(const std::string& journal);
  // The account's UID list with `uids` added (each once).
  std::vector<std::u16string> ListWith(const std::vector<std::string>& uids);
  bool Record(const std::vector<std::string>& uids);
  // Writes the UID files of what is committed and `entries` for the
  // commit's sync to carry; a failure leaves them to Record.
  void PrepareRecord(const std::vector<NXStoreBatch::Entry>& entries, NXCommitSync& sync);
  void DropPrepared();

  NXAccountInfoInterface* account_;
  std::unique_ptr<plat::NamedMutex> lock_;
  bool locked_ = false;
  std::u16string journal_;
  std::unique_ptr<NXStorageInterface> storage_;
  std::unique_ptr<NXStoreBatch> batch_;
  bool all_committed_ = true;
  std::vector<std::string> committed_;  // UIDs committed, not yet recorded
  bool recordNext_ = false;             // Commit runs the commit recorded after
  bool reserved_ = false;               // the journal's room was asked for
  static constexpr uint64_t kJournalRoom = 64 * 1024;  // lines of about 2500 messages
  size_t prepared_ = 0;                 // the UIDs in the UID files written beside
};
