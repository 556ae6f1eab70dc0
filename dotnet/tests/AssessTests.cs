// Detector.Assess on the synthetic pages every front end shares: the verdict each fault calls,
// the same verdict, advice and findings as the velmora-ocr tool's (when it is built), settings,
// refusals, and the names and layout of the header.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;

namespace Velmora.OcrCore.Tests
{
    internal static class AssessTests
    {
        internal static void Run(string headerPath, string toolPath)
        {
            var verdicts = new Dictionary<string, Assessment>();
            foreach (string name in ReadinessPages.Names)
            {
                verdicts[name] = Detector.Assess(ReadinessPages.Draw(name), ReadinessPages.Rows,
                                                 ReadinessPages.Cols, 1);
            }
            Check.Case("each page gets the verdict its fault calls", () => CheckVerdicts(verdicts));
            Check.Case("colour pages and settings", () => CheckSettings(verdicts));
            Check.Case("names and layout are the header's", () => CheckNames(File.ReadAllText(headerPath)));
            Check.Case("engine presets", () => CheckPresets(verdicts));
            if (!string.IsNullOrEmpty(toolPath))
            {
                Check.Case("the same verdict as the velmora-ocr tool", () => CheckAgainstTool(verdicts, toolPath, Engine.Tesseract));
                // The deep preset's prediction, its constants as the native build has them.
                var deep = new Dictionary<string, Assessment>();
                foreach (string name in ReadinessPages.Names)
                {
                    deep[name] = Detector.Assess(ReadinessPages.Draw(name), ReadinessPages.Rows, ReadinessPages.Cols, 1,
                                                 AssessSettings.ForEngine(Engine.Deep));
                }
                Check.Case("the same verdict as the velmora-ocr tool --engine deep", () => CheckAgainstTool(deep, toolPath, Engine.Deep));
            }
        }

        private static void CheckPresets(Dictionary<string, Assessment> v)
        {
            Check.Equal(new AssessSettings().ToString(), AssessSettings.ForEngine(Engine.Tesseract).ToString(),
                        "the defaults are the Tesseract preset's");
            AssessSettings deep = AssessSettings.ForEngine(Engine.Deep);
            Check.Equal(Engine.Deep, deep.Engine, "the deep preset's engine");
            Check.True(deep.ToString() != new AssessSettings { Engine = Engine.Deep }.ToString(),
                       "the presets' thresholds differ: " + deep);
            Check.Contains("Engine=deep MinExpectedAccuracy=", deep.ToString(), "the preset by its key");
            byte[] skewed = ReadinessPages.Draw("skewed");
            Assessment a = Detector.Assess(skewed, ReadinessPages.Rows, ReadinessPages.Cols, 1, deep);
            Check.True(a.Score != v["skewed"].Score, "the page tells the presets apart: " + a.Score);
            // A threshold changed over the preset.
            deep.MaxSkewDegrees = 0.5f;
            Check.True(Detector.Assess(skewed, ReadinessPages.Rows, ReadinessPages.Cols, 1, deep).Reasons.Contains(Reason.Skewed),
                       "a stricter tilt over the deep preset");
            var unknown = Check.Throws<VelmoraException>(() => AssessSettings.ForEngine((Engine)VelmoraEngineCount()),
                                                         "a preset the library lacks");
            if (unknown != null)
            {
                Check.Equal(VelmoraException.InvalidArgument, unknown.Status, "status of an unknown preset");
                Check.Equal("engine", unknown.Field, "the field of an unknown preset");
            }
            Check.Throws<VelmoraException>(
                () => Detector.Assess(skewed, ReadinessPages.Rows, ReadinessPages.Cols, 1,
                                      new AssessSettings { Engine = (Engine)(-1) }),
                "an engine code out of range");
            Check.Throws<VelmoraException>(
                () => Detector.Assess(skewed, ReadinessPages.Rows, ReadinessPages.Cols, 1,
                                      new AssessSettings { MinExpectedAccuracy = 1.5f }),
                "an expected accuracy above 1");
            Check.Equal(Engine.Deep, EngineKeys.Parse("deep"), "the deep key");
            var refused = Check.Throws<ArgumentException>(() => EngineKeys.Parse("paddle"), "an unknown key");
            if (refused != null) Check.Contains("tesseract, deep", refused.Message, "the keys named");
        }

        private static int VelmoraEngineCount()
        {
            return Enum.GetValues(typeof(Engine)).Length;
        }

