// Prepares the demo: a few Japanese sample mails in a POP3 Maildir and, on a
// fresh device root (CORVANE_DEVICE_ROOT), a ready account on the loopback
// servers with one message in its outbox and two senders in the contacts.
//   quillo_demo_setup MAILDIR
// Everything goes through the library, as the program would store it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "platform/contacts/ContactStore.h"
#include "platform/files/Files.h"
#include "platform/errors/LastError.h"
#include "platform/time/Time.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/ProgramRegistry.h"

namespace {

// MakeAccount creates the account under this name and OutboxMessage selects it by the same name,
// so both have to use this constant.
constexpr const char16_t* kAccount = u"デモ";
constexpr const char16_t* kUser = u"testuser@localhost";

// Gives main its exit status 1 and prints the library's error code as it stands at the call, so
// call it directly after the step that failed.
int Fail(const char* what) {
  std::fprintf(stderr, "quillo_demo_setup: %s (0x%08X)\n", what, GetCorvaneError());
  return 1;
}

// Builds a mail to the demo user, dated minutesAgo before now in local time. The subtraction is
// done on UTC and converted afterwards, because DateText later writes the fields beside the local
// offset.
Email Mail(const char16_t* from, const char16_t* fromName, const char16_t* subject, int minutesAgo) {
  Email e;
  e.from = from;
  e.fromName = fromName;
  e.to = {kUser};
  e.subject = subject;
  plat::SYSTEMTIME utc{};
  plat::GetSystemTime(&utc);
  plat::FILETIME now{};
  plat::SystemTimeToFileTime(&utc, &now);
  // FILETIME counts units of 100 ns, so a minute is 600,000,000 of them. 90 minutes make
  // 54,000,000,000, more than 32 bits hold, which is why minutesAgo is widened before the
  // multiplication.
  uint64_t t = (static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) -
               static_cast<uint64_t>(minutesAgo) * 60 * 10000000;
  plat::FILETIME then{static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32)};
  plat::FILETIME local{};
  plat::FileTimeToLocalFileTime(&then, &local);
  plat::FileTimeToSystemTime(&local, &e.date);
  return e;
}

// Writes a local time as a mail header date. The day and month names come from fixed English
// tables, since the header format does not follow the device's language.
std::string DateText(const plat::SYSTEMTIME& t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The bias is the minutes to add to local time to reach UTC, the opposite sign of a mail offset:
  // -540 becomes 540 and prints as +0900.
  int east = -plat::GetTimeZoneBias();
  char text[64];
  // The sign is printed apart from the digits, so -210 gives -0330. wMonth counts from 1: January
  // gives (1 + 11) % 12 = 0, December 23 % 12 = 11.
  std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", kDays[t.wDayOfWeek % 7], t.wDay,
                kMonths[(t.wMonth + 11) % 12], t.wYear, t.wHour, t.wMinute, t.wSecond, east < 0 ? '-' : '+',
                std::abs(east) / 60, std::abs(east) % 60);
  return text;
}

// Maildir delivery: written under tmp/, renamed into new/.
bool Deliver(const std::string& maildir, int n, Email e) {
  const plat::SYSTEMTIME date = e.date;  // the composer sets its own
  std::string raw;
  if (!EmlCompose().Encode(&e, &raw)) return false;
  // The composer dates a mail now; the samples arrive spread over the last hours.
  size_t at = raw.find("Date: "), end = raw.find("\r\n", at);
  // If the header is not found, the second search starts at npos and fails as well.
  if (at == std::string::npos || end == std::string::npos) return false;
  // The range stops before the line break, which stays in place.
  raw.replace(at, end - at, "Date: " + DateText(date));
  // The number separates the mails of one run, the process id those of different runs.
  std::string name = "demo" + std::to_string(n) + "." + std::to_string(getpid()) + ".localhost";
  std::string tmp = maildir + "/tmp/" + name;
  {
    // The inner block closes the stream before the rename, and the flush brings out write errors
    // while the mail is still under tmp/.
    std::ofstream out(tmp, std::ios::binary);
    out << raw;
    if (!out.flush()) return false;
  }
  // A rename within one file system is atomic, so a server reading new/ never meets a half-written
  // mail.
  return std::rename(tmp.c_str(), (maildir + "/new/" + name).c_str()) == 0;
}

