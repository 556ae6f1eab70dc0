// PDF pages rendered by poppler, from one open document: the renderer the tools run in a child
// process (render_child.cpp), or in their own when no child program is given.
#pragma once

#include <cstdint>
#include <memory>

#include "image.h"

namespace velmora::cli {

class PdfDocument {
  public:
    // ensures: the PDF of the open descriptor fd (kept open by the caller while this lives).
    // throws: ImageError ("encrypted PDF ..." for a document locked with a password, else
    //   "corrupt PDF (...)").
    explicit PdfDocument(int fd);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    std::int32_t pages() const;
    // ensures: page `page` (from 0) rendered at dpi onto white, 3 channels; its size checked
    //   against the limits before anything is drawn. throws: ImageError.
    Image render(std::int32_t page, double dpi, const ReadLimits& limits);
    // The bytes rendering a page of rows x cols takes: the drawing surface and the page.
    static std::int64_t memory(std::int64_t rows, std::int64_t cols) { return rows * cols * 7; }

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace velmora::cli
