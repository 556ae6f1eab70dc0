// The binding against a stand-in library that counts calls and blocks: refused arguments never
// reach it, every status becomes its exception, every block handed out is released once, even
// when the binding rejects what came back, and the pixels are passed in place.
using System;
using System.Runtime.InteropServices;

namespace Velmora.OcrCore.Tests
{
    internal static unsafe class StubTests
    {
        private const string Stub = "velmora_ocr_core";
        [DllImport(Stub)] private static extern void stub_configure(int status, int count, int block);
        [DllImport(Stub)] private static extern void stub_reset();
        [DllImport(Stub)] private static extern int stub_calls();
        [DllImport(Stub)] private static extern int stub_outstanding();
        [DllImport(Stub)] private static extern int stub_releases();
        [DllImport(Stub)] private static extern IntPtr stub_last_data();
        [DllImport(Stub)] private static extern int stub_last_entry();
        [DllImport(Stub)] private static extern int stub_last_scores_size();
        [DllImport(Stub)] private static extern int stub_last_settings(out NativeSettings settings);

        private static readonly byte[] Pixels = new byte[4 * 5 * 3];

        private static readonly Action[] Calls =
        {
            () => Detector.DetectDefects(Pixels, 4, 5, 3, 2),
            () => Detector.Extend(Pixels, 5, 4, 6, 6, 3, false),
            () => Detector.Analyze(Pixels, 4, 5, 3),
            () => Detector.DetectDefects(Pixels, 4, 5, 3, 101, new Settings()),
        };

        private static void Balanced(string what, int releases)
        {
            Check.Equal(0, stub_outstanding(), what + ": blocks not released");
            Check.Equal(releases, stub_releases(), what + ": releases");
        }

