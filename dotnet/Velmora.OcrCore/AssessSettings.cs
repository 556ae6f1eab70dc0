// The thresholds of the verdict (the C interface's VelmoraAssessSettings); a new instance holds
// the library's defaults. A measure on the wrong side of its threshold gives its reason.
using System.Globalization;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Velmora.OcrCore
{
    public sealed class AssessSettings
    {
        // The library's defaults (velmora_default_assess_settings).
        public unsafe AssessSettings()
        {
            NativeAssessSettings native;
            try
            {
                NativeMethods.DefaultAssessSettings(&native);
            }
            catch (System.DllNotFoundException e)
            {
                throw Detector.LibraryNotFound(e);
            }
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
            };
        }

        public override string ToString()
        {
            var text = new System.Text.StringBuilder();
            foreach (PropertyInfo p in typeof(AssessSettings).GetProperties())
            {
                if (text.Length > 0) text.Append(' ');
                text.Append(p.Name).Append('=')
                    .Append(((float)p.GetValue(this)).ToString("R", CultureInfo.InvariantCulture));
            }
            return text.ToString();
        }
    }
}
