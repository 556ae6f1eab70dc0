// The preset and thresholds of the verdict (the C interface's VelmoraAssessSettings); a new
// instance holds the library's defaults, the Tesseract preset's, and ForEngine those of another
// preset. A page is sent back when its score, the predicted accuracy of Engine, is below
// MinExpectedAccuracy, and when a measure lies on the wrong side of its threshold (its reason).
using System;
using System.Globalization;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Velmora.OcrCore
{
    public sealed class AssessSettings
    {
        // The library's defaults (velmora_default_assess_settings): the Tesseract preset's.
        public AssessSettings() : this(LibraryDefaults())
        {
        }

        private AssessSettings(NativeAssessSettings native)
        {
            From(native);
        }

        private static unsafe NativeAssessSettings LibraryDefaults()
        {
            NativeAssessSettings native;
            try
            {
                NativeMethods.DefaultAssessSettings(&native);
            }
            catch (DllNotFoundException e)
            {
                throw Detector.LibraryNotFound(e);
            }
            return native;
        }

        // The defaults of the preset engine (velmora_default_assess_settings_for): its
        // thresholds, its MinExpectedAccuracy and Engine itself. A code the library has no preset
        // for throws VelmoraException (InvalidArgument, Field "engine").
        public static unsafe AssessSettings ForEngine(Engine engine)
        {
            NativeAssessSettings native;
            int status;
            try
            {
                status = NativeMethods.DefaultAssessSettingsFor((int)engine, &native);
            }
            catch (DllNotFoundException e)
            {
                throw Detector.LibraryNotFound(e);
            }
            catch (EntryPointNotFoundException e)
            {
                throw new EntryPointNotFoundException(
                    "Velmora.OcrCore: the loaded velmora_ocr_core has no " +
                        "velmora_default_assess_settings_for; ForEngine needs a library that has it",
                    e);
            }
            if (status != NativeMethods.StatusOk)
            {
                throw new VelmoraException(status, "the library has no engine preset " +
                                                       ((int)engine).ToString(CultureInfo.InvariantCulture),
                                           "engine");
            }
            return new AssessSettings(native);
        }

        private void From(NativeAssessSettings native)
        {
            MinTextHeightPx = native.MinTextHeightPx;
            MinSharpness = native.MinSharpness;
            MinDirectionalSharpness = native.MinDirectionalSharpness;
            MaxSkewDegrees = native.MaxSkewDegrees;
            MinContrast = native.MinContrast;
            MinContrastToNoise = native.MinContrastToNoise;
            MaxSpeckDensity = native.MaxSpeckDensity;
            MinPaperLevel = native.MinPaperLevel;
            MaxDarkFraction = native.MaxDarkFraction;
            MaxLightingSpread = native.MaxLightingSpread;
            MaxGlareFraction = native.MaxGlareFraction;
            MinMarginPx = native.MinMarginPx;
            MaxDarkBorderFraction = native.MaxDarkBorderFraction;
            MaxSkewSpreadDegrees = native.MaxSkewSpreadDegrees;
            Engine = (Engine)native.Engine;
            MinExpectedAccuracy = native.MinExpectedAccuracy;
        }

        // A median text height below it: TextTooSmall.
        public float MinTextHeightPx { get; set; }
        // Sharpness (not the blur variance) below it: Blurred.
        public float MinSharpness { get; set; }
        // Directional sharpness below it: MotionBlur.
        public float MinDirectionalSharpness { get; set; }
        // |SkewDegrees| above it: Skewed.
        public float MaxSkewDegrees { get; set; }
        // Contrast (gray levels) below it: Faint.
        public float MinContrast { get; set; }
        // Contrast to noise below it, or more specks per million pixels than MaxSpeckDensity:
        // Noisy.
        public float MinContrastToNoise { get; set; }
        public float MaxSpeckDensity { get; set; }
        // A paper level below it, or a larger shadowed or dark share than MaxDarkFraction: Dark.
        public float MinPaperLevel { get; set; }
        public float MaxDarkFraction { get; set; }
        // A lighting spread above it: UnevenLighting.
        public float MaxLightingSpread { get; set; }
        // A glare share above it: Glare.
        public float MaxGlareFraction { get; set; }
        // A margin below it with ink at that edge: TextCutoff.
        public float MinMarginPx { get; set; }
        // A dark band along an edge wider than this share of the image across it: Dark.
        public float MaxDarkBorderFraction { get; set; }
        // The halves' text-line angles differing by more than this, in degrees: Perspective.
        public float MaxSkewSpreadDegrees { get; set; }
        // The preset whose predicted accuracy the score is. Setting it changes no threshold:
        // ForEngine gives a preset's thresholds with it.
        public Engine Engine { get; set; }
        // The score (the predicted character accuracy, 0 to 1) below it: the page is sent back,
        // the measures that lower the prediction most its reasons; 0 never.
        public float MinExpectedAccuracy { get; set; }

        internal NativeAssessSettings ToNative()
        {
            return new NativeAssessSettings
            {
                Size = (uint)Marshal.SizeOf(typeof(NativeAssessSettings)),
                MinTextHeightPx = MinTextHeightPx,
                MinSharpness = MinSharpness,
                MinDirectionalSharpness = MinDirectionalSharpness,
                MaxSkewDegrees = MaxSkewDegrees,
                MinContrast = MinContrast,
                MinContrastToNoise = MinContrastToNoise,
                MaxSpeckDensity = MaxSpeckDensity,
                MinPaperLevel = MinPaperLevel,
                MaxDarkFraction = MaxDarkFraction,
                MaxLightingSpread = MaxLightingSpread,
                MaxGlareFraction = MaxGlareFraction,
                MinMarginPx = MinMarginPx,
                MaxDarkBorderFraction = MaxDarkBorderFraction,
                MaxSkewSpreadDegrees = MaxSkewSpreadDegrees,
                Engine = (int)Engine,
                MinExpectedAccuracy = MinExpectedAccuracy,
            };
        }

        public override string ToString()
        {
            var text = new System.Text.StringBuilder();
            foreach (PropertyInfo p in typeof(AssessSettings).GetProperties())
            {
                if (text.Length > 0) text.Append(' ');
                text.Append(p.Name).Append('=');
                if (p.PropertyType == typeof(Engine))
                {
                    text.Append(EngineKeys.Of(Engine) ?? ((int)Engine).ToString(CultureInfo.InvariantCulture));
                }
                else
                {
                    text.Append(((float)p.GetValue(this)).ToString("R", CultureInfo.InvariantCulture));
                }
            }
            return text.ToString();
        }
    }
}
