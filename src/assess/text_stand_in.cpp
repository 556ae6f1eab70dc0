// Stand-in for the text measures until their own sources are merged: no text found.
#include "assess/page_measures.h"

namespace velmora {
namespace assess {

TextMeasures measure_text(const GrayImage&, const Levels&) { return TextMeasures{}; }

}  // namespace assess
}  // namespace velmora
