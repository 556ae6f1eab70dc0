// The light measures of a page: lighting spread and shadows, glare, specks, the page's edges.
#include "assess/light_parts.h"

namespace velmora {
namespace assess {

// Only the speck count reads gray's pixels; the shadow, glare, cutoff and border steps work from
// levels and the page size, so both arguments must describe the same page.
LightMeasures measure_light(const GrayImage& gray, const Levels& levels) {
    LightMeasures out;
    const long rows = gray.nr(), cols = gray.nc();
    // An empty image returns the defaults here, which keeps the divisions by pixels and by across
    // below from dividing by zero.
    if (rows <= 0 || cols <= 0) return out;
    const double pixels = static_cast<double>(rows) * static_cast<double>(cols);
    Shadows shadows = find_shadows(levels, rows, cols);
    out.lighting_spread = shadows.spread;
    out.dark_fraction = static_cast<float>(static_cast<double>(shadows.dark.pixels) / pixels);
    out.shadow = std::move(shadows.dark.rects);
    Areas glare = find_glare(levels, rows, cols);
    out.glare_fraction = static_cast<float>(static_cast<double>(glare.pixels) / pixels);
    out.glare = std::move(glare.rects);
    out.speck_density = speck_density(gray, levels.noise_sigma);
    out.document_cutoff_edges = document_cutoff(levels, rows, cols);
    const DarkBorders borders = find_dark_borders(levels, rows, cols);
    for (int e = 0; e < 4; ++e) {
        // Even indexes are the left and right edges: a 30 px band at the left of a 600-column page
        // gives 30 / 600 = 0.05, whatever its rows.
        const long across = (e == 0 || e == 2) ? cols : rows;
        out.dark_border_px[e] = borders.width[e];
        out.dark_border[e] = static_cast<float>(borders.width[e]) / static_cast<float>(across);
    }
    return out;
}

}  // namespace assess
}  // namespace velmora
