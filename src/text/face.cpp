#include "text/face.h"

#include "common/fault.h"
#include "text/buffer_keyed_cache.h"
#include "text/sfnt.h"

namespace tarnwick::text {

namespace {

bool has_table(hb_face_t* face, hb_tag_t tag) {
  HbBlob table(hb_face_reference_table(face, tag));
  return hb_blob_get_length(table.get()) > 0;
}

OutlineFormat outline_format_of(hb_face_t* face) {
  if (has_table(face, HB_TAG('g', 'l', 'y', 'f')) && has_table(face, HB_TAG('l', 'o', 'c', 'a'))) {
    return OutlineFormat::TrueType;
  }
  if (has_table(face, HB_TAG('C', 'F', 'F', ' '))) return OutlineFormat::Cff;
  return OutlineFormat::Other;
}

// Faces are parsed once per font buffer while it lives, and their layout tables read and shaping
// plans compiled once, rather than by every call, run or export. A buffer whose bytes do not
// parse is remembered as such. Asking for one more face when all of them are alive empties the
// cache first.
constexpr std::size_t kFaceCacheCapacity = 32;

BufferKeyedCache<std::shared_ptr<const Face>, kFaceCacheCapacity>& face_cache() {
  static BufferKeyedCache<std::shared_ptr<const Face>, kFaceCacheCapacity> cache;
  return cache;
}

}  // namespace

std::unique_ptr<const Face> Face::open(const FaceRef& ref) {
  const auto parsed = ref.bytes ? parse_face(*ref.bytes, ref.face_index) : std::nullopt;
  if (!parsed) return nullptr;
  std::unique_ptr<Face> face(new Face());
  // The blob only points at the bytes (see buffer_keyed_cache.h for why a cached face may).
  face->blob_.reset(hb_blob_create(reinterpret_cast<const char*>(ref.bytes->data()),
                                   static_cast<unsigned>(ref.bytes->size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  face->face_.reset(hb_face_create(face->blob_.get(), ref.face_index));
  face->font_.reset(hb_font_create(face->face_.get()));
  hb_font_make_immutable(face->font_.get());
  face->units_per_em_ = parsed->units_per_em;
  face->glyph_count_ = hb_face_get_glyph_count(face->face_.get());
  face->outline_format_ = outline_format_of(face->face_.get());
  face->math_constants_ = read_math_constants(parsed->tables);
  return face;
}

std::shared_ptr<const Face> cached_face(const FaceRef& face) {
  return face_cache().get(face, [](const FaceRef& ref) -> std::shared_ptr<const Face> {
    return Face::open(ref);
  });
}

std::shared_ptr<const Face> pinned_face(const FaceRef& face) {
  std::shared_ptr<const Face> cached = cached_face(face);
  if (!cached) raise_fault("invalid font data");
  return pinned_to_buffer(std::move(cached), face.bytes);
}

}  // namespace tarnwick::text
