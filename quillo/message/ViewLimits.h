// How many attachments and inline files the view window shows, apart from
// any window: the data layer writes out no part beyond them.
#pragma once
#include <cstddef>

// Attachments listed, and recipients of a row.
inline constexpr size_t kViewListLimit = 256;
// Inline files among which an HTML page shows its pictures; the others are
// listed as attachments (within the same limit).
inline constexpr size_t kHtmlViewMaxFiles = 256;
