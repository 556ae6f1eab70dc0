// The binding against the C interface: the same records and pixels for the fixtures and the
// random images, from arrays and from spans at an odd offset; its names against the header's.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;

namespace Velmora.OcrCore.Tests
{
    internal static class ResultsTests
    {
        internal static void Run(string casesPath, string headerPath)
        {
            List<Case> cases = Case.ReadAll(casesPath);
            Check.True(cases.Count > 600, "the results file holds " + cases.Count + " cases");
            Check.True(cases.Any(c => c.Kind == Case.Detection && c.Defects.Length > 3),
                       "some case has several defects");
            foreach (DefectKind kind in Enum.GetValues(typeof(DefectKind)))
            {
                Check.True(cases.Any(c => c.Kind == Case.Detection && c.Defects.Any(d => d.Kind == kind)),
                           "some case has a defect of kind " + kind);
            }
            Check.Case("detections equal the C interface's", () =>
            {
                foreach (Case c in cases.Where(c => c.Kind == Case.Detection))
                {
                    Check.Equal(0, c.Status, c + ": C status");
                    ExpectDefects(c, Detector.DetectDefects(c.Pixels, c.Rows, c.Cols, c.BytesPerPixel, c.Mode),
                                  "array");
                    ExpectDefects(c, Detector.DetectDefects(Shifted(c.Pixels), c.Rows, c.Cols,
                                                            c.BytesPerPixel, c.Mode),
                                  "span at offset 1");
                }
            });
            Check.Case("enlargements equal the C interface's", () =>
            {
                foreach (Case c in cases.Where(c => c.Kind == Case.Enlargement))
                {
                    Check.Equal(0, c.Status, c + ": C status");
                    ExpectCanvas(c, Detector.Extend(c.Pixels, c.Cols, c.Rows, c.NewCols, c.NewRows,
                                                    c.BytesPerPixel, c.White), "array");
                    ExpectCanvas(c, Detector.Extend(Shifted(c.Pixels), c.Cols, c.Rows, c.NewCols,
                                                    c.NewRows, c.BytesPerPixel, c.White),
                                 "span at offset 1");
                }
            });
            Check.Case("a longer span: the bytes after the image are not read", () =>
            {
                Case page = cases.First(c => c.Name == "defect page" && c.Mode == 101);
                var longer = new byte[page.Pixels.Length + 1000];
                page.Pixels.CopyTo(longer, 0);
                ExpectDefects(page, Detector.DetectDefects(longer, page.Rows, page.Cols, 3), "longer");
            });
            Check.Case("names and codes are the header's", () => CheckNames(File.ReadAllText(headerPath)));
        }

        private static ReadOnlySpan<byte> Shifted(byte[] pixels)
        {
            var buffer = new byte[pixels.Length + 1];
            pixels.CopyTo(buffer, 1);
            return new ReadOnlySpan<byte>(buffer, 1, pixels.Length);
        }

        private static void ExpectDefects(Case c, IReadOnlyList<Defect> actual, string how)
        {
            string what = c + " mode " + c.Mode + " (" + how + ")";
            if (actual.Count != c.Defects.Length)
            {
                Check.Fail(what + ": " + actual.Count + " defects, the C interface gave " + c.Defects.Length);
                return;
            }
            for (int i = 0; i < actual.Count; ++i) Check.Equal(c.Defects[i], actual[i], what + " defect " + i);
        }

        private static void ExpectCanvas(Case c, byte[] actual, string how)
        {
            string what = c + " to " + c.NewCols + " x " + c.NewRows + " (" + how + ")";
            int bpp = c.BytesPerPixel;
            if (actual.Length != c.Canvas.Length)
            {
                Check.Fail(what + ": " + actual.Length + " bytes, expected " + c.Canvas.Length);
                return;
            }
            // Bytes 0 to 2 of a pixel are the library's; bytes 3 and on come from the input for
            // kept pixels and are 255 for added ones.
            for (int i = 0; i < actual.Length; ++i)
            {
                int pixel = i / bpp, b = i % bpp;
                int row = pixel / c.NewCols, col = pixel % c.NewCols;
                byte expected = b < 3 ? c.Canvas[i]
                                : row < c.Rows && col < c.Cols ? c.Pixels[(row * c.Cols + col) * bpp + b]
                                : (byte)255;
                if (actual[i] != expected)
                {
                    Check.Fail(what + ": byte " + i + " is " + actual[i] + ", expected " + expected);
                    return;
                }
            }
        }

        internal static string Pascal(string upperSnake)
        {
            return string.Concat(upperSnake.Split('_').Select(
                w => w.Substring(0, 1) + w.Substring(1).ToLowerInvariant()));
        }

        internal static Dictionary<string, long> Defines(string header, string prefix)
        {
            var values = new Dictionary<string, long>();
            foreach (Match m in Regex.Matches(header, @"#define " + prefix + @"(\w+) (-?\d+)"))
            {
                values[m.Groups[1].Value] = long.Parse(m.Groups[2].Value);
            }
            return values;
        }

        private static void CheckNames(string header)
        {
            Dictionary<string, long> kinds = Defines(header, "VELMORA_DEFECT_");
            Check.Equal(kinds.Count, Enum.GetValues(typeof(DefectKind)).Length, "number of kinds");
            foreach (KeyValuePair<string, long> kind in kinds)
            {
                DefectKind parsed;
                if (!Enum.TryParse(Pascal(kind.Key), out parsed))
                {
                    Check.Fail("no DefectKind." + Pascal(kind.Key) + " for VELMORA_DEFECT_" + kind.Key);
                    continue;
                }
                Check.Equal(kind.Value, (long)parsed, "code of DefectKind." + parsed);
            }
            Dictionary<string, long> statuses = Defines(header, "VELMORA_STATUS_");
            Check.Equal(statuses["INVALID_ARGUMENT"], (long)VelmoraException.InvalidArgument,
                        "VelmoraException.InvalidArgument");
            Check.Equal(statuses["INTERNAL_ERROR"], (long)VelmoraException.InternalError,
                        "VelmoraException.InternalError");
            long allAbove = Defines(header, "VELMORA_MODE_")["ALL_ABOVE"];
            Check.True(Detector.ModeAll > allAbove && Detector.ModeAll <= allAbove + 1,
                       "Detector.ModeAll is the first mode above VELMORA_MODE_ALL_ABOVE");
        }
    }
}
