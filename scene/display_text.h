#pragma once

#include <string>
#include <string_view>

// The text as it may safely reach a terminal or the status line: printable
// ASCII and well-formed UTF-8 stay, every other byte becomes an escape such
// as "\x1b". Characters encoded in UTF-8 that are controls (U+0080 to U+009F)
// are escaped byte by byte as well, as some terminals obey them.
std::string EscapedForDisplay(std::string_view text);
