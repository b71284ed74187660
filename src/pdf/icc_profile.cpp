#include "pdf/icc_profile.h"

#include <lcms2.h>

#include <vector>

#include "common/fault.h"

namespace tarnwick::pdf {

namespace {

std::vector<std::uint8_t> make_srgb_profile() {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  if (profile == nullptr) raise_fault("LittleCMS could not create the sRGB profile");
  cmsUInt32Number size = 0;
  std::vector<std::uint8_t> bytes;
  if (cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  if (bytes.empty()) raise_fault("LittleCMS could not serialise the sRGB profile");
  return bytes;
}

}  // namespace

std::span<const std::uint8_t> srgb_icc_profile() {
  static const std::vector<std::uint8_t> profile = make_srgb_profile();
  return profile;
}

}  // namespace tarnwick::pdf
