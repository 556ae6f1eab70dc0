// The binding against the C interface: the same records and pixels for the fixtures and the
// random images, from arrays and from spans at an odd offset; its names against the header's.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;

namespace Velmora.OcrCore.Tests
{
    internal static class ResultsTests
    {
        internal static void Run(string casesPath, string headerPath)
        {
            Dictionary<string, long> layout;
            List<Case> cases = Case.ReadAll(casesPath, out layout);
            Check.True(cases.Count > 600, "the results file holds " + cases.Count + " cases");
            Check.True(cases.Any(c => c.Kind == Case.Detection && c.Defects.Length > 3),
                       "some case has several defects");
            // The detectors' kinds; the findings' kinds (Glare and after) are AssessTests'.
            foreach (DefectKind kind in Enum.GetValues(typeof(DefectKind)).Cast<DefectKind>()
                                            .Where(k => k < DefectKind.Glare))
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
            var analyses = cases.Where(c => c.Kind == Case.Analysis).ToList();
            Check.True(analyses.Count(c => c.Settings != null && c.Status == 0) > 50 &&
                           analyses.Count(c => c.Status != 0) > 20,
                       "many analyses with settings accepted and some refused");
            Check.Case("analyses equal the C interface's, the blur variance bit for bit", () =>
            {
                foreach (Case c in analyses)
                {
                    string what = c + " mode " + c.Mode + (c.Settings == null ? "" : " settings " + c.Settings);
                    if (c.Status != 0)
                    {
                        foreach (Action call in new Action[]
                                 {
                                     () => Detector.Analyze(c.Pixels, c.Rows, c.Cols, c.BytesPerPixel, c.Mode, c.Settings),
                                     () => Detector.DetectDefects(c.Pixels, c.Rows, c.Cols, c.BytesPerPixel, c.Mode, c.Settings),
                                 })
                        {
                            var e = Check.Throws<VelmoraException>(call, what);
                            if (e == null) continue;
                            Check.Equal(c.Status, e.Status, what + ": status");
                            Check.Contains("with settings BlurThreshold=", e.Message, what + ": message");
                        }
                        continue;
                    }
                    Analysis analysis = Detector.Analyze(c.Pixels, c.Rows, c.Cols, c.BytesPerPixel, c.Mode, c.Settings);
                    ExpectDefects(c, analysis.Defects, "Analyze");
                    ExpectScores(c, analysis.Scores, what);
                    ExpectDefects(c, Detector.DetectDefects(c.Pixels, c.Rows, c.Cols, c.BytesPerPixel, c.Mode,
                                                            c.Settings ?? new Settings()),
                                  "DetectDefects with settings");
                }
            });
            Check.Case("structs laid out as in C, default settings as in C", () => CheckLayout(layout));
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

        internal static void ExpectScores(Case c, Scores actual, string what)
        {
            Scores expected = c.Scores;
            Check.Equal(Case.Bits(expected.BlurVariance), Case.Bits(actual.BlurVariance),
                        what + ": blur variance bits (" + expected.BlurVariance.ToString("R") + " vs " +
                            actual.BlurVariance.ToString("R") + ")");
            Check.Equal(expected.ImpulseCount, actual.ImpulseCount, what + ": impulse count");
            Check.Equal(expected.DarkBlocks, actual.DarkBlocks, what + ": dark blocks");
            Check.Equal(expected.BrightBlocks, actual.BrightBlocks, what + ": bright blocks");
            Check.Equal(expected.DarkPixels, actual.DarkPixels, what + ": dark pixels");
            Check.Equal(expected.BrightPixels, actual.BrightPixels, what + ": bright pixels");
        }

        // C field names to the binding's: blur_variance is BlurVariance.
        private static readonly Tuple<string, Type>[] Structs =
        {
            Tuple.Create("DefectRecord", typeof(NativeRecord)),
            Tuple.Create("VelmoraSettings", typeof(NativeSettings)),
            Tuple.Create("VelmoraScores", typeof(NativeScores)),
        };

        private static void CheckLayout(Dictionary<string, long> layout)
        {
            foreach (var s in Structs)
            {
                Check.Equal(layout[s.Item1], (long)Marshal.SizeOf(s.Item2), "size of " + s.Item1);
                var fields = layout.Keys.Where(k => k.StartsWith(s.Item1 + ".")).ToList();
                Check.Equal(fields.Count, s.Item2.GetFields().Length, "fields of " + s.Item1);
                foreach (string field in fields)
                {
                    string name = Pascal(field.Substring(s.Item1.Length + 1).ToUpperInvariant());
                    if (s.Item2.GetField(name) == null)
                    {
                        Check.Fail(s.Item2.Name + " has no field " + name + " for " + field);
                        continue;
                    }
                    Check.Equal(layout[field], (long)Marshal.OffsetOf(s.Item2, name), "offset of " + field);
                }
            }
            var defaults = new Settings();
            Check.Equal(layout["default.size"], (long)defaults.ToNative().Size, "settings size");
            Check.Equal((int)layout["default.blur_threshold"], Case.Bits(defaults.BlurThreshold), "BlurThreshold");
            foreach (var property in typeof(Settings).GetProperties().Where(p => p.PropertyType == typeof(int)))
            {
                string key = "default." + Snake(property.Name);
                Check.True(layout.ContainsKey(key), "no C default for " + property.Name);
                if (layout.ContainsKey(key)) Check.Equal(layout[key], (long)(int)property.GetValue(defaults), property.Name);
            }
        }

        internal static string Snake(string pascal)
        {
            return Regex.Replace(pascal, "(?<=[a-z])([A-Z])", "_$1").ToLowerInvariant();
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

        private static readonly Dictionary<string, Type> CTypes = new Dictionary<string, Type>
        {
            { "float", typeof(float) }, { "int32_t", typeof(int) }, { "int64_t", typeof(long) },
        };

        private static void CheckFields(string header, string name, Type type)
        {
            Match body = Regex.Match(header, @"typedef struct " + name + @" \{(.*?)\} " + name + ";",
                                     RegexOptions.Singleline);
            Check.True(body.Success, "the header defines " + name);
            var fields = Regex.Matches(body.Groups[1].Value, @"^\s*(\w+)\s+(\w+);", RegexOptions.Multiline)
                             .Cast<Match>().Where(m => m.Groups[2].Value != "size").ToList();
            var properties = type.GetProperties();
            Check.Equal(fields.Count, properties.Length, "properties of " + type.Name);
            foreach (Match field in fields)
            {
                string key = field.Groups[2].Value;
                var property = type.GetProperty(Pascal(key.ToUpperInvariant()));
                if (property == null)
                {
                    Check.Fail(type.Name + " has no property for " + name + "." + key);
                    continue;
                }
                Check.Equal(CTypes[field.Groups[1].Value], property.PropertyType, type.Name + "." + property.Name);
                Check.Equal(key, Snake(property.Name), "key of " + type.Name + "." + property.Name);
            }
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
            // Only the exception-free functions are called, each one the header declares.
            var entries = typeof(NativeMethods).GetMethods(BindingFlags.Static | BindingFlags.NonPublic)
                              .SelectMany(m => m.GetCustomAttributes(typeof(DllImportAttribute), false))
                              .Cast<DllImportAttribute>().Select(a => a.EntryPoint).ToList();
            Check.Equal("release_block status_message try_analyze try_assess try_detect_defects try_extend " +
                            "velmora_check_settings velmora_default_assess_settings " +
                            "velmora_default_assess_settings_for velmora_engine_key velmora_reason_advice " +
                            "velmora_reason_key",
                        string.Join(" ", entries.OrderBy(e => e, StringComparer.Ordinal)), "entry points");
            foreach (string entry in entries)
            {
                Check.True(Regex.IsMatch(header, @"VELMORA_OCR_API [^;]*\b" + entry + @"\("), entry + " is in the header");
            }
            // The score keys and setting names are the header's field names.
            CheckFields(header, "VelmoraScores", typeof(Scores));
            CheckFields(header, "VelmoraSettings", typeof(Settings));
            long allAbove = Defines(header, "VELMORA_MODE_")["ALL_ABOVE"];
            Check.True(Detector.ModeAll > allAbove && Detector.ModeAll <= allAbove + 1,
                       "Detector.ModeAll is the first mode above VELMORA_MODE_ALL_ABOVE");
        }
    }
}
