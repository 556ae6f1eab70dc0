// The library's C interface as P/Invoke declarations: only the try_ functions, which return a
// status instead of letting a C++ exception cross into the runtime.
using System;
using System.Runtime.InteropServices;

namespace Velmora.OcrCore
{
    // DefectRecord: five int32 fields, 20 bytes.
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeRecord
    {
        public int X;
        public int Y;
        public int Width;
        public int Height;
        public int Kind;
    }

    // VelmoraSettings: its size first, so that the library reads only the fields it was given.
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeSettings
    {
        public uint Size;
        public float BlurThreshold;
        public int ImpulseLow;
        public int ImpulseHigh;
        public int DarkThreshold;
        public int DarkBlock;
        public int BrightThreshold;
        public int BrightBlock;
    }

    // VelmoraScores: its size first, so that the library writes only the fields given room for.
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeScores
    {
        public uint Size;
        public float BlurVariance;
        public int ImpulseCount;
        public int DarkBlocks;
        public int BrightBlocks;
        public long DarkPixels;
        public long BrightPixels;
    }

    // VelmoraAssessSettings: its size, fourteen float thresholds, the engine preset's code and
    // the least expected accuracy (68 bytes).
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeAssessSettings
    {
        public uint Size;
        public float MinTextHeightPx;
        public float MinSharpness;
        public float MinDirectionalSharpness;
        public float MaxSkewDegrees;
        public float MinContrast;
        public float MinContrastToNoise;
        public float MaxSpeckDensity;
        public float MinPaperLevel;
        public float MaxDarkFraction;
        public float MaxLightingSpread;
        public float MaxGlareFraction;
        public float MinMarginPx;
        public float MaxDarkBorderFraction;
        public float MaxSkewSpreadDegrees;
        public int Engine;
        public float MinExpectedAccuracy;
    }

    // VelmoraAssessment: its size, the verdict, then the measures (160 bytes).
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeAssessment
    {
        public uint Size;
        public int Ready;
        public float Score;
        public uint Reasons;
        public int TextComponents;
        public float TextHeightPx;
        public float Sharpness;
        public float DirectionalSharpness;
        public float SkewDegrees;
        public float InkLevel;
        public float PaperLevel;
        public float Contrast;
        public float NoiseSigma;
        public float ContrastToNoise;
        public int MarginLeft;
        public int MarginTop;
        public int MarginRight;
        public int MarginBottom;
        public uint TextCutoffEdges;
        public uint DocumentCutoffEdges;
        public float LightingSpread;
        public float GlareFraction;
        public float SpeckDensity;
        public float DarkFraction;
        public float DarkBorderLeft;
        public float DarkBorderTop;
        public float DarkBorderRight;
        public float DarkBorderBottom;
        public float SkewTopDegrees;
        public float SkewBottomDegrees;
        public float SkewLeftDegrees;
        public float SkewRightDegrees;
        public float SkewSpreadDegrees;
        public float StrokeWidthPx;
        public float InkFlipFraction;
        public float BinarizedNoise;
        public float MergedInkFraction;
        public float TileContrastLow;
        public float TileContrastToNoiseLow;
        public float FaintTextShare;
    }

    internal static unsafe class NativeMethods
    {
        // Resolved to velmora_ocr_core.dll on Windows and libvelmora_ocr_core.so on Linux.
        internal const string Library = "velmora_ocr_core";

        internal const int StatusOk = 0;
        internal const int StatusInvalidArgument = 1;
        internal const int StatusOutOfMemory = 2;
        internal const int StatusInternalError = 3;

        [DllImport(Library, EntryPoint = "try_detect_defects", ExactSpelling = true)]
        internal static extern int TryDetectDefects(int mode, byte* data, int rows, int cols,
                                                    int bytesPerPixel, out IntPtr records,
                                                    out int defectCount);

        [DllImport(Library, EntryPoint = "try_analyze", ExactSpelling = true)]
        internal static extern int TryAnalyze(int mode, byte* data, int rows, int cols,
                                              int bytesPerPixel, NativeSettings* settings,
                                              out IntPtr records, out int defectCount,
                                              NativeScores* scores);

        // 0 when try_analyze accepts the settings, else the VELMORA_SETTING_* number of the
        // first refused field, its name and the values it takes (constants of the library).
        [DllImport(Library, EntryPoint = "velmora_check_settings", ExactSpelling = true)]
        internal static extern int CheckSettings(NativeSettings* settings, out IntPtr fieldName,
                                                 out IntPtr accepted);

        [DllImport(Library, EntryPoint = "try_extend", ExactSpelling = true)]
        internal static extern int TryExtend(byte* data, int cols, int rows, int newCols,
                                             int newRows, int bytesPerPixel, byte fillWhite,
                                             out IntPtr result);

        [DllImport(Library, EntryPoint = "try_assess", ExactSpelling = true)]
        internal static extern int TryAssess(byte* data, int rows, int cols, int bytesPerPixel,
                                             NativeAssessSettings* settings,
                                             NativeAssessment* assessment, out IntPtr findings,
                                             out int findingCount);

        [DllImport(Library, EntryPoint = "velmora_default_assess_settings", ExactSpelling = true)]
        internal static extern void DefaultAssessSettings(NativeAssessSettings* settings);

        [DllImport(Library, EntryPoint = "velmora_default_assess_settings_for", ExactSpelling = true)]
        internal static extern int DefaultAssessSettingsFor(int engine, NativeAssessSettings* settings);

        [DllImport(Library, EntryPoint = "velmora_engine_key", ExactSpelling = true)]
        internal static extern IntPtr EngineKey(int engine);

        [DllImport(Library, EntryPoint = "velmora_reason_key", ExactSpelling = true)]
        internal static extern IntPtr ReasonKey(int reason);

        [DllImport(Library, EntryPoint = "velmora_reason_advice", ExactSpelling = true)]
        internal static extern int ReasonAdvice(int reason, NativeAssessment* assessment,
                                                NativeAssessSettings* settings, byte* text,
                                                int capacity);

        [DllImport(Library, EntryPoint = "status_message", ExactSpelling = true)]
        internal static extern IntPtr StatusMessage(int status);

        [DllImport(Library, EntryPoint = "release_block", ExactSpelling = true)]
        internal static extern void ReleaseBlock(IntPtr block);
    }
}
