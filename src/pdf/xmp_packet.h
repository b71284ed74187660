#pragma once
// The XMP metadata packet of a document: the format always, and the title, language and
// producer when the document records them.

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::pdf {

struct DocumentMetadata {
  std::string language;  // "en"
  std::string producer;  // "tarnwick"
  std::optional<std::string> title;
};

// The packet as UTF-8 text, wrapped in its xpacket processing instructions.
std::string xmp_packet(const std::optional<DocumentMetadata>& metadata);

// Text for XML character content: the markup characters as entity references, characters XML
// does not allow dropped.
void append_xml_text(std::string& out, std::string_view utf8);

}  // namespace tarnwick::pdf
