// Text between the program's UTF-8 and the UTF-16 of the Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace zephran {

// UTF-16 (names, arguments, typed lines) in UTF-8. A lone surrogate, which Windows names may
// hold, becomes the three bytes of its code point, so that the name converts back to the same
// UTF-16 and the file can still be opened; as bytes of no well-formed UTF-8 it shows as "?".
std::string Utf8FromWide(std::wstring_view wide);

// UTF-8 in UTF-16, with the three-byte form of a lone surrogate taken back. A byte that begins
// no sequence becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view bytes);

// The length of the longest start of `bytes` that does not end inside a sequence still waiting
// for its further bytes: a console write sends that much and keeps the rest.
std::size_t CompleteUtf8Length(std::string_view bytes);

}  // namespace zephran