        internal static void Run()
        {
            Check.Case("refused arguments make no call", () =>
            {
                foreach (var refusal in FailureTests.Refusals)
                {
                    stub_reset();
                    FailureTests.CheckRefusal(refusal);
                    Check.Equal(0, stub_calls(), refusal.Item1 + ": calls into the library");
                }
            });
            Check.Case("each status becomes its exception, nothing to release", () =>
            {
                var statuses = new[]
                {
                    Tuple.Create(1, typeof(VelmoraException), "stub: invalid argument"),
                    Tuple.Create(2, typeof(OutOfMemoryException), "stub: out of memory"),
                    Tuple.Create(3, typeof(VelmoraException), "stub: internal error"),
                    Tuple.Create(42, typeof(VelmoraException), "stub: unknown status"),
                };
                foreach (var status in statuses)
                {
                    foreach (Action call in Calls)
                    {
                        stub_reset();
                        stub_configure(status.Item1, 0, 1);
                        string what = "status " + status.Item1;
                        Exception e = null;
                        try { call(); } catch (Exception thrown) { e = thrown; }
                        Check.Equal(status.Item2, e == null ? null : e.GetType(), what + ": exception type");
                        if (e == null) continue;
                        Check.Contains(status.Item3, e.Message, what + ": message");
                        var velmora = e as VelmoraException;
                        if (velmora != null) Check.Equal(status.Item1, velmora.Status, what + ": Status");
                        Check.Equal(1, stub_calls(), what + ": calls");
                        Balanced(what, 0);
                    }
                }
            });
            Check.Case("records copied out and their block released", () =>
            {
                foreach (int count in new[] { 0, 1, 3 })
                {
                    stub_reset();
                    stub_configure(0, count, 1);
                    var defects = Detector.DetectDefects(Pixels, 4, 5, 3, 4);
                    Check.Equal(count, defects.Count, count + " records");
                    for (int i = 0; i < defects.Count; ++i)
                    {
                        Check.Equal(new Defect(DefectKind.BrightRegion, i, 2 * i, 3 * i, 4 * i), defects[i],
                                    "record " + i);
                    }
                    Check.True(!(defects is Defect[]), "the list is read-only, not the array");
                    Balanced(count + " records", 1);
                }
            });
            Check.Case("records the binding rejects are released too", () =>
            {
                stub_reset();
                stub_configure(0, -1, 1);
                var e = Check.Throws<VelmoraException>(() => Detector.DetectDefects(Pixels, 4, 5, 3),
                                                       "count -1");
                if (e != null) Check.Equal(VelmoraException.InternalError, e.Status, "count -1: status");
                Balanced("count -1", 1);
                stub_reset();
                stub_configure(0, 2, 0);
                Check.Throws<VelmoraException>(() => Detector.DetectDefects(Pixels, 4, 5, 3), "2 records, no block");
                Balanced("2 records, no block", 0);
            });
            Check.Case("an enlargement's block released once", () =>
            {
                stub_reset();
                Check.Equal(6 * 7 * 1, Detector.Extend(Pixels, 5, 4, 6, 7, 1, true).Length, "gray bytes");
                Balanced("gray", 1);
                stub_reset();
                Check.Equal(6 * 7 * 4, Detector.Extend(Pixels, 5, 3, 6, 7, 4, true).Length, "RGBA bytes");
                Balanced("RGBA", 1);
                stub_reset();
                stub_configure(0, 0, 0);
                Check.Throws<VelmoraException>(() => Detector.Extend(Pixels, 5, 4, 6, 6, 3, false), "no block");
            });
            Check.Case("each call goes to its entry point, settings and scores field by field", () =>
            {
                stub_reset();
                Detector.DetectDefects(Pixels, 4, 5, 3);
                Check.Equal(1, stub_last_entry(), "DetectDefects without settings: try_detect_defects");
                stub_reset();
                Analysis plain = Detector.Analyze(Pixels, 4, 5, 3);
                Check.Equal(3, stub_last_entry(), "Analyze: try_analyze");
                NativeSettings passed;
                Check.Equal(0, stub_last_settings(out passed), "Analyze without settings passes none");
                Check.Equal(40, stub_last_scores_size(), "scores size");
                Check.Equal(new Scores(1.5f, 11, 12, 13, (1L << 40) + 14, (1L << 40) + 15).ToString(),
                            plain.Scores.ToString(), "scores copied field by field");
                Balanced("Analyze", 1);

                var settings = new Settings
                {
                    BlurThreshold = 0.25f, ImpulseLow = 2, ImpulseHigh = 3, DarkThreshold = 4,
                    DarkBlock = 5, BrightThreshold = 6, BrightBlock = 7,
                };
                stub_reset();
                Detector.DetectDefects(Pixels, 4, 5, 3, 101, settings);
                Check.Equal(3, stub_last_entry(), "DetectDefects with settings: try_analyze");
                Check.Equal(-1, stub_last_scores_size(), "DetectDefects asks for no scores");
                Check.Equal(1, stub_last_settings(out passed), "settings passed");
                Check.Equal(32u, passed.Size, "settings size");
                Check.Equal(0.25f, passed.BlurThreshold, "BlurThreshold");
                Check.Equal("2 3 4 5 6 7",
                            string.Join(" ", passed.ImpulseLow, passed.ImpulseHigh, passed.DarkThreshold,
                                        passed.DarkBlock, passed.BrightThreshold, passed.BrightBlock),
                            "the other fields in order");
                Balanced("DetectDefects with settings", 1);
            });
            Check.Case("the pixels are passed in place, not copied", () =>
            {
                fixed (byte* start = Pixels)
                {
                    stub_reset();
                    Detector.DetectDefects(Pixels, 4, 5, 3);
                    Check.Equal((IntPtr)start, stub_last_data(), "detection of the array");
                    Detector.DetectDefects(new ReadOnlySpan<byte>(Pixels, 7, 12), 2, 2, 3);
                    Check.Equal((IntPtr)(start + 7), stub_last_data(), "detection of a slice");
                    Detector.Analyze(new ReadOnlySpan<byte>(Pixels, 3, 12), 2, 2, 3);
                    Check.Equal((IntPtr)(start + 3), stub_last_data(), "analysis of a slice");
                    Detector.Extend(new ReadOnlySpan<byte>(Pixels, 5, 12), 2, 2, 3, 3, 3, false);
                    Check.Equal((IntPtr)(start + 5), stub_last_data(), "enlargement of a slice");
                }
            });
        }

        // Run with the stand-in that lacks try_analyze.
        internal static void RunOldLibrary()
        {
            Check.Case("a library without try_analyze: detection and enlargement work", () =>
            {
                stub_reset();
                stub_configure(0, 2, 1);
                Check.Equal(2, Detector.DetectDefects(Pixels, 4, 5, 3).Count, "records");
                Check.Equal(6 * 6 * 3, Detector.Extend(Pixels, 5, 4, 6, 6, 3, false).Length, "canvas");
                Balanced("old library", 2);
            });
            Check.Case("a library without try_analyze: settings and scores are named", () =>
            {
                foreach (Action call in new Action[]
                         {
                             () => Detector.Analyze(Pixels, 4, 5, 3),
                             () => Detector.DetectDefects(Pixels, 4, 5, 3, 101, new Settings()),
                         })
                {
                    var e = Check.Throws<EntryPointNotFoundException>(call, "settings or scores");
                    if (e == null) continue;
                    Check.Contains("has no try_analyze", e.Message, "message");
                    Check.True(e.InnerException is EntryPointNotFoundException, "the runtime's exception is inside");
                }
            });
        }
    }
}
