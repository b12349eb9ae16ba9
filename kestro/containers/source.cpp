#include "kestro/containers/source.hpp"

#include <algorithm>

#include "kestro/containers/statements.hpp"
#include "kestro/python/define.hpp"
#include "kestro/python/files.hpp"

namespace kestro::source {
namespace {

constexpr const char* kDirectivePattern = R"((\s*)\$extens\(['\"](.+?)['\"]\))";

std::string with_line_feeds(std::string_view text) {
  std::string result;
  char previous = '\0';
  for (const char c : text) {
    if (c != '\n' || previous != '\r') result += c == '\r' ? '\n' : c;
    previous = c;
  }
  return result;
}

Object included_text(const Object& match) {
  const auto [indent, file_name] = match.call("groups").unpack<2>();
  py::list lines;
  for (py::handle line : read_text(file_name).call("splitlines")) lines.append(indent + line);
  return Object("\n").call("join", lines);
}

}  // namespace

Object without_decorators(const Object& code) {
  const std::string text = with_line_feeds(to_utf8(code));
  std::string kept;
  std::size_t outermost = std::string::npos;
  for (const LogicalLine& line : logical_lines(text)) {
    if (line.is_statement()) outermost = std::min(outermost, line.indentation().size());
    // One that never ends is kept, or the rest of the source would vanish with it.
    const bool is_decorator = line.content().starts_with('@') && line.complete;
    if (!is_decorator || line.indentation().size() > outermost) kept += line.text;
  }
  if (kept.ends_with('\n')) kept.pop_back();
  return from_utf8(kept);
}

Object dedented(const Object& code) {
  const std::string text = with_line_feeds(to_utf8(code));
  const std::vector<LogicalLine> lines = logical_lines(text);
  const auto first = std::ranges::find_if(lines, &LogicalLine::is_statement);
  if (first == lines.end() || first->indentation().empty()) return code;

  const std::size_t outer = first->indentation().size();
  std::string result;
  for (const LogicalLine& line : lines) {
    if (line.indentation().size() >= outer) {
      result.append(line.indentation().substr(outer)).append(line.content());
    } else if (line.is_statement() && !line.content().starts_with("$extens")) {
      return code;  // Not one indented block; the compiler will say so.
    } else {
      result.append(line.text);
    }
  }
  return from_utf8(result);
}

Object extens(const Object& code) {
  if (code.is_text() && !code.contains("$extens")) return code;
  const Object replacer = local_function("extens", "replacer(match)", included_text);
  return global("re").call("sub", kDirectivePattern, replacer, code);
}

}  // namespace kestro::source
