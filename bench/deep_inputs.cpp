// Crafted compressed inputs for "/DEEP": each meant to make the inflating run long, large or
// deep, each written with zlib's own deflate.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "inputs.h"

namespace zephran::bench {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

void PutLe16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLe32(Bytes& out, std::uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

void Put(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Deflates `count` zero bytes (or the bytes of `content` when it is given) in one stream; the
// window bits pick raw deflate (-15), zlib (15) or gzip (31). `write` takes each piece.
template <typename Write>
void DeflateStream(int windowBits, std::uint64_t count, const Bytes* content, Write write) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  const Bytes zeros(MiB, 0);
  Bytes out(MiB);
  std::uint64_t given = 0;
  const std::uint64_t total = content ? content->size() : count;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0 && given < total) {
      const auto piece = static_cast<uInt>(std::min<std::uint64_t>(MiB, total - given));
      const std::uint8_t* from = content ? content->data() + given : zeros.data();
      stream.next_in = const_cast<Bytef*>(from);  // NOLINT(*-const-cast): zlib only reads it
      stream.avail_in = piece;
      given += piece;
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    status = deflate(&stream, given == total ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    write(out.data(), out.size() - stream.avail_out);
  }
  deflateEnd(&stream);
}

Bytes RawDeflated(std::uint64_t zeros, const Bytes* content) {
  Bytes out;
  DeflateStream(-15, zeros, content, [&out](const std::uint8_t* data, std::size_t size) {
    out.insert(out.end(), data, data + size);
  });
  return out;
}

std::uint32_t CrcOfZeros(std::uint64_t count) {
  const Bytes zeros(MiB, 0);
  uLong crc = crc32(0, Z_NULL, 0);
  for (std::uint64_t done = 0; done < count;) {
    const auto piece = static_cast<uInt>(std::min<std::uint64_t>(MiB, count - done));
    crc = crc32(crc, zeros.data(), piece);
    done += piece;
  }
  return static_cast<std::uint32_t>(crc);
}

// One deflated entry of a zip archive, already compressed.
struct ZipEntry {
  std::string Name;
  const Bytes* Compressed;
  std::uint32_t Crc = 0;
  std::uint32_t InflatedSize = 0;
};

// A zip archive of the entries: local headers with their data, the central directory and its
// end record.
Bytes ZipArchive(const std::vector<ZipEntry>& entries) {
  Bytes zip;
  Bytes directory;
  for (const ZipEntry& entry : entries) {
    const auto offset = static_cast<std::uint32_t>(zip.size());
    const auto compressed = static_cast<std::uint32_t>(entry.Compressed->size());
    auto fields = [&](Bytes& out) {
      PutLe16(out, 20);  // version needed
      PutLe16(out, 0);   // flags
      PutLe16(out, 8);   // deflate
      PutLe32(out, 0);   // time and date
      PutLe32(out, entry.Crc);
      PutLe32(out, compressed);
      PutLe32(out, entry.InflatedSize);
      PutLe16(out, static_cast<std::uint32_t>(entry.Name.size()));
      PutLe16(out, 0);  // extra field length
    };
    PutLe32(zip, 0x04034B50);
    fields(zip);
    Put(zip, entry.Name);
    zip.insert(zip.end(), entry.Compressed->begin(), entry.Compressed->end());
    PutLe32(directory, 0x02014B50);
    PutLe16(directory, 20);  // version made by
    fields(directory);
    PutLe16(directory, 0);  // comment length
    PutLe16(directory, 0);  // disk number
    PutLe16(directory, 0);  // internal attributes
    PutLe32(directory, 0);  // external attributes
    PutLe32(directory, offset);
    Put(directory, entry.Name);
  }
  const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
  zip.insert(zip.end(), directory.begin(), directory.end());
  const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(entries.size(), 0xFFFF));
  PutLe32(zip, 0x06054B50);
  PutLe32(zip, 0);  // disk numbers
  PutLe16(zip, count);
  PutLe16(zip, count);
  PutLe32(zip, static_cast<std::uint32_t>(directory.size()));
  PutLe32(zip, directoryOffset);
  PutLe16(zip, 0);  // comment length
  return zip;
}

// Zips of zips: a zip of one entry of 4 GiB - 1 zeros at the bottom, then 5 levels of zips of
// 16 copies of the level below (each copy small enough for deflate's window to find the next):
// 16^5 times 4 GiB, 4.5 PB, inflated in all.
Bytes NestedZipBomb() {
  constexpr std::uint32_t BottomSize = 0xFFFFFFFF;
  constexpr int Copies = 16;
  constexpr int Levels = 6;
  const Bytes zerosDeflated = RawDeflated(BottomSize, nullptr);
  std::vector<ZipEntry> entries = {{"0.dat", &zerosDeflated, CrcOfZeros(BottomSize), BottomSize}};
  Bytes level = ZipArchive(entries);
  for (int depth = 1; depth < Levels; ++depth) {
    const Bytes deflated = RawDeflated(0, &level);
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, level.data(), static_cast<uInt>(level.size())));
    entries.clear();
    for (int i = 0; i < Copies; ++i) {
      entries.push_back({"lib" + std::to_string(depth) + "_" + std::to_string(i) + ".zip",
                         &deflated, crc, static_cast<std::uint32_t>(level.size())});
    }
    level = ZipArchive(entries);
  }
  return level;
}

