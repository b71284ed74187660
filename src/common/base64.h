#pragma once
// Base64 with the standard alphabet and "=" padding, without line breaks (data URLs in SVG).

#include <cstdint>
#include <span>
#include <string>

namespace tarnwick {

void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace tarnwick
