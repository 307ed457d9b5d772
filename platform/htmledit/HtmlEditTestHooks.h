// Test hooks of the HTML editing control: watching which picture files are
// opened, and making the next growth of a document fail as an exhausted heap
// would.
#pragma once
#include <functional>
#include <string_view>

namespace scrivlet::test {

// Called with the device path of each picture file before it is opened
// (null: none). UI thread.
void SetPictureOpenObserver(std::function<void(std::u16string_view path)> observer);
// The next insertion or load into a document throws std::bad_alloc.
void FailNextAllocation();

}  // namespace scrivlet::test
