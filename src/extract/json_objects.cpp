/*
 * Builds each report object in a single chain: JsonLine takes the object's type, the calls after
 * it add fields in output order, and Finish yields the string. No state is kept between calls.
 * Paths and titles go through the Text calls, which take a second key for the bytes; kinds,
 * extensions, output names and messages go in as plain strings.
 */
#include "extract/json_objects.h"

#include "extract/json_text.h"

namespace zephran {

std::string JsonFileLine(std::string_view path, std::int64_t size) {
  return JsonLine("file").Text("path", "path_bytes", path).Number("size", size).Finish();
}

std::string JsonExecutableLine(std::optional<std::string_view> packer) {
  return JsonLine("executable").StringOrNull("packer", packer).Finish();
}

std::string JsonFindLine(const JsonFind& find) {
  // Widens the int to the 64-bit optional handed to NumberOrNull; no channel count stays empty.
  std::optional<std::int64_t> channels;
  if (find.Channels) channels = *find.Channels;
  return JsonLine("find")
      .Text("path", "path_bytes", find.Path)
      .String("kind", find.Kind)
      .String("extension", find.Extension)
      .Number("offset", find.Offset)
      .Number("size", find.Size)
      .TextOrNull("title", "title_bytes", find.Title)
      .NumberOrNull("channels", channels)
      .Finish();
}

std::string JsonSavedLine(std::string_view name, bool complete) {
  return JsonLine("saved").String("name", name).Boolean("complete", complete).Finish();
}

std::string JsonErrorLine(std::string_view message, std::string_view path) {
  return JsonLine("error").String("message", message).Text("path", "path_bytes", path).Finish();
}

std::string JsonEndLine(int exitCode) { return JsonLine("end").Number("exit", exitCode).Finish(); }

}  // namespace zephran
