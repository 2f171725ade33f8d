// The control characters of DOS text: a line ends in CR LF (a message text's
// line in CR alone), and Ctrl-Z marks the end of a file's text.
#ifndef KELTO_SHARED_CONTROL_CHARS_H_
#define KELTO_SHARED_CONTROL_CHARS_H_

namespace kelto {

inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
inline constexpr char kCtrlZ = '\x1A';

}  // namespace kelto

#endif  // KELTO_SHARED_CONTROL_CHARS_H_
