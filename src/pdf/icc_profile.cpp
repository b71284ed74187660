#include "pdf/icc_profile.h"

#include <lcms2.h>

#include <cstring>
#include <vector>

#include "common/fault.h"

namespace tarnwick::pdf {

namespace {

// LittleCMS stamps a new profile with the time it was made; documents carry this date instead,
// so that the same scene gives the same bytes in any process.
constexpr cmsDateTimeNumber kProfileDate{2000, 1, 1, 0, 0, 0};

std::vector<std::uint8_t> save_profile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  std::vector<std::uint8_t> bytes;
  if (cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  if (bytes.size() < sizeof(cmsICCHeader)) {
    raise_fault("LittleCMS could not serialise the sRGB profile");
  }
  return bytes;
}

// The header holds its numbers big-endian.
cmsUInt16Number big_endian(cmsUInt16Number v) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  cmsUInt16Number out = 0;
  std::memcpy(&out, bytes, sizeof out);
  return out;
}

std::vector<std::uint8_t> make_srgb_profile() {
  cmsHPROFILE made = cmsCreate_sRGBProfile();
  if (made == nullptr) raise_fault("LittleCMS could not create the sRGB profile");
  std::vector<std::uint8_t> bytes = save_profile(made);
  // The date goes into the saved header; LittleCMS then reads the profile back, computes its
  // identifier over the fixed date and writes it out again.
  cmsICCHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  header.date = {big_endian(kProfileDate.year),    big_endian(kProfileDate.month),
                 big_endian(kProfileDate.day),     big_endian(kProfileDate.hours),
                 big_endian(kProfileDate.minutes), big_endian(kProfileDate.seconds)};
  std::memcpy(bytes.data(), &header, sizeof header);
  cmsHPROFILE dated = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (dated == nullptr) raise_fault("LittleCMS could not read the sRGB profile back");
  if (!cmsMD5computeID(dated)) {
    cmsCloseProfile(dated);
    raise_fault("LittleCMS could not compute the sRGB profile's identifier");
  }
  return save_profile(dated);
}

}  // namespace

std::span<const std::uint8_t> srgb_icc_profile() {
  static const std::vector<std::uint8_t> profile = make_srgb_profile();
  return profile;
}

}  // namespace tarnwick::pdf
