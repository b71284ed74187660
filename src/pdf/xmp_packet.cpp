/*
 * Builds an XMP metadata packet as UTF-8 text by joining fixed markup around the document's
 * fields. Every caller-supplied string goes through append_xml_text, which turns markup characters
 * into entity references and drops characters XML forbids. The dc:format element is written
 * whether or not metadata is present.
 */
#include "pdf/xmp_packet.h"

#include "pdf/pdf_syntax.h"

namespace tarnwick::pdf {

void append_xml_text(std::string& out, std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(utf8, pos);
    switch (c) {
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '&': out += "&amp;"; continue;
      case '"': out += "&quot;"; continue;
      default: break;
    }
    // The allowed set is XML's character range: tab, newline, carriage return and everything from
    // space upward, except surrogates and U+FFFE and U+FFFF. Other code points are skipped rather
    // than escaped.
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
    if (!allowed) continue;
    if (c == 0xFFFD) {
      out += "\xEF\xBF\xBD";  // also stands for an ill-formed sequence
    } else {
      // Copies the code point's own bytes, from start to where next_code_point left pos, so valid
      // text passes through unchanged.
      out.append(utf8.substr(start, pos - start));
    }
  }
}

std::string xmp_packet(const std::optional<DocumentMetadata>& metadata) {
  std::string out =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
      "<dc:format>application/pdf</dc:format>\n";
  // With metadata, language and producer are always written, even when empty; only the title is
  // optional.
  if (metadata) {
    if (metadata->title) {
      out += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">";
      append_xml_text(out, *metadata->title);
      out += "</rdf:li></rdf:Alt></dc:title>\n";
    }
    out += "<dc:language><rdf:Bag><rdf:li>";
    append_xml_text(out, metadata->language);
    out += "</rdf:li></rdf:Bag></dc:language>\n<pdf:Producer>";
    append_xml_text(out, metadata->producer);
    out += "</pdf:Producer>\n";
  }
  out +=
      "</rdf:Description>\n"
      "</rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?>";
  return out;
}

}  // namespace tarnwick::pdf
