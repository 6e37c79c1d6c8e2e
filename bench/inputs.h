// Large scan inputs, generated block by block so that their size costs no memory.
#pragma once

#include <cstdint>
#include <string>

namespace zephran::bench {

enum class InputKind {
  NoFinds,     // random bytes
  Finds,       // random bytes with a real RIFF wave every 10 MiB
  NearMisses,  // the signatures' first bytes everywhere, and their first two or three bytes
  Dense,       // a false signature of some slot every 8 bytes
  Fragments,   // "MTM", "RIFF" and "MThd" fragments with bogus headers, 64 bytes apart
  FfRich,      // random bytes, a quarter of them FFh, never followed by an MPEG frame's second
               // byte (FBh, FAh, F3h, F2h, E3h, E2h)
  Wave,        // one RIFF wave of the whole file's size: a find to copy out
  FfSyncs,     // every other byte FFh, the others random: an MPEG frame sync every 85 bytes
};

const char* InputName(InputKind kind);

// Files crafted to make the recognisers' walks long (built whole in memory, at most a few MiB).
enum class HostileKind {
  XmSlidingInstruments,  // 65,535 instruments of 65,535 sample headers each, runs sliding
  MidiChainDropped,      // 1 MiB of header-in-track units whose chain runs past the end
  MidiChainFinds,        // 1 MiB of header-in-track units, every hit a find
  VocHeadersIntoChain,   // 2,978 headers in 64 KiB into one 1 MiB chain of empty blocks
  S3mDistinctTables,     // 1 MiB of "SCRM" 8 bytes apart with differing tables
  ItHeadersIntoChain,    // 2,600 "IMPM" headers into one chain of 131,072 empty blocks, dropped
  OggChainOfStreams,     // 1 MiB of one-page Ogg streams chained, every page a find
  Mp3ReservedEmphasis,   // 1 MiB of 24-byte MPEG frames with the reserved emphasis (/STRICT)
  Id3FramesOfHeaders,    // 1 MiB of 20-byte ID3v2.3 units, each frame's data the next header
  Id3HugeFrames,         // 1 MiB of unsynchronised ID3v2.3 units with a frame of 7FFFFFF0h
  Mp3FramesInApeItems,   // 1 MiB of four MPEG frames and an APE item holding the next four
  Id3TagsBeforeDropped,  // 1 MiB of those ID3v2.3 units ending at frames /STRICT drops
  ItMarksRepeated,       // 1 MiB of "IMPM" over and over
  ItFullCounts,          // 4 MiB of headers 192 bytes apart with 65,535 of every count
  ItSharedSamples,       // 600 modules sharing 170 compressed samples of 3,000 blocks of 01h
  OggOpenings,           // 19,418 pages opening streams of distinct serials, then 4 more
  OggLongPages,          // 4 MiB of "OggS" 00h 02h FFh FFh FFh FFh
  FlacFirstFrames,       // 1 MiB of 48-byte units: "fLaC", STREAMINFO, a frame header
  FlacPaddingStarts,     // 4 MiB of PADDING blocks holding "fLaC" and a STREAMINFO
  FlacLongResiduals,     // 1 MiB of streams 1 KiB apart, a residual of zeros running on
};

const char* HostileName(HostileKind kind);
void WriteHostileInput(HostileKind kind, const std::string& path);

// Compressed files crafted against "/DEEP" (written by zlib; the largest takes 1 GiB).
enum class DeepKind {
  NestedZipBomb,          // zips of zips, 16 entries a level, 5 levels: 16^5 x 4 GiB of zeros
  GzipOfZeros,            // one gzip member of 1 GiB of zeros
  EndlessEmptyBlocks,     // a zlib header, then 1 GiB of empty stored blocks, never the last
  FalseZlibHeaders,       // 1 GiB of random bytes, a zlib header every 64 bytes on average
  ManyEmptyEntries,       // a zip of 100,000 deflated empty entries
  HeadersInStoredBlocks,  // 1 MiB of stored blocks of 2 bytes, each a zlib header
};

const char* DeepName(DeepKind kind);
void WriteDeepInput(DeepKind kind, const std::string& path);

// Writes `size` bytes of the kind to `path` (the same bytes every time).
void WriteInput(InputKind kind, std::uint64_t size, const std::string& path);

}  // namespace zephran::bench
