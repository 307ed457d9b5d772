// The built-in message codec and the installed-codec switch.
//
// The MIME composer and parser (EmlCompose) are not part of the library yet:
// until they are, the built-in codec refuses every operation with the
// general failure code and a trace line, and only the raw-text paths of the
// store work. Wiring them in touches this file alone.
#include "corvane/store/NXMessageCodec.h"

#include <atomic>

#include "corvane/store/CorvaneError.h"
#include "platform/debug/DebugOutput.h"

namespace {

class BuiltInCodec final : public NXMessageCodec {
 public:
  bool Encode(const Email&, std::string*) override { return Refuse("Encode"); }
  bool Decode(const std::string&, Email*) override { return Refuse("Decode"); }
  bool ParseAddress(const std::u16string&, std::u16string*) override { return Refuse("ParseAddress"); }
  bool RemoveAttachments(const std::string&, std::string*) override { return Refuse("RemoveAttachments"); }

 private:
  static bool Refuse(const char* what) {
    plat::OutputDebugStringA(std::string("----NXMessageCodec::") + what + "() no message codec\r\n");
    SetCorvaneError(CRVN_ERR_GENERAL);
    return false;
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
