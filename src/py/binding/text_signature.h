#pragma once
// Reading the text signature at the head of a docstring, "name(a, b=1)\n--\n\n...", the form the
// interpreter turns into `__text_signature__`. Everything here is constexpr, so that the
// parameter tables can be checked against their docstrings at compile time; it needs nothing of
// the interpreter.
//
// A parameter list is split at its top-level commas: commas inside parentheses, brackets, braces
// and quoted strings belong to a default ("spans=(1, 2)", "sep=', '"). Each item is the receiver
// ("$self", first only), a marker ("/" ends the positional-only parameters, "*" begins the
// keyword-only ones), "*args", "**kwargs", or a name with an optional "=default" whose text is
// kept as written.

#include <cstddef>
#include <string_view>

namespace tarnwick::py {

struct SignatureItem {
  enum class Kind {
    Receiver,            // "$self"
    PositionalOnlyEnd,   // "/"
    KeywordOnlyStart,    // "*"
    VarPositional,       // "*args"
    VarKeyword,          // "**kwargs"
    Parameter,           // "name" or "name=default"
  };

  Kind kind = Kind::Parameter;
  std::string_view name;          // without "$", "*" or "**"
  std::string_view default_text;  // as written, spaces around it dropped
  bool has_default = false;

  constexpr bool operator==(const SignatureItem&) const = default;
};

namespace signature_text {

constexpr bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t'; }

constexpr std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

constexpr bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Walks text a character at a time, knowing whether each one sits at the top level: outside
// every bracket pair and every quoted string.
class Nesting {
 public:
  // Takes in the character at `text[i]` and returns how many characters it used: 2 for a
  // backslash escape inside a string, else 1. A closing bracket that does not match the innermost
  // open one, or nesting deeper than any signature needs, breaks the walk for good.
  constexpr std::size_t step(std::string_view text, std::size_t i) {
    const char c = text[i];
    if (quote_ != 0) {
      if (c == '\\' && i + 1 < text.size()) return 2;
      if (c == quote_) quote_ = 0;
      return 1;
    }
    if (c == '"' || c == '\'') {
      quote_ = c;
    } else if (c == '(' || c == '[' || c == '{') {
      if (depth_ == kMaxDepth) {
        broken_ = true;
      } else {
        open_[depth_++] = c;
      }
    } else if (c == ')' || c == ']' || c == '}') {
      const char opener = c == ')' ? '(' : c == ']' ? '[' : '{';
      if (depth_ == 0 || open_[depth_ - 1] != opener) {
        broken_ = true;
      } else {
        --depth_;
      }
    }
    return 1;
  }

  constexpr bool at_top() const { return quote_ == 0 && depth_ == 0 && !broken_; }
  constexpr bool balanced() const { return !broken_; }

 private:
  static constexpr std::size_t kMaxDepth = 32;
  char open_[kMaxDepth] = {};
  std::size_t depth_ = 0;
  char quote_ = 0;
  bool broken_ = false;
};

// The position of the first top-level `separator` in `text`, or npos; also npos when the
// brackets or quotes do not balance before it.
constexpr std::size_t find_top_level(std::string_view text, char separator) {
  Nesting nesting;
  for (std::size_t i = 0; i < text.size();) {
    if (nesting.at_top() && text[i] == separator) return i;
    i += nesting.step(text, i);
    if (!nesting.balanced()) return std::string_view::npos;
  }
  return std::string_view::npos;
}

// True when `text` closes every bracket and string it opens.
constexpr bool balanced(std::string_view text) {
  Nesting nesting;
  for (std::size_t i = 0; i < text.size();) i += nesting.step(text, i);
  return nesting.at_top();
}

}  // namespace signature_text

// The parameter list of the text signature that begins `doc`, read item by item:
//
//   TextSignature signature("to_png($self, dpi=200.0)\n--\n\n...", "to_png");
//   SignatureItem item;
//   while (signature.next(item)) { ... }
//   if (!signature.valid()) { ... }
//
// Valid when the docstring begins with "{function}(", the parentheses close with ")\n--\n\n"
// (the marker the interpreter looks for; the list may run over several lines), and every item is
// well formed: brackets and quotes balanced, a name an identifier, "$" only on the first item.
class TextSignature {
 public:
  constexpr TextSignature(std::string_view doc, std::string_view function) {
    constexpr std::string_view kEnd = ")\n--\n\n";
    if (!doc.starts_with(function) || doc.substr(function.size(), 1) != "(") return;
    const std::string_view rest = doc.substr(function.size() + 1);
    const std::size_t close = signature_text::find_top_level(rest, ')');
    if (close == std::string_view::npos || rest.substr(close, kEnd.size()) != kEnd) return;
    remaining_ = rest.substr(0, close);
    valid_ = signature_text::balanced(remaining_);
    // "f()" has no items; "f(a, b,)" ends with the comma Python allows.
    if (signature_text::trim(remaining_).empty()) remaining_ = {};
    done_ = remaining_.empty();
  }

  constexpr bool valid() const { return valid_; }

  // The next item, false at the end of the list or at the first malformed item (which makes the
  // signature invalid).
  constexpr bool next(SignatureItem& item) {
    if (!valid_ || done_) return false;
    const std::size_t comma = signature_text::find_top_level(remaining_, ',');
    const std::string_view text = signature_text::trim(remaining_.substr(0, comma));
    if (comma == std::string_view::npos) {
      done_ = true;
    } else {
      remaining_.remove_prefix(comma + 1);
      done_ = signature_text::trim(remaining_).empty();  // a trailing comma
    }
    if (!read_item(text, item)) {
      valid_ = false;
      return false;
    }
    ++index_;
    return true;
  }

 private:
  constexpr bool read_item(std::string_view text, SignatureItem& item) const {
    item = SignatureItem{};
    if (text == "/") {
      item.kind = SignatureItem::Kind::PositionalOnlyEnd;
      return index_ > 0;
    }
    if (text == "*") {
      item.kind = SignatureItem::Kind::KeywordOnlyStart;
      return true;
    }
    if (text.starts_with("**")) {
      item.kind = SignatureItem::Kind::VarKeyword;
      item.name = text.substr(2);
      return signature_text::is_identifier(item.name);
    }
    if (text.starts_with("*")) {
      item.kind = SignatureItem::Kind::VarPositional;
      item.name = text.substr(1);
      return signature_text::is_identifier(item.name);
    }
    if (text.starts_with("$")) {
      item.kind = SignatureItem::Kind::Receiver;
      item.name = text.substr(1);
      return index_ == 0 && signature_text::is_identifier(item.name);
    }
    const std::size_t equals = signature_text::find_top_level(text, '=');
    item.name = signature_text::trim(text.substr(0, equals));
    if (equals != std::string_view::npos) {
      item.has_default = true;
      item.default_text = signature_text::trim(text.substr(equals + 1));
      if (item.default_text.empty()) return false;
    }
    return signature_text::is_identifier(item.name);
  }

  std::string_view remaining_;
  std::size_t index_ = 0;
  bool valid_ = false;
  bool done_ = true;
};

}  // namespace tarnwick::py
