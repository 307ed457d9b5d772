// Test support of the program's tests: a fresh device root with a data root
// for accounts, the data layer and the error display reset, a test driver
// that answers every box (so boxes are seen whether or not windows exist),
// the resource library on demand, and stored mail in real account stores.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"

namespace quillo_test {

// The blank rows above and below the text of a bordered field as drawn
// (`shot` the field's window, border included): the rows between the
// border and the first and last rows with a dark pixel. {-1, -1} when no
// text is drawn.
inline std::pair<int, int> TextMarginsOf(const plat::Image& shot) {
  int first = -1, last = -1;
  for (int y = 1; y + 1 < shot.height; ++y)
    for (int x = 2; x + 2 < shot.width; ++x) {
      const uint32_t c = shot.At(x, y);
      if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) >= 3 * 100) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  if (first < 0) return {-1, -1};
  return {first - 1, shot.height - 2 - last};
}

// A box as a person saw it.
struct SeenBox {
  std::u16string caption;
  std::u16string text;
};

class QuilloTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes QuilloRes.dll the resource handle (as start-up does).
  void LoadResourceLibrary();
  // The boxes shown since the last call.
  std::vector<SeenBox> TakeBoxes();

  // A new mail account with its four trays; false when creation failed.
  static bool CreateAccount(const std::u16string& name);
  // A new account on the loopback test servers: POP3 127.0.0.1:110 as
  // "testuser" with its password "testpass" saved, sender
  // testuser@localhost; `change` adjusts the attributes (and their masks)
  // before they are written. False when creation or writing failed.
  static bool CreateLoopbackAccount(const std::u16string& name,
                                    const std::function<void(NXAccountInfoInterface::Attributes*)>& change = {});
  // Makes an existing account the carrier's, as the phone's set-up does: the
  // flag in its record and its name in the system settings file. Takes
  // effect when the account is next selected.
  static bool MakeCarrierAccount(const std::u16string& name);
  // Stores a message through the library into a folder of the current
  // account's storage; its id (kNoMessage on failure: ids start at 0).
  static constexpr uint32_t kNoMessage = 0xFFFFFFFF;
  static uint32_t StoreMail(uint32_t folderId, uint32_t originKind, bool unread, const std::string& from,
                            const std::string& to, const std::string& subject);
  static NXMessageInterface::Attributes MailAttributes(uint32_t originKind, bool unread, const std::string& from,
                                                       const std::string& to, const std::string& subject);
  static std::string MailText(const std::string& from, const std::string& to, const std::string& subject);
  // Composes a short text mail from testuser@localhost to `to` and writes it
  // into a folder of the current account's storage, as the editor's send
  // does into the outbox; false on failure.
  static bool PutComposedMail(uint32_t folderId, const std::u16string& to, const std::u16string& subject,
                              const std::u16string& body = u"本文です。\r\n");
  // Imports mail texts into a folder of the current account's storage
  // through the library's importer, as the import command does (files
  // \Mail\ma.eml, mb.eml, ... on the way); false on failure.
  static bool ImportMails(uint32_t folderId, const std::vector<std::string>& texts);

  // Runs the real program on this device root with these words (empty ones
  // left out), pumping this side meanwhile; its exit status, -1000 when it
  // could not start.
  // `ended`, when given, sees the program after it ended but before it is
  // reaped (its /proc entry still there).
  int RunProgram(std::vector<std::string> words, const std::function<void(pid_t)>& ended = nullptr);
  // Starts it the same way without waiting: its process id, or -1.
  pid_t StartProgram(std::vector<std::string> words);

  std::unique_ptr<plat::test::TestDriver> driver_;

 private:
  size_t boxesTaken_ = 0;
};

}  // namespace quillo_test
