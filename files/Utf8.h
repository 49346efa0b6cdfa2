// UTF-8 as the rest of the program reads and writes it: strictly, so that a byte of another
// encoding is told apart instead of being taken for part of a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace files {

// The length of the valid UTF-8 sequence at `i` (1 for ASCII), its code point in `cp`; 0 when
// the bytes there are not UTF-8: overlong forms, UTF-16 surrogates and values past Unicode
// are not.
std::size_t DecodeUtf8(std::string_view bytes, std::size_t i, char32_t* cp);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

} // namespace files