Bytes ManyEmptyEntries() {
  constexpr int Entries = 100'000;
  const Bytes empty = RawDeflated(0, nullptr);
  std::vector<ZipEntry> entries;
  entries.reserve(Entries);
  for (int i = 0; i < Entries; ++i) {
    entries.push_back({"empty/" + std::to_string(i) + ".wav", &empty, 0, 0});
  }
  return ZipArchive(entries);
}

void WriteAll(std::ofstream& out, const std::uint8_t* data, std::size_t size) {
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A zlib header, then empty stored blocks that are never the last, to 1 GiB.
void WriteEndlessEmptyBlocks(std::ofstream& out) {
  Bytes block = {0x78, 0x01};
  constexpr std::array<std::uint8_t, 5> EmptyStored = {0x00, 0x00, 0x00, 0xFF, 0xFF};
  std::uint64_t written = 0;
  while (written < GiB) {
    while (block.size() + EmptyStored.size() <= MiB) {
      block.insert(block.end(), EmptyStored.begin(), EmptyStored.end());
    }
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), GiB - written));
    WriteAll(out, block.data(), size);
    written += size;
    block.clear();
  }
}

// Random bytes, with a zlib header of each level's form every 64 bytes on average.
void WriteFalseZlibHeaders(std::ofstream& out) {
  constexpr std::array<std::uint8_t, 4> SecondBytes = {0x01, 0x5E, 0x9C, 0xDA};
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  Bytes block(MiB);
  for (std::uint64_t written = 0; written < GiB; written += block.size()) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      const std::uint64_t word = next();
      for (std::size_t k = 0; k < 8; ++k) block[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    for (std::size_t i = 0; i + 1 < block.size(); i += 1 + next() % 127) {
      block[i] = 0x78;
      block[i + 1] = SecondBytes[next() % SecondBytes.size()];
    }
    WriteAll(out, block.data(), block.size());
  }
}

// 7-byte units of a stored block of two bytes, whose two bytes are a zlib header: every header
// begins a chain of stored blocks that runs to the end of the file, where it is cut off.
void WriteHeadersInStoredBlocks(std::ofstream& out) {
  constexpr std::array<std::uint8_t, 7> Unit = {0x00, 0x02, 0x00, 0xFD, 0xFF, 0x78, 0x01};
  Bytes block = {0x78, 0x01};
  while (block.size() + Unit.size() <= MiB) block.insert(block.end(), Unit.begin(), Unit.end());
  WriteAll(out, block.data(), block.size());
}

}  // namespace

const char* DeepName(DeepKind kind) {
  switch (kind) {
    case DeepKind::NestedZipBomb:
      return "deep-nested-zip-bomb";
    case DeepKind::GzipOfZeros:
      return "deep-gzip-of-1g-zeros";
    case DeepKind::EndlessEmptyBlocks:
      return "deep-zlib-endless-empty-blocks";
    case DeepKind::FalseZlibHeaders:
      return "deep-false-zlib-headers";
    case DeepKind::ManyEmptyEntries:
      return "deep-zip-of-100000-empty-entries";
    case DeepKind::HeadersInStoredBlocks:
      return "deep-zlib-headers-in-stored-blocks";
  }
  return "?";
}

void WriteDeepInput(DeepKind kind, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  switch (kind) {
    case DeepKind::NestedZipBomb: {
      const Bytes zip = NestedZipBomb();
      WriteAll(out, zip.data(), zip.size());
      break;
    }
    case DeepKind::GzipOfZeros:
      DeflateStream(31, GiB, nullptr, [&out](const std::uint8_t* data, std::size_t size) {
        WriteAll(out, data, size);
      });
      break;
    case DeepKind::EndlessEmptyBlocks:
      WriteEndlessEmptyBlocks(out);
      break;
    case DeepKind::FalseZlibHeaders:
      WriteFalseZlibHeaders(out);
      break;
    case DeepKind::ManyEmptyEntries: {
      const Bytes zip = ManyEmptyEntries();
      WriteAll(out, zip.data(), zip.size());
      break;
    }
    case DeepKind::HeadersInStoredBlocks:
      WriteHeadersInStoredBlocks(out);
      break;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace zephran::bench
