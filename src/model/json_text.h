// Text as a JSON string, for the records the program writes (orlant-cli's
// --json record, the service history): always valid UTF-8, whatever bytes
// a file name holds.
#pragma once

#include <string>

namespace orlant {

// `text` as a JSON string: quoted, with quotes, backslashes and control
// characters escaped. Valid UTF-8 passes as it is; a byte that is not part
// of a valid UTF-8 sequence (a file name in another encoding) becomes
// \u00XX, so the record is valid JSON whatever the name holds.
std::string JsonText(const std::string& text);

// Whether `text` is valid UTF-8 throughout: no stray continuation byte, no
// overlong form, surrogate or code point above U+10FFFF, nothing cut short.
bool IsValidUtf8(const std::string& text);

}  // namespace orlant
