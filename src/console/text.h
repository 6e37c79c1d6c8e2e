// Turning bytes from outside (title fields, file names) into text that is safe to show.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zephran {

// Title bytes as the DOS console shows them, in UTF-8: code page 866 characters, the DOS
// glyphs for the control range, except that 7, 8, 10 and 13 stay control bytes and 0 is a space.
std::string Cp866ToUtf8(std::span<const std::uint8_t> bytes);
std::string_view Cp866Glyph(std::uint8_t byte);

// A path as it may appear in a message: control characters (0x00-0x1F, 0x7F), C1 controls
// (U+0080-U+009F) and every byte that is not part of well-formed UTF-8 become "?".
std::string PrintablePath(std::string_view path);

// The length of the well-formed UTF-8 sequence that `text` begins with (no overlong forms, no
// surrogates, nothing beyond U+10FFFF); 0 when it begins with no such sequence or is empty.
std::size_t Utf8SequenceLength(std::string_view text);
bool IsWellFormedUtf8(std::string_view text);

}  // namespace zephran
