// The default thresholds of each preset: those the calibration wrote with the preset's model.
#include "assess/accuracy_model.h"
#include "assess/verdict.h"

namespace velmora {
namespace assess {

VelmoraAssessSettings default_assess_settings(std::int32_t engine) {
    return fitted_preset(engine).defaults;
}

}  // namespace assess
}  // namespace velmora
