// The one table of the phone's frame and bar sizes (pixels). Window frames
// (platform/windows/Metrics.h), AdjustWindowRectEx and GetSystemMetrics all
// read it, so they always agree. Constants only.
#pragma once

namespace plat::metrics {

inline constexpr int kCaption = 26;       // caption of a WS_CAPTION window
inline constexpr int kBorder = 1;         // WS_BORDER
inline constexpr int kDlgFrame = 2;       // WS_DLGFRAME, WS_EX_DLGMODALFRAME, WS_THICKFRAME
inline constexpr int kEdge = 2;           // WS_EX_CLIENTEDGE
inline constexpr int kStaticEdge = 1;     // WS_EX_STATICEDGE
inline constexpr int kScrollBar = 26;     // width of a vertical bar, height of a horizontal one
inline constexpr int kMinThumb = 12;      // shortest scroll-bar thumb
// The shell's title bar (top) and soft-key bar (bottom); the work area lies
// between them. A pad placed at screen height - caption - 8 sits on the
// soft-key bar.
inline constexpr int kTitleBar = kCaption + 8;
inline constexpr int kSoftKeyBar = kCaption + 8;
inline constexpr int kCaptionButton = kCaption + 14;  // width of the caption OK button

}  // namespace plat::metrics
