/*
 * Gives HarfBuzz blobs, faces, fonts and buffers single ownership, releasing each through its
 * matching destroy call.
 */
#pragma once
// HarfBuzz objects owned by unique pointers that release them.

#include <hb.h>

#include <memory>

namespace tarnwick::text {

// Taking the destroy function as a template argument keeps the deleter stateless.
template <class T, void (*Destroy)(T*)>
struct HbDeleter {
  void operator()(T* object) const { Destroy(object); }
};
using HbBlob = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_t, hb_blob_destroy>>;
using HbFace = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using HbFont = std::unique_ptr<hb_font_t, HbDeleter<hb_font_t, hb_font_destroy>>;
using HbBuffer = std::unique_ptr<hb_buffer_t, HbDeleter<hb_buffer_t, hb_buffer_destroy>>;

}  // namespace tarnwick::text