// True only if all bytes were written and the close succeeded. fclose stands first in the
// condition so that the file is closed after a short write too.
bool WriteDeviceFile(const std::u16string& path, const std::string& bytes) {
  std::FILE* f = plat::WFopen(path, u"wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool SampleMails(const std::string& maildir) {
  // Results are ignored because the folders may exist already. mkdir makes one level only, so a
  // missing maildir shows up as a failed delivery.
  for (const char* sub : {"/tmp", "/new", "/cur"}) ::mkdir((maildir + sub).c_str(), 0700);
  Email plain = Mail(u"tanaka@example.jp", u"田中 一郎", u"来週の打ち合わせについて", 90);
  plain.textBody =
      u"お疲れさまです。田中です。\r\n\r\n来週の打ち合わせは火曜日の午後二時からに決まりました。\r\n"
      u"資料は前日までにお送りします。\r\n詳しくは https://example.jp/meeting をご覧ください。\r\n\r\n"
      u"よろしくお願いします。\r\n";
  Email html = Mail(u"news@example.jp", u"", u"今月のお知らせ", 60);
  html.textBody = u"今月のお知らせです。\r\n新しいサービスが始まりました。\r\n";
  html.htmlBody =
      u"<html><body><p><font color=\"#FF0000\" size=\"5\">今月のお知らせ</font></p>"
      u"<p>新しいサービスが<b>始まりました</b>。</p><p><a href=\"https://example.jp/\">詳しくはこちら</a></p>"
      u"</body></html>\r\n";
  Email attached = Mail(u"suzuki@example.jp", u"鈴木 花子", u"議事録を送ります", 30);
  attached.textBody = u"鈴木です。\r\n先日の議事録を添付します。ご確認ください。\r\n";
  // A folder left by an earlier run is fine; any other failure ends the setup.
  if (!plat::CreateDirectory(u"\\Temp") && plat::GetLastError() != plat::ERROR_ALREADY_EXISTS) return false;
  if (!WriteDeviceFile(u"\\Temp\\議事録.txt", "2026-12-10 meeting notes\r\n1. schedule\r\n2. budget\r\n")) return false;
  // The enclosure holds a name and a folder, not the bytes, so the file is written to the device
  // before the mail is encoded.
  Enclosure notes;
  notes.name = u"議事録.txt";
  notes.folder = u"\\Temp\\";
  attached.attachments.push_back(notes);
  Email pictures = Mail(u"sato@example.jp", u"", u"晴れたね", 10);
  // Two of the carrier's pictograms: sun and a smile.
  pictures.textBody = std::u16string(u"今日はいい天気") + char16_t(0xE63E) + u"\r\n散歩に行こう" + char16_t(0xE6F0) +
                      u"\r\n";
  int n = 0;
  // Numbers the mails 1 to 4 and stops at the first failure; those delivered before it remain.
  for (Email* e : {&plain, &html, &attached, &pictures})
    if (!Deliver(maildir, ++n, *e)) return false;
  return true;
}

// Creates the account's folders first, then opens its settings and stores them in one call.
bool MakeAccount() {
  NXAccountCreator creator;
  if (!creator.CreateFolders(kAccount)) return false;
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(kAccount, u""));
  if (!account) return false;
  NXAccountInfoInterface::Attributes a;
  // Eight bits here and one in mask1 stand against the nine fields assigned below, so look at the
  // masks when changing the fields.
  a.mask0 = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 8) | (1u << 11);
  // The settings name their account, as an account made in the program's
  // own sheet does: the signature and send-server sheets show it.
  a.mask1 = 1u << 10;
  a.strAccountName = kAccount;
  a.strSenderAddress = kUser;
  a.strPopServerName = u"127.0.0.1";
  a.uiPopServerPort = 110;
  a.strPopUserName = u"testuser";
  a.strPopPasswd = u"testpass";
  a.bPopPasswdSavingEnabled = true;
  a.strSmtpServerName = u"127.0.0.1";
  a.uiSmtpServerPort = 25;
  return account->SetAccountInfoAttributes(a);
}

// Needs the account from MakeAccount, since the outbox is looked up in the selected account.
bool OutboxMessage() {
  if (!SelectAccount(kAccount) || !SetLastSelectAccount(kAccount)) return false;
  uint32_t outbox = 0;
  if (!GetSpecialFolderId(kFolderOutbox, &outbox)) return false;
  Email e = Mail(kUser, u"", u"デモからのテスト送信", 0);
  // Replaces the demo user, whom Mail puts in as the recipient.
  e.to = {u"tanaka@example.jp"};
  e.textBody = u"送信のテストです。\r\nこのメールはデモのSMTPサーバーに届きます。\r\n";
  std::string raw;
  if (!EmlCompose().Encode(&e, &raw)) return false;
  std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(outbox));
  uint32_t id = 0;
  // CreateMessage is told the size in advance, so the mail has to be encoded before this.
  if (!folder || !folder->CreateMessage(&id, static_cast<uint32_t>(raw.size()))) return false;
  std::unique_ptr<NXMessageInterface> m(folder->OpenMessage(id));
  bool ok = m && m->Write(raw);
  // The message and then its folder are released before the account they belong to is closed.
  m.reset();
  folder.reset();
  CloseCurrentAccount();
  return ok;
}

// Adds the senders of the first and third sample mails, with the same addresses; the other two
// senders get no contact.
bool Contacts() {
  plat::ContactStore store;
  if (!store.Refresh()) return false;
  plat::vcard::Card tanaka;
  tanaka.lastName = u"田中";
  tanaka.firstName = u"一郎";
  tanaka.emails = {u"tanaka@example.jp"};
  plat::vcard::Card suzuki;
  suzuki.lastName = u"鈴木";
  suzuki.firstName = u"花子";
  suzuki.emails = {u"suzuki@example.jp"};
  return store.Add(&tanaka) && store.Add(&suzuki);
}

}  // namespace

// Exits with 2 on wrong usage, 1 on a failed step and 0 on success. A failed step ends the run
// without undoing the earlier ones.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillo_demo_setup MAILDIR   (CORVANE_DEVICE_ROOT names the demo device root)\n");
    return 2;
  }
  if (!SampleMails(argv[1])) return Fail("the sample mails could not be written");
  if (!MakeAccount()) return Fail("the demo account could not be made");
  if (!OutboxMessage()) return Fail("the outbox message could not be stored");
  if (!Contacts()) return Fail("the contacts could not be written");
  return 0;
}
