// Splitting Python source into its logical lines. Plain C++ on UTF-8.
//
// Python's own tokenizer cannot do this for us: container source need not be valid Python, and an
// include directive such as $extens("x') is not.
#pragma once

#include <string_view>
#include <vector>

namespace kestro {

// One or more whole lines: a line break inside a string or brackets, or after a backslash, does not
// end it.
struct LogicalLine {
  std::string_view text;  // with its final line break
  bool complete;          // false if the source ended inside a string or brackets

  std::string_view margin() const { return text.substr(0, text.find_first_not_of(" \t\f")); }
  // As in Python, a form feed starts the indentation afresh.
  std::string_view indentation() const { return margin().substr(margin().rfind('\f') + 1); }
  std::string_view content() const { return text.substr(margin().size()); }
  // Blank lines and comments are not, and their indentation means nothing.
  bool is_statement() const {
    return !content().empty() && !content().starts_with('\n') && !content().starts_with('#');
  }
};

// Only "\n" ends a line. Together, the logical lines are the whole source.
std::vector<LogicalLine> logical_lines(std::string_view source);

}  // namespace kestro
