// One-page PDF files that draw an image as a scanner or an office program would: the image's
// dictionary and encoded data as given, placed by a content stream, optionally with text.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace velmora_test {

struct PdfImagePage {
    double width = 612, height = 792;  // the media box, points
    int rotate = 0;
    std::string content;     // the page's content stream, e.g. "q 300 0 0 200 0 0 cm /Im0 Do Q"
    std::string image_dict;  // the image's entries, e.g. "/Width 4 /Height 2 /ColorSpace ..."
    std::string image_data;  // its encoded samples, as the /Filter in image_dict expects
    bool with_image = true;
};

inline std::string deflated(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
              reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 6);
    out.resize(size);
    return out;
}

inline std::string pdf_of(const PdfImagePage& page) {
    std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    char box[200];
    std::snprintf(box, sizeof box, "[0 0 %.4f %.4f]", page.width, page.height);
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box + " /Rotate " +
           std::to_string(page.rotate) + " /Contents 4 0 R /Resources << " +
           (page.with_image ? "/XObject << /Im0 5 0 R >> " : "") + "/Font << /F1 6 0 R >> >> >>");
    object("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" + page.content +
           "\nendstream");
    object("<< /Type /XObject /Subtype /Image " + page.image_dict + " /Length " +
           std::to_string(page.image_data.size()) + " >>\nstream\n" + page.image_data +
           "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t at : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace velmora_test
