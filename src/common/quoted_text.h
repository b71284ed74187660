#pragma once
// User text quoted inside an error message: wrapped in double quotes, with double quotes and
// backslashes escaped by a backslash and control characters written as escapes (\t, \r, \n, \0,
// else \u{hex}), so that a message never carries raw control bytes and the text's ends are
// visible.

#include <string>
#include <string_view>

namespace tarnwick {

// `text` is UTF-8.
std::string quoted_text(std::string_view text);

}  // namespace tarnwick
