// A stand-in message codec for the store's tests: it reads and writes only
// the "From:", "X-Name:" (display name), "To:", "Subject:" and "Date:
// YYYY-MM-DD hh:mm:ss" lines of a plain header, and takes everything from a
// line "--attachment" on as the attachments. Installed for its lifetime.
#pragma once
#include <cstdio>
#include <string>

#include "corvane/mime/Email.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessageCodec.h"
#include "platform/text/CodePage.h"

class NXMessageCodecStub final : public NXMessageCodec {
 public:
  NXMessageCodecStub() : previous_(Install(this)) {}
  ~NXMessageCodecStub() override { Install(previous_); }

  bool Encode(Email* stamped, std::string* raw) override {
    const Email& e = *stamped;
    char date[40];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u:%02u", e.date.wYear, e.date.wMonth, e.date.wDay,
                  e.date.wHour, e.date.wMinute, e.date.wSecond);
    *raw = "From: " + plat::WideToUtf8(e.from) + "\r\nX-Name: " + plat::WideToUtf8(e.fromName) + "\r\n";
    if (!e.to.empty()) *raw += "To: " + plat::WideToUtf8(e.to.front()) + "\r\n";
    *raw += "Subject: " + plat::WideToUtf8(e.subject) + "\r\nDate: " + date + "\r\n\r\n" + plat::WideToUtf8(e.textBody);
    if (!e.attachments.empty()) *raw += "\r\n--attachment\r\n";
    return true;
  }

  bool Decode(const std::string& raw, Email* e) override {
    if (raw.rfind("From: ", 0) != 0) {
      SetCorvaneError(0x2000801);
      return false;
    }
    *e = Email{};
    size_t at = 0;
    while (at < raw.size()) {
      size_t end = raw.find("\r\n", at);
      if (end == std::string::npos) end = raw.size();
      std::string line = raw.substr(at, end - at);
      at = end + 2;
      if (line.empty()) break;
      auto value = [&](const char* name) { return plat::Utf8ToWide(line.substr(std::string(name).size())); };
      if (line.rfind("From: ", 0) == 0) e->from = value("From: ");
      else if (line.rfind("X-Name: ", 0) == 0) e->fromName = value("X-Name: ");
      else if (line.rfind("To: ", 0) == 0) e->to.push_back(value("To: "));
      else if (line.rfind("Subject: ", 0) == 0) e->subject = value("Subject: ");
      else if (line.rfind("Date: ", 0) == 0) {
        unsigned y, mo, d, h, mi, s;
        if (std::sscanf(line.c_str() + 6, "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) == 6)
          e->date = plat::SYSTEMTIME{uint16_t(y), uint16_t(mo), 0, uint16_t(d), uint16_t(h), uint16_t(mi), uint16_t(s), 0};
      }
    }
    if (raw.find("--attachment") != std::string::npos) e->attachments.emplace_back();
    return true;
  }

  bool ParseAddress(const std::u16string& text, std::u16string* address) override {
    size_t open = text.find(u'<'), close = text.find(u'>');
    *address = open != std::u16string::npos && close > open ? text.substr(open + 1, close - open - 1) : text;
    return true;
  }

  bool RemoveAttachments(const std::string& raw, std::string* out) override {
    size_t cut = raw.find("\r\n--attachment");
    *out = raw.substr(0, cut);
    return true;
  }

 private:
  NXMessageCodec* previous_;
};
