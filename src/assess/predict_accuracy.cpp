// The additive prediction of the character accuracy over the model's inputs.
#include "assess/accuracy_model.h"

#include <algorithm>

namespace velmora {
namespace assess {

// Several inputs share one reason, so the mapping cannot be reversed. An index outside the table
// gives -1.
std::int32_t input_reason(std::int32_t input) {
    // In the order of ModelInput.
    static const std::int32_t reasons[] = {VELMORA_REASON_TEXT_TOO_SMALL,
                                           VELMORA_REASON_BLURRED,
                                           VELMORA_REASON_MOTION_BLUR,
                                           VELMORA_REASON_SKEWED,
                                           VELMORA_REASON_PERSPECTIVE,
                                           VELMORA_REASON_FAINT,
                                           VELMORA_REASON_NOISY,
                                           VELMORA_REASON_NOISY,
                                           VELMORA_REASON_NOISY,
                                           VELMORA_REASON_DARK,
                                           VELMORA_REASON_DARK,
                                           VELMORA_REASON_DARK,
                                           VELMORA_REASON_UNEVEN_LIGHTING,
                                           VELMORA_REASON_GLARE,
                                           VELMORA_REASON_TEXT_CUTOFF,
                                           VELMORA_REASON_DOCUMENT_CUTOFF,
                                           VELMORA_REASON_NOISY,
                                           VELMORA_REASON_NOISY,
                                           VELMORA_REASON_BLURRED,
                                           VELMORA_REASON_FAINT,
                                           VELMORA_REASON_NOISY,
                                           VELMORA_REASON_FAINT};
    // Checks the table's length only: a reordered ModelInput still compiles and gives wrong
    // reasons.
    static_assert(sizeof reasons / sizeof reasons[0] == input_count, "a reason for each input");
    return input >= 0 && input < input_count ? reasons[input] : -1;
}

// Piecewise linear between the knots, which must ascend, and flat beyond the end knots. With knots
// 0 and 10 and values -0.2 and 0, x = 5 gives -0.1.
float shape_value(const ShapeFunction& shape, float x) {
    const int last = shape.knots - 1;
    // Only NaN differs from itself; it would pass both range checks below and make the result NaN.
    if (!(x == x)) {
        // An unmeasurable input counts as its worse end.
        return std::min(shape.value[0], shape.value[last]);
    }
    if (x <= shape.knot[0]) return shape.value[0];
    if (x >= shape.knot[last]) return shape.value[last];
    // Here x lies strictly between the end knots, so the search stops inside the table and knot[k]
    // < x <= knot[k + 1] keeps the divisor above zero.
    int k = 0;
    while (x > shape.knot[k + 1]) ++k;
    const float t = (x - shape.knot[k]) / (shape.knot[k + 1] - shape.knot[k]);
    return shape.value[k] + t * (shape.value[k + 1] - shape.value[k]);
}

Prediction predict_accuracy(const FittedPreset& preset, const ModelInputs& inputs) {
    Prediction out;
    float sum = preset.intercept;
    for (std::int32_t k = 0; k < preset.shape_count; ++k) {
        const ShapeFunction& shape = preset.shapes[k];
        if (!inputs.applies[shape.input]) continue;
        const float v = shape_value(shape, inputs.value[shape.input]);
        // A shape value below zero lowers the sum and shows as a positive penalty; shapes on the
        // same input add up.
        out.penalty[shape.input] -= v;
        sum += v;
    }
    // The sum is one minus the square root of the error, so penalties are not accuracy points: 0.8
    // leaves a root error of 0.2 and an accuracy of 0.96. A NaN sum clamps to 0.
    const float root_error = 1.0f - std::min(1.0f, std::max(0.0f, sum));
    out.accuracy = 1.0f - root_error * root_error;
    return out;
}

}  // namespace assess
}  // namespace velmora
