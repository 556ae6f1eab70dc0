// Every failure the binding reports against the real library: refused arguments with their
// parameter names, the library's own refusals, and a library that cannot be found.
using System;

namespace Velmora.OcrCore.Tests
{
    internal static class FailureTests
    {
        private static readonly byte[] TwoByTwo = new byte[2 * 2 * 3];

        // What the binding refuses before calling: (case, call, parameter, words of the message).
        internal static readonly Tuple<string, Action, string, string>[] Refusals =
        {
            Refusal("detection, a byte short", () => Detector.DetectDefects(new byte[11], 2, 2, 3),
                    "pixels", "holds 11 bytes"),
            Refusal("detection, an empty span", () => Detector.DetectDefects(default(ReadOnlySpan<byte>), 1, 1, 1),
                    "pixels", "needs 1"),
            Refusal("detection, 4 bytes per pixel counted", () => Detector.DetectDefects(TwoByTwo, 2, 2, 4),
                    "pixels", "needs 16"),
            Refusal("detection, a product past int32", () => Detector.DetectDefects(TwoByTwo, 65536, 65536, 1),
                    "pixels", "needs 4294967296"),
            Refusal("detection, negative rows", () => Detector.DetectDefects(TwoByTwo, -1, 2, 3), "rows",
                    "negative"),
            Refusal("detection, negative cols", () => Detector.DetectDefects(TwoByTwo, 2, -1, 3), "cols",
                    "negative"),
            Refusal("detection, 0 bytes per pixel", () => Detector.DetectDefects(TwoByTwo, 2, 2, 0),
                    "bytesPerPixel", "must be 1"),
            Refusal("detection, 2 bytes per pixel", () => Detector.DetectDefects(TwoByTwo, 2, 2, 2),
                    "bytesPerPixel", "must be 1"),
            Refusal("analysis, a byte short", () => Detector.Analyze(new byte[11], 2, 2, 3),
                    "pixels", "holds 11 bytes"),
            Refusal("analysis with settings, negative rows",
                    () => Detector.Analyze(TwoByTwo, -2, 2, 3, 101, new Settings()), "rows", "negative"),
            Refusal("detection with settings, a byte short",
                    () => Detector.DetectDefects(new byte[11], 2, 2, 3, 101, new Settings()), "pixels",
                    "holds 11 bytes"),
            Refusal("enlargement, a byte short", () => Detector.Extend(new byte[11], 2, 2, 4, 4, 3, false),
                    "pixels", "holds 11 bytes"),
            Refusal("enlargement, negative cols", () => Detector.Extend(TwoByTwo, -2, 2, 4, 4, 3, false),
                    "cols", "negative"),
            Refusal("enlargement, -1 bytes per pixel", () => Detector.Extend(TwoByTwo, 2, 2, 4, 4, -1, false),
                    "bytesPerPixel", "must be 1"),
            Refusal("enlargement, fewer columns", () => Detector.Extend(TwoByTwo, 2, 2, 1, 4, 3, false),
                    "newCols", "at least the image's 2 columns"),
            Refusal("enlargement, fewer rows", () => Detector.Extend(TwoByTwo, 2, 2, 4, 1, 3, true),
                    "newRows", "at least the image's 2 rows"),
            Refusal("enlargement, negative new size", () => Detector.Extend(TwoByTwo, 2, 2, -4, 4, 3, true),
                    "newCols", "at least"),
        };

        private static Tuple<string, Action, string, string> Refusal(string name, Action call,
                                                                     string parameter, string words)
        {
            return Tuple.Create(name, call, parameter, words);
        }

        internal static void CheckRefusal(Tuple<string, Action, string, string> refusal)
        {
            Exception e = null;
            try
            {
                refusal.Item2();
            }
            catch (Exception thrown)
            {
                e = thrown;
            }
            var argument = e as ArgumentException;
            if (argument == null)
            {
                Check.Fail(refusal.Item1 + ": expected an ArgumentException, got " +
                           (e == null ? "none" : e.GetType().Name + ": " + e.Message));
                return;
            }
            Check.Equal(refusal.Item3, argument.ParamName, refusal.Item1 + ": parameter");
            Check.Contains(refusal.Item4, argument.Message, refusal.Item1 + ": message");
        }

