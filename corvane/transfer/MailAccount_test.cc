// The narrow copy of the connection record and the one-listener rule.
#include "corvane/transfer/MailAccount.h"

#include <gtest/gtest.h>

#include "corvane/transfer/ListenerSlot.h"

namespace {

// Checks the conversion on one record that mixes set and unset fields, and the slot through a
// fixed series of registrations. Set values differ from the defaults, so a dropped port would read
// 0 instead of 995.
TEST(MailAccountTest, NarrowCopyKeepsEveryFieldInTheSystemCodePage) {
  MailAccount a;
  a.senderAddress = u"taro@example.jp";
  a.popUserName = u"太郎";  // 0x91 0xBE 0x98 0x59 in code page 932
  a.popPassword = u"pw";
  a.popServerName = u"127.0.0.1";
  a.popServerPort = 995;
  a.smtpServerPort = 587;
  a.partialLines = 20;
  a.deleteOnServer = true;
  a.apopEnabled = true;
  a.smtpAuthMode = 3;
  a.popBeforeSmtpWaitSec = 400;
  // The empty middle entry must keep its place in the list. The last character becomes 0x81 0x5B,
  // whose second byte is also ASCII '['.
  a.uidList = {u"u1", u"", u"ユー"};
  a.sslEnabled = true;
  MailAccount_S s = ToNarrowAccount(a);
  EXPECT_EQ("taro@example.jp", s.senderAddress);
  EXPECT_EQ("\x91\xBE\x98\x59", s.popUserName);
  EXPECT_EQ("127.0.0.1", s.popServerName);
  EXPECT_TRUE(s.smtpServerName.empty()) << "an empty server name stays empty";
  EXPECT_TRUE(s.lastUid.empty());
  EXPECT_EQ(995u, s.popServerPort);
  EXPECT_EQ(587u, s.smtpServerPort);
  EXPECT_EQ(20u, s.partialLines);
  EXPECT_TRUE(s.deleteOnServer);
  EXPECT_FALSE(s.popBeforeSmtp);
  EXPECT_TRUE(s.apopEnabled);
  EXPECT_EQ(3u, s.smtpAuthMode);
  EXPECT_EQ(400u, s.popBeforeSmtpWaitSec) << "the SMTP client applies its own cap";
  EXPECT_EQ((std::vector<std::string>{"u1", "", "\x83\x86\x81\x5B"}), s.uidList);
  EXPECT_TRUE(s.sslEnabled);
}

// Each step relies on the state the one before it left: both refusals keep the first listener,
// null empties the slot, and only then is the second accepted.
TEST(ListenerSlotTest, OneListenerAtATime) {
  struct L {} first, second;
  ListenerSlot<L> slot;
  EXPECT_TRUE(slot.Register(&first));
  EXPECT_FALSE(slot.Register(&second));
  EXPECT_FALSE(slot.Register(&first)) << "even the same one again";
  EXPECT_EQ(&first, slot.get());
  EXPECT_TRUE(slot.Register(nullptr));
  EXPECT_FALSE(slot);
  EXPECT_TRUE(slot.Register(&second));
  EXPECT_EQ(&second, slot.get());
}

}  // namespace