        private static void CheckVerdicts(Dictionary<string, Assessment> v)
        {
            Assessment clean = v["clean"], skewed = v["skewed"], glare = v["glare"], white = v["white"],
                       blank = v["blank"];
            Check.True(clean.Ready && clean.Reasons.Count == 0, "clean: " + clean);
            Check.True(!skewed.Ready && skewed.Reasons.Contains(Reason.Skewed), "skewed: " + skewed);
            Check.True(skewed.ReasonKeys.Contains("skewed"), "skewed's key");
            Check.True(Math.Abs(Math.Abs(skewed.Measures.SkewDegrees) - 6) < 0.3,
                       "skew " + skewed.Measures.SkewDegrees);
            Check.True(skewed.Score < clean.Score, "a skewed page scores lower");
            Check.True(!glare.Ready && glare.Reasons.Contains(Reason.Glare), "glare: " + glare);
            // A glare rectangle is the disc of radius 110 about the centre (280, 350), give or
            // take 5 px.
            Check.True(glare.Findings.Any(f => f.Kind == DefectKind.Glare && f.X >= 165 && f.X <= 200 &&
                                               f.Y >= 235 && f.Y <= 270 && f.X + f.Width >= 360 &&
                                               f.X + f.Width <= 395 && f.Y + f.Height >= 430 &&
                                               f.Y + f.Height <= 465),
                       "glare found: " + string.Join(", ", glare.Findings));
            Check.True(white.Ready && !white.Reasons.Contains(Reason.Glare) &&
                           !white.Findings.Any(f => f.Kind == DefectKind.Glare),
                       "white paper is no glare: " + white);
            Check.True(blank.WithoutText && blank.Measures.TextComponents == 0, "blank: " + blank);
            Check.True(!blank.Reasons.Contains(Reason.Blurred), "a blank page is not blurred: " + blank);
            Check.True(Math.Abs(clean.Measures.TextHeightPx - 14) <= 14 * 0.15,
                       "text height " + clean.Measures.TextHeightPx);
            foreach (var pair in v)
            {
                Assessment a = pair.Value;
                Check.True(a.Score >= 0 && a.Score <= 1, pair.Key + ": score " + a.Score);
                Check.Equal(a.Reasons.Count, a.Advice.Count, pair.Key + ": advice per reason");
                Check.True(a.Advice.All(s => s.Length > 0), pair.Key + ": advice in words");
                Check.True(a.Findings.All(f => f.Kind >= DefectKind.Glare && f.Kind <= DefectKind.TextCutoff),
                           pair.Key + ": findings of the new kinds");
            }
        }

        private static void CheckSettings(Dictionary<string, Assessment> v)
        {
            byte[] skewed = ReadinessPages.Draw("skewed");
            byte[] rgb = ReadinessPages.Draw("glare", 3);
            Check.Equal(Describe(v["glare"]), Describe(Detector.Assess(rgb, ReadinessPages.Rows, ReadinessPages.Cols, 3)),
                        "an RGB page gives its gray page's verdict");
            Check.Equal(Describe(v["skewed"]),
                        Describe(Detector.Assess(skewed, ReadinessPages.Rows, ReadinessPages.Cols, 1, new AssessSettings())),
                        "the default settings give the verdict of none");
            var tolerant = new AssessSettings { MaxSkewDegrees = 20 };
            Assessment moved = Detector.Assess(skewed, ReadinessPages.Rows, ReadinessPages.Cols, 1, tolerant);
            Check.True(!moved.Reasons.Contains(Reason.Skewed), "a wider skew threshold: " + moved);
            var strict = new AssessSettings { MinTextHeightPx = 30 };
            Assessment small = Detector.Assess(ReadinessPages.Draw("clean"), ReadinessPages.Rows, ReadinessPages.Cols, 1, strict);
            Check.True(small.Reasons.Contains(Reason.TextTooSmall) && !small.Ready, "text too small: " + small);
            var refused = Check.Throws<VelmoraException>(
                () => Detector.Assess(skewed, ReadinessPages.Rows, ReadinessPages.Cols, 1,
                                      new AssessSettings { MaxSkewDegrees = float.NaN }),
                "a NaN threshold");
            if (refused != null)
            {
                Check.Equal(VelmoraException.InvalidArgument, refused.Status, "status of a NaN threshold");
                Check.Contains("MaxSkewDegrees=NaN", refused.Message, "the settings in the message");
            }
            Check.Throws<ArgumentException>(() => Detector.Assess(skewed, ReadinessPages.Rows + 1, ReadinessPages.Cols, 1),
                                            "a buffer too short for the size");
        }

