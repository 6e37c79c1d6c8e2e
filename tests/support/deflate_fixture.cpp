/*
 * Compresses content in memory with zlib and wraps it as a zip entry, a gzip member or a zlib
 * stream. The builders share one raw deflate routine, so each writes its own header and trailer
 * around the data. Checksums are taken over the content before compression, and a stored value,
 * when set, replaces the written field without touching the data.
 */
#include "support/deflate_fixture.h"

#include <zlib.h>

#include <stdexcept>

#include "support/byte_builder.h"

namespace zephran::testing {

std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& bytes, int level) {
  z_stream stream{};
  // Negative window bits ask zlib for raw deflate, here with a 32 KiB window.
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound gives the worst case, so one call with Z_FINISH has room to end the stream.
  std::vector<std::uint8_t> out(deflateBound(&stream, bytes.size()) + 16);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Checked only after deflateEnd, so that a failure still frees zlib's state.
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::uint32_t Crc32Of(const std::vector<std::uint8_t>& bytes) {
  // The inner call, given Z_NULL, returns the starting value of the checksum.
  return static_cast<std::uint32_t>(
      crc32(crc32(0, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::uint32_t Adler32Of(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(
      adler32(adler32(0, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<std::uint8_t> ZipEntryFixture::Build() const {
  const std::vector<std::uint8_t> data = Method == 8 ? Deflated(Content) : Content;
  const std::uint32_t crc = StoredCrc.value_or(Crc32Of(Content));
  const auto compressed = StoredCompressedSize.value_or(static_cast<std::uint32_t>(data.size()));
  const auto inflated = StoredInflatedSize.value_or(static_cast<std::uint32_t>(Content.size()));
  ByteBuilder bytes;
  bytes.Ascii("PK")
      .U8(3)
      .U8(4)
      .Le16(20)  // version needed: 2.0
      .Le16(static_cast<std::uint16_t>(Flags | (DataDescriptor ? 1u << 3 : 0u)))
      .Le16(Method)
      .Le16(0)  // time
      .Le16(0)  // date
      .Le32(DataDescriptor ? 0 : crc)
      .Le32(DataDescriptor ? 0 : compressed)
      .Le32(DataDescriptor ? 0 : inflated)
      .Le16(static_cast<std::uint16_t>(Name.size()))
      .Le16(0)  // no extra field
      .Ascii(Name)
      .Append(data);
  // With a descriptor the header holds zeros for these three fields, so the true or overridden
  // values appear only here, after the data.
  if (DataDescriptor) {
    if (DescriptorSignature) bytes.Ascii("PK").U8(7).U8(8);
    bytes.Le32(crc).Le32(compressed).Le32(inflated);
  }
  return bytes.Build();
}

std::vector<std::uint8_t> GzipMemberFixture::Build() const {
  // Each bit added below announces an optional field. The fields must then follow in the order
  // extra, name, comment, header check, because a reader finds them by the flags and that order
  // alone.
  std::uint8_t flags = ReservedFlags;
  if (HeaderCrc) flags |= 1u << 1;
  if (!Extra.empty()) flags |= 1u << 2;
  if (FileName) flags |= 1u << 3;
  if (Comment) flags |= 1u << 4;
  ByteBuilder bytes;
  bytes.U8(FirstByte).U8(SecondByte).U8(8).U8(flags).Le32(0).U8(0).U8(3);  // Unix
  if (!Extra.empty()) bytes.Le16(static_cast<std::uint16_t>(Extra.size())).Append(Extra);
  if (FileName) bytes.Ascii(*FileName).U8(0);
  if (Comment) bytes.Ascii(*Comment).U8(0);
  if (HeaderCrc) bytes.Le16(0);
  bytes.Append(Deflated(Content))
      .Le32(StoredCrc.value_or(Crc32Of(Content)))
      .Le32(StoredSize.value_or(static_cast<std::uint32_t>(Content.size())));
  return bytes.Build();
}

std::vector<std::uint8_t> ZlibStreamFixture::Build() const {
  std::uint8_t flg = 0;
  // The two header bytes, read as one big-endian number, must be a multiple of 31. For 0x78 the
  // search starts at 30720, which leaves 30, so it stops at a flag byte of 1.
  if (Flg) {
    flg = *Flg;
  } else {
    while ((Cmf * 256 + flg) % 31 != 0) ++flg;
  }
  const std::uint32_t adler = StoredAdler.value_or(Adler32Of(Content));
  // The Adler-32 goes out big-endian, unlike the little-endian CRC of gzip.
  return ByteBuilder().U8(Cmf).U8(flg).Append(Deflated(Content, Level)).Be32(adler).Build();
}

}  // namespace zephran::testing
