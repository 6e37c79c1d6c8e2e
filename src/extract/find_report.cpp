/*
 * Turns what is known of a find into console lines, numbered in print order by ReportLine. Show
 * works out the furthest line the find can fill and prints from LinesDone_ up to it, so that
 * counter carries the progress from one call to the next. PrintFindReport runs the same path on a
 * fresh reporter, which starts at the first line.
 */
#include "extract/find_report.h"

#include "console/text.h"

namespace zephran {

std::string FormatHex32(std::int64_t value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  const bool fitsInEightDigits =
      value >= -(std::int64_t{1} << 31) && value < (std::int64_t{1} << 32);
  std::uint64_t pattern = static_cast<std::uint64_t>(value);
  // Clears the sign extension: -1 gives FFFFFFFF rather than sixteen digits, while 2^32 skips the
  // mask and gives 100000000.
  if (fitsInEightDigits) pattern &= 0xFFFFFFFFu;
  std::string digits;
  do {
    digits.insert(digits.begin(), Digits[pattern & 0xF]);
    pattern >>= 4;
  } while (pattern != 0);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  return digits;
}

void PrintKindLine(RunState& run, std::string_view kind) {
  run.Con.Write("\n");
  run.Con.Write(kind);
  run.Con.Write("\n");
}

void PrintChannelLine(RunState& run, std::string_view channels) {
  std::string line = "Число каналов: ";
  // The cast keeps bytes from 80h up from turning negative where char is signed.
  for (char c : channels) line += Cp866Glyph(static_cast<std::uint8_t>(c));
  run.Con.Write(line + "\n");
}

void PrintTitleLine(RunState& run, const FindTitle& title) {
  run.Con.Write(title.Placement == TitlePlacement::NextLine ? "Название: \n" : "Название: ");
  run.Con.Write(Cp866ToUtf8(title.Bytes) + "\n");
}

void PrintSizeAndOffsetLines(RunState& run, std::int64_t size, std::int64_t start) {
  run.Con.Write("Размер: " + std::to_string(size) + " (" + FormatHex32(size) + "h)\n");
  run.Con.Write("Смещение от начала файла: " + std::to_string(start) + " (" + FormatHex32(start) +
                "h)\n");
}

namespace {

enum ReportLine { KindLine, ChannelLine, TitleLine, SizeLines };

// The last line the find holds so far.
int LastLineHeld(const Find& find) {
  // Tested from the last line back, so a size counts even when title and channels are absent.
  if (find.Size) return SizeLines;
  if (find.Title) return TitleLine;
  if (find.Channels) return ChannelLine;
  return KindLine;
}

}  // namespace

void FindReporter::Show(const Find& find) {
  const int last = LastLineHeld(find);
  // A line passed over for want of a value counts as done: channels that turn up after the title
  // was shown stay unprinted.
  for (; LinesDone_ <= last; ++LinesDone_) {
    switch (LinesDone_) {
      case KindLine:
        PrintKindLine(Run_, find.Kind);
        break;
      case ChannelLine:
        if (find.Channels) PrintChannelLine(Run_, *find.Channels);
        break;
      case TitleLine:
        if (find.Title) PrintTitleLine(Run_, *find.Title);
        break;
      case SizeLines:
        // Reached only when `last` is SizeLines, hence with a size present.
        PrintSizeAndOffsetLines(Run_, *find.Size, find.Start);
        break;
    }
  }
}

void PrintFindReport(RunState& run, const Find& find) { FindReporter(run).Show(find); }

}  // namespace zephran
