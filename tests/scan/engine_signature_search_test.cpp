// The one-sweep search for all slots against a plain position-by-position comparison.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "run/signature_table.h"
#include "scan/signature_search.h"

namespace zephran {
namespace {

// Every position in [from, limit), every slot in order: the first whose text lies there.
std::optional<SignatureHit> Naive(const SignatureTable& table, std::span<const std::uint8_t> bytes,
                                  std::size_t from, std::size_t limit) {
  for (std::size_t p = from; p < std::min(limit, bytes.size()); ++p) {
    for (std::size_t slot = 0; slot < table.size(); ++slot) {
      const std::string& text = table[slot].Signature;
      if (!table[slot].Enabled() || p + text.size() > bytes.size()) continue;
      if (std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p),
                     [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        return SignatureHit{p, slot};
      }
    }
  }
  return std::nullopt;
}

// The row the slots of these tables point at: the search never runs it.
constexpr KindRow Placeholder{};

// Slots of the texts (as many as given, beyond the 17 of the table too), the rest of 17 empty.
SignatureTable TableOf(std::vector<std::string> texts) {
  SignatureTable table(std::max(texts.size(), SignatureSlotCount));
  for (std::size_t slot = 0; slot < texts.size(); ++slot) {
    table[slot].Signature = texts[slot];
    table[slot].Row = &Placeholder;
  }
  return table;
}

// The signatures of the slots a run without switches searches, 1 to 17.
std::vector<std::string> DefaultTexts() {
  std::vector<std::string> texts;
  for (std::size_t slot = 0; slot < DefaultSlotCount; ++slot) {
    texts.emplace_back(DefaultSignatures[slot]);
  }
  return texts;
}

SignatureTable DefaultTable() { return TableOf(DefaultTexts()); }

// Every slot of the kind table, as "/ALL" fills them: first bytes shared by several, and
// signatures of FFh and a second byte.
SignatureTable EveryRowsSlot() {
  std::vector<std::string> texts;
  for (std::string_view text : DefaultSignatures) texts.emplace_back(text);
  return TableOf(texts);
}

std::vector<SearchKernel> Kernels() {
  std::vector<SearchKernel> kernels = {SearchKernel::Scalar};
  if (KernelRuns(SearchKernel::Avx2)) kernels.push_back(SearchKernel::Avx2);
  return kernels;
}

std::string Describe(const std::optional<SignatureHit>& hit) {
  return hit ? std::to_string(hit->Position) + "/" + std::to_string(hit->Slot) : "none";
}

struct TableCase {
  const char* Name;
  SignatureTable Table;
};

TEST(EngineSignatureSearch, FindsWhatThePlainComparisonFindsOnEveryKernel) {
  const TableCase tables[] = {
      {"the 17 default slots", DefaultTable()},
      {"every slot of /ALL", EveryRowsSlot()},
      {"more than eight first bytes",
       TableOf({"ab", "cd", "ef", "gh", "ij", "kl", "mn", "op", "qr", "st", "uv", "wx"})},
      {"one-byte signatures and a shared first byte", TableOf({"z", "zz", "zq", "yzq"})},
      {"the same text in two slots: the lower wins", TableOf({"RIFF", "MThd", "RIFF"})},
      {"nibbles that alias", TableOf({"\x12\x34", "\x14\x32", "\x21\x43"})},
      {"high bytes", TableOf({"\xff\xfe", "\x80\x00\x80", "\xfe"})},
      {"no slot enabled", TableOf({})},
  };
  std::mt19937 random(7);
  for (const TableCase& row : tables) {
    SCOPED_TRACE(row.Name);
    // Bytes drawn mostly from the texts' own bytes, so that candidates and near misses abound.
    std::string alphabet;
    for (const SignatureSlot& slot : row.Table) alphabet += slot.Signature;
    alphabet += "x";
    for (int round = 0; round < 60; ++round) {
      std::vector<std::uint8_t> bytes(std::uniform_int_distribution<std::size_t>(0, 700)(random));
      for (auto& byte : bytes) {
        byte = random() % 4 == 0 ? static_cast<std::uint8_t>(random())
                                 : static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
      }
      for (SearchKernel kernel : Kernels()) {
        const SignatureSearch search(row.Table, kernel);
        const std::size_t size = bytes.size();
        for (std::size_t from : {std::size_t{0}, std::size_t{1}, size / 3, size}) {
          for (std::size_t limit : {size, size - size / 5, from + 33, from + 64, from + 65}) {
            EXPECT_EQ(Describe(search.FindFirst(bytes, from, limit)),
                      Describe(Naive(row.Table, bytes, from, limit)))
                << "kernel " << static_cast<int>(kernel) << " from " << from << " limit " << limit
                << " size " << size;
          }
        }
      }
    }
  }
}

TEST(EngineSignatureSearch, SignatureMustEndWithinTheBytes) {
  const std::vector<std::uint8_t> bytes = {'x', 'R', 'I', 'F', 'F', 'M', 'T', 'h'};
  for (SearchKernel kernel : Kernels()) {
    const SignatureSearch search(DefaultTable(), kernel);
    EXPECT_EQ(Describe(search.FindFirst(bytes, 0, bytes.size())), "1/13");
    EXPECT_EQ(Describe(search.FindFirst(bytes, 2, bytes.size())), "none") << "MTh is cut off";
    EXPECT_EQ(Describe(search.FindFirst(std::span(bytes).first(4), 0, 4)), "none");
  }
}

TEST(EngineSignatureSearch, FindsEveryPlantedSignatureAtEveryOffsetOfALongBuffer) {
  const SignatureTable table = EveryRowsSlot();
  for (SearchKernel kernel : Kernels()) {
    const SignatureSearch search(table, kernel);
    EXPECT_EQ(search.LongestSignature(), 19u);  // "Creative Voice File"
    for (std::size_t slot = 0; slot < table.size(); ++slot) {
      const std::string& text = table[slot].Signature;
      for (std::size_t at = 0; at + text.size() <= 200; at += 7) {
        std::vector<std::uint8_t> bytes(200, 'M');  // a first byte of three slots everywhere
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        const auto hit = search.FindFirst(bytes, 0, bytes.size());
        ASSERT_TRUE(hit.has_value()) << text << " at " << at;
        EXPECT_EQ(hit->Position, at) << text;
        EXPECT_EQ(hit->Slot, slot) << text;
      }
    }
  }
}

}  // namespace
}  // namespace zephran
