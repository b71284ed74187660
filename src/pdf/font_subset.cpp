/*
 * Fills a HarfBuzz subset input with the requested glyphs plus glyph 0, the tables to drop and the
 * flags, runs the subsetter on the program's face and copies out the bytes to embed. CFF faces
 * yield only their CFF table, passed through cid_keyed_cff; other faces yield the whole subset
 * file. Each HarfBuzz object sits in a handle that releases it on return.
 */
#include "pdf/font_subset.h"

#include <hb-subset.h>

namespace tarnwick::pdf {

namespace {

using HbSubsetInput =
    std::unique_ptr<hb_subset_input_t, text::HbDeleter<hb_subset_input_t, hb_subset_input_destroy>>;

// Tables no PDF reader uses for a CID font.
constexpr hb_tag_t kDroppedTables[] = {
    HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
    HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'),
    HB_TAG('k', 'e', 'r', 'n'), HB_TAG('D', 'S', 'I', 'G'), HB_TAG('h', 'd', 'm', 'x'),
    HB_TAG('V', 'D', 'M', 'X'), HB_TAG('L', 'T', 'S', 'H'), HB_TAG('g', 'a', 's', 'p'),
    HB_TAG('P', 'C', 'L', 'T'), HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x'),
    HB_TAG('S', 'V', 'G', ' '), HB_TAG('C', 'O', 'L', 'R'), HB_TAG('C', 'P', 'A', 'L'),
    HB_TAG('m', 'o', 'r', 'x'), HB_TAG('f', 'e', 'a', 't'),
};

std::vector<std::uint8_t> blob_bytes(hb_blob_t* blob) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  // The bytes are copied because the blob is released when its handle in the caller goes out of
  // scope.
  return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data),
                                   reinterpret_cast<const std::uint8_t*>(data) + length);
}

}  // namespace

Result<std::vector<std::uint8_t>> subset_font_program(const FontProgram& program,
                                                      std::span<const std::uint16_t> glyphs,
                                                      const AddedCids& added) {
  HbSubsetInput input(hb_subset_input_create_or_fail());
  if (!input) return Error::value("font subsetting could not start");
  hb_set_t* glyph_set = hb_subset_input_set(input.get(), HB_SUBSET_SETS_GLYPH_INDEX);
  // Glyph 0 is added whatever the caller passes; duplicate ids in glyphs are harmless, as the set
  // holds each once.
  hb_set_add(glyph_set, 0);
  for (const std::uint16_t glyph : glyphs) hb_set_add(glyph_set, glyph);
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const hb_tag_t tag : kDroppedTables) hb_set_add(dropped, tag);
  // Retained ids keep every kept glyph at its original index, so content streams and the /W keys
  // need no remapping; glyph 0 keeps its outline.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                             HB_SUBSET_FLAGS_NOTDEF_OUTLINE);

  HbFace subset(hb_subset_or_fail(program.face(), input.get()));
  if (!subset) return Error::value("font subsetting failed");
  if (program.format() == OutlineFormat::Cff) {
    HbBlob cff(hb_face_reference_table(subset.get(), HB_TAG('C', 'F', 'F', ' ')));
    const std::vector<std::uint8_t> table = blob_bytes(cff.get());
    // An empty table means the subset face returned no CFF data.
    if (table.empty()) return Error::value("font subsetting lost the CFF table");
    return cid_keyed_cff(table, added);
  }
  HbBlob file(hb_face_reference_blob(subset.get()));
  std::vector<std::uint8_t> bytes = blob_bytes(file.get());
  if (bytes.empty()) return Error::value("font subsetting gave an empty font");
  return bytes;
}

}  // namespace tarnwick::pdf
