/*
 * Turns JSON Lines text into C++ values by handing the parsing to a python3 child process.
 * ParseJsonLines() sends the text to the script through RunParser(), which returns the script's
 * output: a status line, then either a reason or one row per object and field. The rows are split
 * at spaces, and ValueFrom() and FromHex() turn them back into typed values. The row format is
 * thus shared by the script and the reading loop, and the two must change together. DecodeBase64()
 * stands apart and needs no child process.
 */
#include "support/json_parse.h"

#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>

namespace zephran::testing {

namespace {

// Reads standard input as JSON Lines and writes one row per field: line number, key, type and
// value, the key and string values in hexadecimal UTF-8 so that any character survives.
// Anything that is not strict, flat JSON Lines (or a *_bytes field that is not canonical base64)
// makes it print "error" and the reason.
constexpr const char* ParserScript = R"PY(
import base64, json, sys
def fields(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("a key twice")
    return dict(pairs)
def reject(name):
    raise ValueError("not JSON: " + name)
try:
    text = sys.stdin.buffer.read().decode("utf-8")
    if text and not text.endswith("\n"):
        raise ValueError("the last line has no line end")
    rows = []
    for number, line in enumerate(text.split("\n")[:-1]):
        value = json.loads(line, object_pairs_hook=fields, parse_constant=reject,
                           parse_float=lambda f: reject(f))
        if type(value) is not dict:
            raise ValueError("line %d is no object" % number)
        rows.append("%d line" % number)
        for key, v in value.items():
            if v is None:
                kind, shown = "null", ""
            elif type(v) is bool:
                kind, shown = "bool", "true" if v else "false"
            elif type(v) is int:
                kind, shown = "number", str(v)
            elif type(v) is str and key.endswith("_bytes"):
                decoded = base64.b64decode(v, validate=True)
                if base64.b64encode(decoded).decode("ascii") != v:
                    raise ValueError("line %d: %s is not canonical base64" % (number, key))
                kind, shown = "string", v.encode("utf-8").hex()
            elif type(v) is str:
                kind, shown = "string", v.encode("utf-8").hex()
            elif key == "inner" and type(v) is list and all(
                    type(link) is dict and all(type(x) in (str, int, type(None))
                                               for x in link.values()) for link in v):
                kind = "list"
                shown = json.dumps(v, separators=(",", ":"), ensure_ascii=False).encode().hex()
            else:
                raise ValueError("line %d: %s is not flat" % (number, key))
            rows.append("%d %s %s %s" % (number, key.encode("utf-8").hex(), kind, shown))
    print("ok")
    print("\n".join(rows))
except Exception as failure:
    print("error")
    print(failure)
)PY";

// Takes two digits per byte, so "6b6579" gives "key" and an empty string gives an empty result.
// Hexadecimal keeps spaces and line ends inside a value from breaking up its row.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Runs python3 on the script with `input` on its standard input; its standard output.
std::string RunParser(const std::string& input) {
  // The parent writes to in[1] and the child reads in[0]; the child writes to out[1] and the
  // parent reads out[0].
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // The child must drop its own copy of in[1], or its standard input would never reach the end.
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execlp("python3", "python3", "-c", ParserScript, static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, and the non-zero status makes the parent throw.
    _exit(127);
  }
  // Without closing out[1] here, the read loop below would wait forever, as the parent itself
  // would still hold a write end.
  close(in[0]);
  close(out[1]);
  // Writing on a second thread while this one reads keeps a full pipe in either direction from
  // blocking both processes.
  std::thread feeder([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t put = write(in[1], rest.data(), rest.size());
      if (put <= 0) break;
      // write may take only part of the data, so the loop goes on with what is left.
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
    // Marks the end of the input, which the script waits for before it parses anything.
    close(in[1]);
  });
  std::string result;
  char block[65536];
  ssize_t got;
  while ((got = read(out[0], block, sizeof block)) > 0) result.append(block, got);
  close(out[0]);
  // The thread uses input and in by reference, so it must finish before this function returns.
  feeder.join();
  int status = 0;
  waitpid(child, &status, 0);
  // The script catches its own exceptions and still exits with 0, so bad JSON does not end up
  // here; it comes back as an "error" reply.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("python3 could not be run");
  }
  return result;
}

// Strings and lists arrive in hexadecimal, while booleans and numbers arrive as plain text.
JsonValue ValueFrom(const std::string& kind, const std::string& shown) {
  if (kind == "null") return JsonNull();
  if (kind == "bool") return {JsonValue::Type::Boolean, shown};
  if (kind == "number") return {JsonValue::Type::Number, shown};
  if (kind == "list") return {JsonValue::Type::List, FromHex(shown)};
  return JsonText(FromHex(shown));
}

}  // namespace

ParsedLines ParseJsonLines(const std::string& text) {
  std::istringstream rows(RunParser(text));
  ParsedLines parsed;
  std::string status;
  std::getline(rows, status);
  if (status != "ok") {
    std::getline(rows, parsed.Error);
    // An empty Error means success to callers, so a failure without a reason needs a text of its
    // own.
    if (parsed.Error.empty()) parsed.Error = "the parser said nothing";
    return parsed;
  }
  std::string row;
  while (std::getline(rows, row)) {
    std::istringstream fields(row);
    std::size_t number = 0;
    std::string key;
    std::string kind;
    std::string shown;
    fields >> number >> key;
    // No key can be mistaken for this marker, since keys come in hexadecimal and "line" is not.
    // The input {"a":1} gives the rows "0 line" and "0 61 number 1"; the first adds the object
    // that the second fills.
    if (key == "line") {
      parsed.Objects.emplace_back();
      continue;
    }
    // For null or an empty string nothing follows the kind, and shown stays empty.
    fields >> kind >> shown;
    parsed.Objects.at(number)[FromHex(key)] = ValueFrom(kind, shown);
  }
  return parsed;
}

// Collects 6 bits per character and emits a byte once 8 are there. In "TWE=", T and W (19 and 22)
// make 12 bits that yield 0x4D and leave 4; E (4) brings them to 10 and yields 0x61, so the result
// is "Ma".
std::string DecodeBase64(const std::string& text) {
  static const std::string Digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    // Decoding stops at the first padding character, and leftover bits are dropped unchecked. The
    // script's round trip is what tests for canonical base64.
    if (c == '=') break;
    const std::size_t digit = Digits.find(c);
    if (digit == std::string::npos) throw std::runtime_error("not base64");
    group = (group << 6) | static_cast<std::uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Older bits stay in group above the wanted byte; the mask removes them, and unsigned shifts
      // let them fall off the top.
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

}  // namespace zephran::testing
