/*
 * Turns the events of a scan into coloured text on a Console. Methods that write a whole line go
 * through Line, and those that also sound the bell go through FailureLine, which puts BEL in
 * front. Colours are paired: one is set before the text and RestoreSavedAttribute undoes it,
 * within the same method for file and executable lines, but across HitBegins and HitEnds for a
 * find. A find is printed piecemeal: FindBegins resets LinesShown_, and each ShowFind call
 * continues from that count.
 */
#include "report/console_report.h"

#include "console/text.h"
#include "report/messages.h"
#include "version.h"

namespace zephran {

namespace {

std::string_view PackerLine(Packer packer) {
  switch (packer) {
    case Packer::Pklite:
      return PackedByPkliteMessage;
    case Packer::Diet:
      return PackedByDietMessage;
    case Packer::Lzexe:
      return PackedByLzexeMessage;
    case Packer::ProPack:
      return PackedByProPackMessage;
  }
  // Reached only by a value that none of the cases names; Executable then prints an empty line.
  return "";
}

std::string_view FailureText(Failure failure) {
  switch (failure) {
    case Failure::Read:
      return ReadErrorMessage;
    case Failure::Write:
      return WriteErrorMessage;
    case Failure::Critical:
      return CriticalErrorMessage;
  }
  return "";
}

// The order here is the order of printing: LinesShown_ counts through these values as an int, so
// moving an enumerator moves its line in the report.
enum ReportLine { KindLine, ChannelLine, TitleLine, SizeLines };

// The last line the find holds so far.
int LastLineHeld(const Find& find) {
  // Tested from the last line back, so a find with a size but no title still answers SizeLines,
  // and ShowFind passes over the title line for good.
  if (find.Size) return SizeLines;
  if (find.Title) return TitleLine;
  if (find.Channels) return ChannelLine;
  return KindLine;
}

}  // namespace

std::string FormatHex32(std::int64_t value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  const bool fitsInEightDigits =
      value >= -(std::int64_t{1} << 31) && value < (std::int64_t{1} << 32);
  // The conversion works modulo 2^64, so -1 becomes sixteen F digits and the mask below cuts it to
  // FFFFFFFF. A value under -2^31 is left unmasked and keeps all sixteen.
  std::uint64_t pattern = static_cast<std::uint64_t>(value);
  if (fitsInEightDigits) pattern &= 0xFFFFFFFFu;
  std::string digits;
  // The body runs once even for 0, giving "0", which the padding below widens to 00000000.
  do {
    digits.insert(digits.begin(), Digits[pattern & 0xF]);
    pattern >>= 4;
  } while (pattern != 0);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  return digits;
}

void WarnUnknownArgument(Console& con, std::string_view argument) {
  con.WriteDiagnostic(std::string(UnknownArgumentMessage) + PrintablePath(argument) + "\n");
}

void PrintKindLine(Console& con, std::string_view kind) {
  con.Write("\n");
  con.Write(kind);
  con.Write("\n");
}

void PrintChannelLine(Console& con, std::string_view channels) {
  std::string line(ChannelsLabel);
  // The cast keeps bytes from 80h up in the range 128 to 255 where char is signed; without it they
  // would reach Cp866Glyph by way of negative values.
  for (char c : channels) line += Cp866Glyph(static_cast<std::uint8_t>(c));
  con.Write(line + "\n");
}

void PrintTitleLine(Console& con, const FindTitle& title) {
  con.Write(std::string(TitleLabel) + (title.Placement == TitlePlacement::NextLine ? "\n" : ""));
  // UTF-8 titles are shown as file names are: control characters and malformed bytes as "?".
  const std::string text = title.Encoding == TitleEncoding::Utf8
                               ? PrintablePath(std::string(title.Bytes.begin(), title.Bytes.end()))
                               : Cp866ToUtf8(title.Bytes);
  con.Write(text + "\n");
}

// Both numbers appear in decimal and then in hexadecimal: a size of 4660 reads 4660 (00001234h).
void PrintSizeAndOffsetLines(Console& con, std::int64_t size, std::int64_t start) {
  con.Write(std::string(SizeLabel) + std::to_string(size) + " (" + FormatHex32(size) + "h)\n");
  con.Write(std::string(OffsetLabel) + std::to_string(start) + " (" + FormatHex32(start) + "h)\n");
}

void ConsoleReport::Line(std::string_view text) {
  Con_.Write(text);
  Con_.Write("\n");
}

void ConsoleReport::FailureLine(std::string_view text) {
  Con_.Write(Bel);
  Line(text);
}

// The qualifier is needed: inside the class, plain Banner names this method and not the text. The
// two question methods below qualify their texts for the same reason.
void ConsoleReport::Banner() { Con_.Write(zephran::Banner); }

void ConsoleReport::Usage() { Con_.Write(UsageMessage); }

void ConsoleReport::NoFileFound(std::string_view) { FailureLine(NoFilesMessage); }

void ConsoleReport::RunEnds(int) { Con_.RestoreSavedAttribute(); }

void ConsoleReport::FileRefused(std::string_view) { Line(OwnToolMessage); }

void ConsoleReport::FileUnopened(std::string_view path) {
  FailureLine(std::string(CannotOpenFileMessage) + " " + PrintablePath(path));
}

void ConsoleReport::FileBegins(std::string_view path, std::int64_t) {
  Con_.SetColour(PcColour::Yellow);
  Line(PrintablePath(path) + "  ");
  Con_.RestoreSavedAttribute();
}

void ConsoleReport::Executable(const ExecutableNotice& notice) {
  Con_.SetColour(PcColour::LightMagenta);
  Line(ExecutableMessage);
  // The two tests are independent, so a notice can print a named packer, the possibly packed line,
  // both or neither.
  if (notice.NamedPacker) Line(PackerLine(*notice.NamedPacker));
  if (notice.PossiblyPacked) Line(PossiblyPackedMessage);
  Con_.RestoreSavedAttribute();
}

void ConsoleReport::SpinnerStep(std::string_view step) {
  // The backspace goes first so that the new step takes the place of the one before it.
  Con_.Write(Backspace);
  Con_.Write(step);
  Con_.FlushProgress();
}

void ConsoleReport::Failed(Failure failure) { FailureLine(FailureText(failure)); }

void ConsoleReport::FileEnds() {
  Con_.Write(EraseSpinner);
  Con_.Write("\n");
}

// An inner file, or the line of one too large, begins on a line of its own below the spinner
// of the file that holds it; that file's spinner goes on below it.
void ConsoleReport::InnerFileBegins(std::string_view name, std::int64_t size,
                                    std::span<const InnerLink>) {
  Con_.Write(EraseSpinner);
  Con_.Write("\n");
  FileBegins(name, size);
}

void ConsoleReport::InnerFileEnds() {}

void ConsoleReport::InnerFileTooLarge(std::string_view name) {
  Con_.Write(EraseSpinner);
  Con_.Write("\n");
  Line(std::string(InnerFileTooLargeMessage) + PrintablePath(name));
}

void ConsoleReport::HitBegins() {
  Con_.Write(EraseSpinner);
  // The colour stays on after this method returns. ShowFind sets none itself, so its lines depend
  // on HitBegins coming before and HitEnds after.
  Con_.SetColour(PcColour::LightCyan);
}

void ConsoleReport::ShowFind(const Find& find) {
  const int last = LastLineHeld(find);
  for (; LinesShown_ <= last; ++LinesShown_) {
    switch (LinesShown_) {
      case KindLine:
        PrintKindLine(Con_, find.Kind);
        break;
      case ChannelLine:
        if (find.Channels) PrintChannelLine(Con_, *find.Channels);
        break;
      case TitleLine:
        if (find.Title) PrintTitleLine(Con_, *find.Title);
        break;
      case SizeLines:
        // This case is reached only when LastLineHeld found a size, which is why the size is
        // dereferenced without a test.
        PrintSizeAndOffsetLines(Con_, *find.Size, find.Start);
        break;
    }
  }
}

void ConsoleReport::HitEnds() { Con_.RestoreSavedAttribute(); }

void ConsoleReport::SaveQuestion() { Con_.Write(zephran::SaveQuestion); }

void ConsoleReport::SaveBegins(std::string_view name) {
  Line(std::string(WritingToMessage) + PrintablePath(name));
}

// Unlike SaveQuestion, this question sounds the bell and ends its line.
void ConsoleReport::OverwriteQuestion() { FailureLine(zephran::OverwriteQuestion); }

void ConsoleReport::CannotCreate(std::string_view) { FailureLine(CannotCreateMessage); }

}  // namespace zephran
