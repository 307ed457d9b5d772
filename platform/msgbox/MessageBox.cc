// The message box: a handler when a screen is attached, else a record.
// Thread-safe: one mutex guards the handler, the record and the answer; the
// handler itself runs outside it, since a real box waits for the user.
#include "platform/msgbox/MessageBox.h"

#include <deque>
#include <mutex>
#include <string>

#include "platform/msgbox/MessageBoxTestHooks.h"

namespace plat {
namespace {

// Enough for any test; bounds the record of a long headless run.
constexpr size_t kMaxRecorded = 64;

struct State {
  std::mutex mutex;
  MessageBoxHandler handler = nullptr;
  std::deque<test::RecordedMessageBox> record;
  int answer = IDOK;
};

State& S() {
  static State state;
  return state;
}

}  // namespace

int MessageBox(void* owner, std::u16string_view text, std::u16string_view caption,
               uint32_t flags) {
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    handler = S().handler;
    if (!handler) {
      if (S().record.size() == kMaxRecorded) S().record.pop_front();
      S().record.push_back({owner, std::u16string(text), std::u16string(caption), flags});
      return S().answer;
    }
  }
  return handler(owner, text, caption, flags);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(S().mutex);
  MessageBoxHandler previous = S().handler;
  S().handler = handler;
  return previous;
}

namespace test {

std::vector<RecordedMessageBox> RecordedMessageBoxes() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return {S().record.begin(), S().record.end()};
}

void ClearRecordedMessageBoxes() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().record.clear();
  S().answer = IDOK;
}

void SetRecordedMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().answer = answer;
}

}  // namespace test
}  // namespace plat