        internal static void Run()
        {
            Check.Case("arguments refused with their names", () =>
            {
                foreach (var refusal in Refusals) CheckRefusal(refusal);
            });
            Check.Case("an enlargement of 2^31 bytes or more is the library's refusal", () =>
            {
                var e = Check.Throws<VelmoraException>(
                    () => Detector.Extend(TwoByTwo, 2, 2, 50000, 50000, 3, false), "50000 x 50000");
                if (e == null) return;
                Check.Equal(VelmoraException.InvalidArgument, e.Status, "status");
                Check.Contains("cannot extend an image of 2 cols x 2 rows to 50000 cols x 50000 rows",
                               e.Message, "message");
                Check.Contains("(status 1)", e.Message, "message");
            });
            // Each property with a value just outside its range, and one just inside.
            var ranges = new[]
            {
                Tuple.Create<string, Action<Settings>, Action<Settings>>("BlurThreshold",
                    s => s.BlurThreshold = float.NaN, s => s.BlurThreshold = float.NegativeInfinity),
                Tuple.Create<string, Action<Settings>, Action<Settings>>("ImpulseLow",
                    s => s.ImpulseLow = 257, s => s.ImpulseLow = 0),
                Tuple.Create<string, Action<Settings>, Action<Settings>>("ImpulseHigh",
                    s => s.ImpulseHigh = -2, s => s.ImpulseHigh = 255),
                Tuple.Create<string, Action<Settings>, Action<Settings>>("DarkThreshold",
                    s => s.DarkThreshold = -1, s => s.DarkThreshold = 256),
                Tuple.Create<string, Action<Settings>, Action<Settings>>("DarkBlock",
                    s => s.DarkBlock = 0, s => s.DarkBlock = 1),
                Tuple.Create<string, Action<Settings>, Action<Settings>>("BrightThreshold",
                    s => s.BrightThreshold = 257, s => s.BrightThreshold = 0),
                Tuple.Create<string, Action<Settings>, Action<Settings>>("BrightBlock",
                    s => s.BrightBlock = -1, s => s.BrightBlock = int.MaxValue),
            };
            Check.Case("settings out of range are refused where they are set", () =>
            {
                foreach (var range in ranges)
                {
                    var settings = new Settings();
                    string before = settings.ToString();
                    var e = Check.Throws<ArgumentOutOfRangeException>(() => range.Item2(settings), range.Item1);
                    if (e == null) continue;
                    Check.Equal(range.Item1, e.ParamName, "parameter");
                    Check.Contains(range.Item1 + " must be", e.Message, "message");
                    Check.Equal(before, settings.ToString(), range.Item1 + ": the refused value is not kept");
                    range.Item3(settings);
                }
            });
            Check.Case("settings out of range are the library's refusal", () =>
            {
                // Each with the field the library names and the values it takes; the first of
                // two refused fields in the struct's order.
                var refused = new[]
                {
                    Tuple.Create(Settings.Unchecked(float.NaN, 30, 225, 50, 20, 251, 10), "blur_threshold", "any number but NaN"),
                    Tuple.Create(Settings.Unchecked(150, 257, 225, 50, 20, 251, 10), "impulse_low", "0 to 256"),
                    Tuple.Create(Settings.Unchecked(150, 30, -2, 50, 20, 251, 10), "impulse_high", "-1 to 255"),
                    Tuple.Create(Settings.Unchecked(150, 30, 225, -1, 20, 251, 10), "dark_threshold", "0 to 256"),
                    Tuple.Create(Settings.Unchecked(150, 30, 225, 50, 0, 251, 10), "dark_block", "1 or more"),
                    Tuple.Create(Settings.Unchecked(150, 30, 225, 50, 20, 257, 10), "bright_threshold", "0 to 256"),
                    Tuple.Create(Settings.Unchecked(150, 30, 225, 50, 20, 251, -1), "bright_block", "1 or more"),
                    Tuple.Create(Settings.Unchecked(150, 30, 300, 50, 0, 251, 10), "impulse_high", "-1 to 255"),
                };
                foreach (var c in refused)
                {
                    Settings settings = c.Item1;
                    var e = Check.Throws<VelmoraException>(
                        () => Detector.Analyze(TwoByTwo, 2, 2, 3, 101, settings), settings.ToString());
                    if (e == null) continue;
                    Check.Equal(VelmoraException.InvalidArgument, e.Status, settings + ": status");
                    Check.Contains("with settings " + settings, e.Message, "message");
                    Check.Equal(c.Item2, e.Field, settings + ": field");
                    Check.Contains("invalid argument: settings." + c.Item2 + " must be " + c.Item3, e.Message,
                                   "message names the field");
                }

                // The edges of the ranges are accepted.
                Detector.Analyze(TwoByTwo, 2, 2, 3, 101, new Settings
                {
                    BlurThreshold = float.PositiveInfinity, ImpulseLow = 256, ImpulseHigh = -1,
                    DarkThreshold = 256, DarkBlock = 1, BrightThreshold = 0, BrightBlock = 1,
                });
            });
            Check.Case("the smallest images are accepted", () =>
            {
                Check.Equal(0, Detector.DetectDefects(new byte[0], 0, 0, 1, 1).Count, "0 x 0, noise");
                Check.Equal(0, Detector.DetectDefects(default(ReadOnlySpan<byte>), 0, 5, 3, 2).Count,
                            "0 x 5 from a default span, dark");
                Check.Equal(12, Detector.Extend(default(ReadOnlySpan<byte>), 0, 0, 2, 2, 3, false).Length,
                            "0 x 0 to 2 x 2");
                Check.Equal(0, Detector.Extend(new byte[0], 0, 0, 0, 0, 1, false).Length, "0 x 0 to 0 x 0");
            });
        }

        // Run with no velmora_ocr_core on the library search path.
        internal static void RunMissingLibrary()
        {
            Action[] calls =
            {
                () => Detector.DetectDefects(TwoByTwo, 2, 2, 3),
                () => Detector.Extend(TwoByTwo, 2, 2, 3, 3, 3, true),
                () => Detector.Analyze(TwoByTwo, 2, 2, 3),
                () => Detector.DetectDefects(TwoByTwo, 2, 2, 3, 1, new Settings()),
            };
            Check.Case("a missing library is named", () =>
            {
                foreach (Action call in calls)
                {
                    var e = Check.Throws<DllNotFoundException>(call, "call without the library");
                    if (e == null) continue;
                    Check.Contains("cannot load the native library libvelmora_ocr_core.so", e.Message, "message");
                    Check.Contains("LD_LIBRARY_PATH", e.Message, "message");
                    Check.True(e.InnerException is DllNotFoundException, "the runtime's exception is inside");
                }
            });
            Check.Case("argument checks come before loading", () => CheckRefusal(Refusals[0]));
        }
    }
}
