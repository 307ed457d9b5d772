// The built-in message codec, over the library's MIME composer and parser
// (EmlCompose, which stores its own codes), and the installed-codec switch.
#include "corvane/store/NXMessageCodec.h"

#include <atomic>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"

namespace {

class BuiltInCodec final : public NXMessageCodec {
 public:
  bool Encode(Email* email, std::string* raw) override { return EmlCompose().Encode(email, raw); }
  bool Decode(const std::string& raw, Email* email) override { return EmlCompose().Decode(email, &raw); }
  bool ParseAddress(const std::u16string& text, std::u16string* address) override {
    std::u16string copy = text, name;
    return EmlCompose().ParseAddress(copy, address, &name);
  }
  bool RemoveAttachments(const std::string& raw, std::string* out) override {
    return EmlCompose().DeleteEnclosureFromRawData(&raw, out);
  }
};

std::atomic<NXMessageCodec*> g_installed{nullptr};

}  // namespace

NXMessageCodec& NXMessageCodec::Current() {
  static BuiltInCodec built_in;
  NXMessageCodec* installed = g_installed.load();
  return installed ? *installed : built_in;
}

NXMessageCodec* NXMessageCodec::Install(NXMessageCodec* codec) { return g_installed.exchange(codec); }
