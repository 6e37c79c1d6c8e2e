/*
 * Turns the kind table into JSON, one object for each row, without merging rows that share a
 * switch as the help does. Signatures go out in hex, since their raw bytes need not be valid JSON
 * text.
 */
#include "run/kind_list.h"

#include <cstddef>
#include <string_view>

#include "formats/kind_table.h"
#include "report/json_text.h"

namespace zephran {

namespace {

std::string Hex(std::string_view bytes) {
  static constexpr std::string_view Digits = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative and index outside Digits;
    // unsigned, it gives 14 and 9, "e9".
    const auto byte = static_cast<unsigned char>(c);
    hex += Digits[byte >> 4];
    hex += Digits[byte & 0x0F];
  }
  return hex;
}

}  // namespace

std::string KindListLines() {
  std::string lines;
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    const KindRow& row = KindTable[slot];
    lines += JsonLine("kind")
                 .Number("slot", static_cast<std::int64_t>(slot) + 1)
                 .String("name", row.Name)
                 .String("switch", row.Switches[0])
                 .String("signature", Hex(row.Signature))
                 .Number("signature_offset", row.SignatureOffset)
                 .String("extension", row.Extension)
                 .String("kind_line", row.Kind)
                 .Boolean("default", slot < DefaultSlotCount)
                 .Finish();
  }
  return lines;
}

}  // namespace zephran