        private static string Describe(Assessment a)
        {
            return a + " " + a.Measures.SkewDegrees.ToString("R", CultureInfo.InvariantCulture) + " " +
                   string.Join(",", a.Findings);
        }

        private static void CheckNames(string header)
        {
            var reasons = ResultsTests.Defines(header, "VELMORA_REASON_");
            Check.Equal(reasons["COUNT"], (long)Enum.GetValues(typeof(Reason)).Length, "number of reasons");
            foreach (var reason in reasons.Where(r => r.Key != "COUNT"))
            {
                Reason parsed;
                if (!Enum.TryParse(ResultsTests.Pascal(reason.Key), out parsed))
                {
                    Check.Fail("no Reason." + ResultsTests.Pascal(reason.Key) + " for VELMORA_REASON_" + reason.Key);
                    continue;
                }
                Check.Equal(reason.Value, (long)parsed, "code of Reason." + parsed);
                string key = Marshal.PtrToStringAnsi(NativeMethods.ReasonKey((int)parsed));
                Check.Equal(reason.Key.ToLowerInvariant(), key, "the library's key of Reason." + parsed);
            }
            var engines = ResultsTests.Defines(header, "VELMORA_ENGINE_");
            Check.Equal(engines["COUNT"], (long)Enum.GetValues(typeof(Engine)).Length, "number of engine presets");
            foreach (var engine in engines.Where(e => e.Key != "COUNT"))
            {
                Engine parsed;
                if (!Enum.TryParse(ResultsTests.Pascal(engine.Key), out parsed))
                {
                    Check.Fail("no Engine." + ResultsTests.Pascal(engine.Key) + " for VELMORA_ENGINE_" + engine.Key);
                    continue;
                }
                Check.Equal(engine.Value, (long)parsed, "code of Engine." + parsed);
                Check.Equal(engine.Key.ToLowerInvariant(), EngineKeys.Of(parsed), "the library's key of Engine." + parsed);
            }
            Check.Equal(null, EngineKeys.Of((Engine)engines["COUNT"]), "no key past the presets");
            foreach (var edge in ResultsTests.Defines(header, "VELMORA_EDGE_"))
            {
                Edges parsed;
                Check.True(Enum.TryParse(ResultsTests.Pascal(edge.Key), out parsed) && (long)parsed == edge.Value,
                           "Edges." + ResultsTests.Pascal(edge.Key) + " is VELMORA_EDGE_" + edge.Key);
            }
            // The native structs field by field in the header's order, and the public measures
            // and settings under the header's names.
            CheckStruct(header, "VelmoraAssessment", typeof(NativeAssessment), 160);
            CheckStruct(header, "VelmoraAssessSettings", typeof(NativeAssessSettings), 68);
            var measures = Fields(header, "VelmoraAssessment").Skip(4).ToList();
            Check.Equal(string.Join(" ", measures.Select(f => ResultsTests.Pascal(f.ToUpperInvariant()))),
                        string.Join(" ", typeof(Measures).GetProperties().Select(p => p.Name)), "Measures' properties");
            Check.Equal(string.Join(" ", Fields(header, "VelmoraAssessSettings").Skip(1)
                                              .Select(f => ResultsTests.Pascal(f.ToUpperInvariant()))),
                        string.Join(" ", typeof(AssessSettings).GetProperties().Select(p => p.Name)),
                        "AssessSettings' properties");
            var defaults = new AssessSettings();
            Check.True(typeof(AssessSettings).GetProperties().Where(p => p.PropertyType == typeof(float))
                                                 .All(p => !float.IsNaN((float)p.GetValue(defaults))),
                       "the library's defaults are numbers: " + defaults);
            Check.Equal(Engine.Tesseract, defaults.Engine, "the default preset");
        }

        private static List<string> Fields(string header, string name)
        {
            Match body = Regex.Match(header, @"typedef struct " + name + @" \{(.*?)\} " + name + ";",
                                     RegexOptions.Singleline);
            Check.True(body.Success, "the header defines " + name);
            return Regex.Matches(body.Groups[1].Value, @"^\s*\w+\s+(\w+);", RegexOptions.Multiline)
                        .Cast<Match>().Select(m => m.Groups[1].Value).ToList();
        }

