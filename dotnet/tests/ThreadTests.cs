// Eight threads through the binding at once, each over every case in its own order, give the
// single-threaded results.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;

namespace Velmora.OcrCore.Tests
{
    internal static class ThreadTests
    {
        private const int Threads = 8;

        private static string Result(Case c)
        {
            if (c.Kind == Case.Analysis)
            {
                try
                {
                    Analysis a = Detector.Analyze(c.Pixels, c.Rows, c.Cols, c.BytesPerPixel, c.Mode, c.Settings);
                    return string.Join(";", a.Defects) + " " + a.Scores + " " + Case.Bits(a.Scores.BlurVariance);
                }
                catch (VelmoraException e)
                {
                    return e.Message;
                }
            }
            if (c.Kind == Case.Detection)
            {
                return string.Join(";", Detector.DetectDefects(c.Pixels, c.Rows, c.Cols, c.BytesPerPixel, c.Mode));
            }
            return Convert.ToBase64String(Detector.Extend(c.Pixels, c.Cols, c.Rows, c.NewCols, c.NewRows,
                                                          c.BytesPerPixel, c.White));
        }

        internal static void Run(string casesPath)
        {
            List<Case> cases = Case.ReadAll(casesPath);
            string[] expected = cases.Select(Result).ToArray();
            var mismatches = new int[Threads];
            var errors = new Exception[Threads];
            var start = new Barrier(Threads);
            var threads = new Thread[Threads];
            for (int t = 0; t < Threads; ++t)
            {
                int id = t;
                threads[t] = new Thread(() =>
                {
                    try
                    {
                        start.SignalAndWait();
                        for (int round = 0; round < 3; ++round)
                        {
                            for (int k = 0; k < cases.Count; ++k)
                            {
                                // Thread id walks the cases from its own offset, half of them backwards.
                                int i = (id * cases.Count / Threads + k) % cases.Count;
                                if (id % 2 == 1) i = cases.Count - 1 - i;
                                if (Result(cases[i]) != expected[i]) ++mismatches[id];
                            }
                        }
                    }
                    catch (Exception e)
                    {
                        errors[id] = e;
                    }
                });
                threads[t].Start();
            }
            foreach (Thread thread in threads) thread.Join();
            Check.Case("eight threads give the single-threaded results", () =>
            {
                for (int t = 0; t < Threads; ++t)
                {
                    Check.True(errors[t] == null, "thread " + t + " threw " + errors[t]);
                    Check.Equal(0, mismatches[t], "thread " + t + " results differing");
                }
            });
        }
    }
}
