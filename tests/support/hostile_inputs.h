// Files crafted to make the recognisers' walks as long as their fields allow: shared by the
// tests that bound the work of a walk and by the benchmarks that time the scan on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zephran::testing {

// An extended module of `instruments` instruments 40 bytes apart, each with `samples` sample
// headers; the runs of sample headers slide 40 bytes from one instrument to the next, and
// lengths that wrap lead each instrument to where the next begins. No instrument start comes
// round again. The module's measured size is SlidingXmSize(instruments).
std::vector<std::uint8_t> SlidingXmInstruments(std::uint16_t instruments, std::uint16_t samples);
std::int32_t SlidingXmSize(std::uint16_t instruments);

// Units of a MIDI header chunk followed by a track chunk whose data is the next unit's header,
// so that the walk of every hit runs along the rest of the chain. With `fits` the last track
// ends at the end of the file and every hit is a find; otherwise its length runs past it and
// every hit is dropped.
std::vector<std::uint8_t> MidiChainOfHeaders(std::size_t units, bool fits);

// `headers` Creative Voice headers of 22 bytes back to back, all pointing to one chain of
// `blocks` empty type-1 blocks after them, which a terminator ends: every header is a find.
std::vector<std::uint8_t> VocHeadersIntoOneChain(std::size_t headers, std::size_t blocks);

// A run of "SCRM" hits 8 bytes apart whose counts and parapointer tables differ from hit to
// hit: each names up to `instruments` instrument headers, about half of them distinct.
std::vector<std::uint8_t> S3mDistinctTables(std::size_t size, std::uint16_t instruments);

// `modules` Impulse Tracker headers 200 bytes apart, all sharing one compressed stereo sample
// header whose data lie at the same offset from each module: the walks of `blocks` empty blocks
// (two bytes each) of the modules run along one chain of zero bytes, each starting 200 bytes
// further on. With `fits` every module is a find of ItChainModuleSize(modules, blocks) bytes;
// otherwise each points at a pattern beyond the file and is dropped after its walk.
std::vector<std::uint8_t> ItHeadersIntoOneBlockChain(std::size_t modules, std::uint32_t blocks,
                                                     bool fits);
std::int64_t ItChainModuleSize(std::size_t modules, std::uint32_t blocks);

// `streams` Ogg streams of one page each (beginning and end of stream at once), chained back to
// back: every page is a hit, and each hit's walk runs to the end of the file.
std::vector<std::uint8_t> OggChainOfOnePageStreams(std::size_t streams);
inline constexpr std::size_t OggOnePageStreamSize = 36;

// "IMPM" over and over: every four bytes a hit whose counts (4D49h of each) make large pointer
// tables, whose pointers ("IMPM" read as numbers) lie far beyond the file.
std::vector<std::uint8_t> ItMarksRepeated(std::size_t size);

// Impulse Tracker headers every 192 bytes, each with 65,535 orders, instruments, samples and
// patterns and every other field zero: the tables of every hit are the headers after it.
std::vector<std::uint8_t> ItHeadersOfFullCounts(std::size_t size);

// `modules` Impulse Tracker headers `ItSharedSampleStride` bytes apart, each pointing at the same
// `samples` compressed 8-bit sample headers, each of `blocks` blocks; the sample data pointers
// (from each module's start) lie on a region of 01h bytes, where every block takes 259 bytes.
// Every module's walks start at positions no module before walked, and every module points at
// a pattern beyond the file, so it is dropped after its walks.
std::vector<std::uint8_t> ItModulesSharingCompressedSamples(std::size_t modules,
                                                            std::size_t samples,
                                                            std::uint32_t blocks);
inline constexpr std::size_t ItSharedSampleStride = 1004;

// `streams` beginning-of-stream pages of distinct serials with correct CRCs, then
// `dataPages` pages of the last serial, the last one ending it: every page opening a stream is
// a hit whose group takes every later page.
std::vector<std::uint8_t> OggOpeningsOfDistinctStreams(std::size_t streams, std::size_t dataPages);

// "OggS", version 0, the beginning-of-stream flag and four FFh over and over: every hit's page
// has 255 segments of about 35 KB in all, whose CRC does not hold.
std::vector<std::uint8_t> OggCapturesWithLongPages(std::size_t size);

// 48-byte units of "fLaC", a last STREAMINFO (largest frame 16 MiB, total samples unknown) and a
// frame header numbered 0: every hit's first frame is searched for a next frame numbered 1,
// which no unit holds.
std::vector<std::uint8_t> FlacUnitsOfFirstFrames(std::size_t size);
inline constexpr std::size_t FlacFirstFrameUnit = 48;

// PADDING blocks each holding "fLaC" and a STREAMINFO that is not the last block, back to back:
// every hit's metadata walk runs through every later PADDING block to the end of the file.
std::vector<std::uint8_t> FlacPaddingOfStreamStarts(std::size_t size);
inline constexpr std::size_t FlacPaddingUnit = 46;

// Streams 1 KiB apart, each a last frame of 65,536 samples with a FIXED subframe of order 0 and
// a Rice parameter of 0, then zero bytes: its residual's unary codes run on through the streams
// after it.
std::vector<std::uint8_t> FlacLongResidualsOfZeros(std::size_t size);
inline constexpr std::size_t FlacLongResidualUnit = 1024;

// The shortest MPEG audio frames: MPEG 2 layer III at 8 kbit/s and 24,000 Hz, 24 bytes each,
// back to back to `size` bytes, every one with the reserved emphasis. Every frame is a hit;
// each walks the frames after it, and /STRICT drops every find for its emphasis.
std::vector<std::uint8_t> Mp3FramesOfReservedEmphasis(std::size_t size);
inline constexpr std::size_t ShortestMp3Frame = 24;

// Units of 20 bytes to `size` bytes: an ID3v2.3 tag header whose tag runs to the end of the
// file and a frame header whose 10 bytes of data are the next unit's tag header, so that the
// frames of every tag run through all later units. No frame is a title, and no audio follows.
std::vector<std::uint8_t> Id3FramesOfTagHeaders(std::size_t size);

// Units of 20 bytes to `size` bytes: an unsynchronised ID3v2.3 tag header whose tag runs to the
// end of the file, and a frame header of size 7FFFFFF0h.
std::vector<std::uint8_t> Id3UnsynchronisedHugeFrames(std::size_t size);

// The units of Id3FramesOfTagHeaders, every tag ending where 100 shortest MPEG frames of the
// reserved emphasis begin: every tag is a find of the frames behind it, which /STRICT drops.
std::vector<std::uint8_t> Id3TagsBeforeDroppedFrames(std::size_t size);

// Units to `size` bytes of four shortest MPEG frames (a stream of its own) and an APE item of
// an APEv2 tag without header whose value holds the next unit's frames: every unit is a find of
// its four frames, and the items after each run on to the end of the file without a footer.
std::vector<std::uint8_t> Mp3FramesInApeItems(std::size_t size);
inline constexpr std::size_t Mp3ApeUnitSize = 4 * ShortestMp3Frame + 11;

}  // namespace zephran::testing
