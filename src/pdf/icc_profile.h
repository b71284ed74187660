#pragma once
// The sRGB ICC profile every colour and image of a document is written in. It comes from
// LittleCMS, made once per process, with a fixed creation date so that its bytes never change.

#include <cstdint>
#include <span>

namespace tarnwick::pdf {

// The profile's bytes, valid for the life of the process.
std::span<const std::uint8_t> srgb_icc_profile();

}  // namespace tarnwick::pdf