        private static void CheckStruct(string header, string name, Type type, int size)
        {
            List<string> fields = Fields(header, name);
            Check.Equal(size, Marshal.SizeOf(type), "size of " + name);
            Check.Equal(string.Join(" ", fields.Select(f => ResultsTests.Pascal(f.ToUpperInvariant()))),
                        string.Join(" ", type.GetFields().Select(f => f.Name)), "fields of " + type.Name);
            for (int i = 0; i < fields.Count; ++i)
            {
                // Every field is 4 bytes wide.
                Check.Equal((long)(4 * i), (long)Marshal.OffsetOf(type, ResultsTests.Pascal(fields[i].ToUpperInvariant())),
                            "offset of " + name + "." + fields[i]);
            }
        }

        // The tool's JSON Lines on the same pages (written as PGM files): the verdict, the advice
        // and the findings.
        private static void CheckAgainstTool(Dictionary<string, Assessment> v, string toolPath, Engine engine)
        {
            string dir = Path.Combine(Path.GetTempPath(), "velmora-dotnet-assess-" + Process.GetCurrentProcess().Id);
            Directory.CreateDirectory(dir);
            try
            {
                var paths = new List<string>();
                foreach (string name in ReadinessPages.Names)
                {
                    string path = Path.Combine(dir, name + ".pgm");
                    using (var file = File.Create(path))
                    {
                        byte[] head = System.Text.Encoding.ASCII.GetBytes(
                            "P5\n" + ReadinessPages.Cols + " " + ReadinessPages.Rows + "\n255\n");
                        file.Write(head, 0, head.Length);
                        byte[] pixels = ReadinessPages.Draw(name);
                        file.Write(pixels, 0, pixels.Length);
                    }
                    paths.Add(path);
                }
                var start = new ProcessStartInfo(toolPath, "check --jsonl --engine " + EngineKeys.Of(engine) + " " + string.Join(" ", paths.Select(p => "\"" + p + "\"")))
                {
                    UseShellExecute = false,
                    RedirectStandardOutput = true,
                    StandardOutputEncoding = System.Text.Encoding.UTF8,
                };
                string[] lines;
                using (Process tool = Process.Start(start))
                {
                    lines = tool.StandardOutput.ReadToEnd().Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
                    tool.WaitForExit();
                }
                Check.Equal(ReadinessPages.Names.Length, lines.Length, "a line per page");
                for (int i = 0; i < Math.Min(lines.Length, ReadinessPages.Names.Length); ++i)
                {
                    Assessment a = v[ReadinessPages.Names[i]];
                    string what = ReadinessPages.Names[i];
                    Match verdict = Regex.Match(lines[i], "\"verdict\": \\{\"ready\": (true|false), \"score\": ([^,]+), \"reasons\": \\[(.*?)\\], \"advice\": \\[(.*?)\\]");
                    Check.True(verdict.Success, what + ": a verdict in " + lines[i]);
                    if (!verdict.Success) continue;
                    Check.Equal(a.Ready ? "true" : "false", verdict.Groups[1].Value, what + ": ready");
                    Check.Equal(a.Score, (float)double.Parse(verdict.Groups[2].Value, CultureInfo.InvariantCulture),
                                what + ": score bit for bit");
                    Check.Equal(string.Join(", ", a.ReasonKeys.Select(k => "\"" + k + "\"")), verdict.Groups[3].Value,
                                what + ": reasons");
                    Check.Equal(string.Join(", ", a.Advice.Select(k => "\"" + k + "\"")), verdict.Groups[4].Value,
                                what + ": advice");
                    var found = Regex.Matches(Regex.Match(lines[i], "\"findings\": \\[(.*?)\\]").Groups[1].Value,
                                              "\"code\": (\\d+), \"x\": (-?\\d+), \"y\": (-?\\d+), \"width\": (-?\\d+), \"height\": (-?\\d+)")
                                     .Cast<Match>().Select(m => new Defect((DefectKind)int.Parse(m.Groups[1].Value),
                                                                           int.Parse(m.Groups[2].Value), int.Parse(m.Groups[3].Value),
                                                                           int.Parse(m.Groups[4].Value), int.Parse(m.Groups[5].Value)));
                    Check.Equal(string.Join(", ", found), string.Join(", ", a.Findings), what + ": findings");
                }
            }
            finally
            {
                Directory.Delete(dir, true);
            }
        }
    }
}
