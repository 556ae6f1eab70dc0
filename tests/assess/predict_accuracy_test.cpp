// The fitted prediction: shape functions between and beyond their knots, the sum in the square
// root of the error, inputs that do not apply, and the presets the calibration wrote.
#include "assess/accuracy_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "assess/verdict.h"

namespace {

using namespace velmora::assess;

// Better high: -0.4 at 2, -0.1 at 4, 0 from 8 on.
const ShapeFunction rising = {input_text_height_px, 3, {2.0f, 4.0f, 8.0f}, {-0.4f, -0.1f, 0.0f}};
// Better low: 0 up to 0.1, -0.5 from 0.3 on.
const ShapeFunction falling = {input_glare_fraction, 2, {0.1f, 0.3f}, {0.0f, -0.5f}};

TEST(ShapeValue, InterpolatesBetweenKnotsAndHoldsBeyondThem) {
    struct Case {
        const ShapeFunction* shape;
        float x, want;
    } cases[] = {
        {&rising, 0.0f, -0.4f},  {&rising, 2.0f, -0.4f},   {&rising, 3.0f, -0.25f},
        {&rising, 6.0f, -0.05f}, {&rising, 8.0f, 0.0f},    {&rising, 100.0f, 0.0f},
        {&falling, 0.0f, 0.0f},  {&falling, 0.2f, -0.25f}, {&falling, 1.0f, -0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(shape_value(*c.shape, c.x), c.want, 1e-6f) << c.x;
    }
    // An input that could not be measured counts as the bad end, whichever that is.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(shape_value(rising, nan), -0.4f);
    EXPECT_EQ(shape_value(falling, nan), -0.5f);
}

TEST(PredictAccuracy, PenaltiesAddInTheRootOfTheError) {
    const ShapeFunction shapes[] = {rising, falling};
    const FittedPreset preset = {{}, 1.05f, 2, shapes};
    ModelInputs in;
    in.applies[input_text_height_px] = in.applies[input_glare_fraction] = true;
    in.value[input_text_height_px] = 20.0f;
    in.value[input_glare_fraction] = 0.0f;
    // No penalty: z = 1.05, clamped to 1.
    EXPECT_EQ(predict_accuracy(preset, in).accuracy, 1.0f);

    in.value[input_text_height_px] = 3.0f;  // -0.25
    in.value[input_glare_fraction] = 0.2f;  // -0.25
    const Prediction both = predict_accuracy(preset, in);
    // z = 0.55: accuracy 1 - 0.45^2; each alone would leave 1 - 0.2^2 = 0.96.
    EXPECT_NEAR(both.accuracy, 1.0f - 0.45f * 0.45f, 1e-6f);
    EXPECT_NEAR(both.penalty[input_text_height_px], 0.25f, 1e-6f);
    EXPECT_NEAR(both.penalty[input_glare_fraction], 0.25f, 1e-6f);
    EXPECT_EQ(both.penalty[input_sharpness], 0.0f);

    // An input that does not apply (no text) costs nothing.
    in.applies[input_text_height_px] = false;
    EXPECT_NEAR(predict_accuracy(preset, in).accuracy, 1.0f - 0.2f * 0.2f, 1e-6f);
    // Both at their worst: z = 0.15.
    in.applies[input_text_height_px] = true;
    in.value[input_text_height_px] = 0.0f;
    in.value[input_glare_fraction] = 1.0f;
    EXPECT_NEAR(predict_accuracy(preset, in).accuracy, 1.0f - 0.85f * 0.85f, 1e-6f);
    // Past the bottom (a sum below 0): never below 0.
    const FittedPreset low = {{}, 0.5f, 2, shapes};
    EXPECT_EQ(predict_accuracy(low, in).accuracy, 0.0f);
}

// What the calibration wrote must be a model the verdict can use: monotone shapes that are 0 at
// their good end, a page without a fault predicted to read perfectly, and defaults that
// try_assess accepts and that send back every page predicted below 0.5.
TEST(FittedPresets, AreMonotoneAndMatchTheirEngines) {
    for (std::int32_t engine = 0; engine < VELMORA_ENGINE_COUNT; ++engine) {
        SCOPED_TRACE(engine);
        const FittedPreset& p = fitted_preset(engine);
        EXPECT_EQ(p.defaults.engine, engine);
        EXPECT_EQ(p.defaults.size, sizeof(VelmoraAssessSettings));
        EXPECT_GE(p.defaults.min_expected_accuracy, 0.5f);
        EXPECT_LE(p.defaults.min_expected_accuracy, 1.0f);
        EXPECT_GE(p.intercept, 1.0f);
        EXPECT_GT(p.shape_count, 0);
        bool seen[input_count] = {};
        for (std::int32_t k = 0; k < p.shape_count; ++k) {
            const ShapeFunction& s = p.shapes[k];
            ASSERT_GE(s.input, 0);
            ASSERT_LT(s.input, input_count);
            EXPECT_FALSE(seen[s.input]) << "two shapes for input " << s.input;
            seen[s.input] = true;
            ASSERT_GE(s.knots, 2);
            ASSERT_LE(s.knots, max_knots);
            const bool better_high = s.value[s.knots - 1] >= s.value[0];
            EXPECT_EQ(better_high ? s.value[s.knots - 1] : s.value[0], 0.0f) << s.input;
            for (int j = 1; j < s.knots; ++j) {
                EXPECT_LT(s.knot[j - 1], s.knot[j]) << s.input;
                if (better_high) {
                    EXPECT_LE(s.value[j - 1], s.value[j]) << s.input;
                } else {
                    EXPECT_GE(s.value[j - 1], s.value[j]) << s.input;
                }
            }
            for (int j = 0; j < s.knots; ++j) EXPECT_LE(s.value[j], 0.0f);
        }
        ModelInputs none;
        EXPECT_EQ(predict_accuracy(p, none).accuracy, 1.0f);
    }
    EXPECT_EQ(input_reason(input_count), -1);
}

}  // namespace
