#pragma once

// What the viewer and the page program say to each other over the page program's standard
// input and output, one line at a time in UTF-8.
//
// To the page program: the page to show, as the encoded address of its local file, which fits
// on one line whatever the file's name. The end of its input ends it.
// From the page program: "window ID" once its window exists and again whenever the window is
// made anew, the native id of the window for the viewer to hold in its page area; "title TEXT"
// whenever the shown page's title changes.
namespace page_view_protocol {

inline constexpr char kWindow[] = "window ";
inline constexpr char kTitle[] = "title ";

// The page program's arguments: the title of its boxes, then this when the viewer holds the
// page program's window in its own; without it the window stands alone.
inline constexpr char kEmbedded[] = "--embedded";
// The factor the page is enlarged by: "--zoom=1.5".
inline constexpr char kZoom[] = "--zoom=";

}  // namespace page_view_protocol
