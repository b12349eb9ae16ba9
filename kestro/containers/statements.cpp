#include "kestro/containers/statements.hpp"

#include <algorithm>
#include <string>

namespace kestro {
namespace {

// Something that has been opened, and inside which a logical line cannot end.
struct Opening {
  enum Kind {
    kBrackets,
    kString,
    kFormatString,  // f"…"
    kField,         // the expression of a {…} in one, which may hold any code
    kFormat,        // what follows that expression's colon
  };
  Kind kind;
  std::string_view quote = {};
};

bool is_name_character(unsigned char c) {
  return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

bool ends_with_format_prefix(std::string_view code) {
  const auto start = std::find_if_not(code.rbegin(), code.rend(), is_name_character).base();
  std::string prefix(start, code.end());
  for (char& c : prefix) c |= 'a' - 'A';
  return prefix == "f" || prefix == "fr" || prefix == "rf";
}

class Scanner {
 public:
  explicit Scanner(std::string_view source) : source_(source) {}

  bool at_end() const { return position_ == source_.size(); }

  LogicalLine next() {
    const std::size_t start = position_;
    while (!at_end() && !(open_.empty() && accept("\n"))) step();
    return {source_.substr(start, position_ - start), open_.empty()};
  }

 private:
  void step() {
    if (inside(Opening::kString) || inside(Opening::kFormatString)) return step_in_string();
    if (inside(Opening::kFormat)) return step_in_format();
    step_in_code();
  }

  void step_in_code() {
    if (skip_directive() || open_string()) return;
    switch (take()) {
      case '#': return skip(rest_of_line().size());
      case '\\': return skip(1);
      case '(':
      case '[':
      case '{': return open_.push_back({Opening::kBrackets});
      case ')':
      case ']':
      case '}':
        if (!open_.empty()) open_.pop_back();
        return;
      case ':':
        if (inside(Opening::kField)) open_.back().kind = Opening::kFormat;
        return;
    }
  }

  void step_in_string() {
    const std::string_view quote = open_.back().quote;
    // A short string that is never closed spoils its own line and no other.
    const bool unterminated = quote.size() == 1 && rest().starts_with('\n');
    if (unterminated || accept(quote)) return open_.pop_back();
    if (inside(Opening::kFormatString)) {
      if (accept("{{")) return;
      if (accept("{")) return open_.push_back({Opening::kField});
    }
    // A backslash hides the next character, in raw strings too, but never a field's brace.
    if (take() == '\\' && !rest().starts_with('{')) skip(1);
  }

  void step_in_format() {
    const char c = take();
    if (c == '{') open_.push_back({Opening::kField});
    if (c == '}') open_.pop_back();
  }

  bool open_string() {
    const std::string_view before = source_.substr(0, position_);
    for (std::string_view quote : {R"(""")", "'''", R"(")", "'"}) {
      if (!accept(quote)) continue;
      const bool formatted = ends_with_format_prefix(before);
      open_.push_back({formatted ? Opening::kFormatString : Opening::kString, quote});
      return true;
    }
    return false;
  }

  // The quotes of an include directive need not match, so it is not read as code.
  bool skip_directive() {
    constexpr std::size_t kNameStart = std::string_view("$extens('").size();
    if (!rest().starts_with("$extens('") && !rest().starts_with("$extens(\"")) return false;
    const std::string_view line = rest_of_line();
    const std::size_t end =
        std::min(line.find("')", kNameStart + 1), line.find("\")", kNameStart + 1));
    if (end == line.npos) return false;
    skip(end + 2);
    return true;
  }

  bool inside(Opening::Kind kind) const { return !open_.empty() && open_.back().kind == kind; }
  std::string_view rest() const { return source_.substr(position_); }
  std::string_view rest_of_line() const { return rest().substr(0, rest().find('\n')); }
  char take() { return source_[position_++]; }
  void skip(std::size_t count) { position_ += std::min(count, rest().size()); }
  bool accept(std::string_view token) {
    const bool found = rest().starts_with(token);
    if (found) skip(token.size());
    return found;
  }

  std::string_view source_;
  std::size_t position_ = 0;
  std::vector<Opening> open_;
};

}  // namespace

std::vector<LogicalLine> logical_lines(std::string_view source) {
  std::vector<LogicalLine> lines;
  for (Scanner scanner(source); !scanner.at_end();) lines.push_back(scanner.next());
  return lines;
}

}  // namespace kestro
