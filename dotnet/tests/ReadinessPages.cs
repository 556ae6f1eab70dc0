// The synthetic pages every front end's readiness tests use, drawn exactly as
// tests/tools/readiness_pages.h draws them (that file describes the drawing): a block of
// box-shaped characters on paper, optionally turned by a known angle, with a saturated disc of
// glare at the centre.
using System;
using System.Collections.Generic;

namespace Velmora.OcrCore.Tests
{
    internal static class ReadinessPages
    {
        internal const int Rows = 700;
        internal const int Cols = 560;

        // name: paper, ink, skew in degrees, glyph size (0: no text), glare radius.
        internal static readonly Dictionary<string, double[]> Pages = new Dictionary<string, double[]>
        {
            { "clean", new double[] { 250, 30, 0, 14, 0 } },
            { "skewed", new double[] { 250, 30, 6, 14, 0 } },
            { "glare", new double[] { 190, 30, 0, 14, 110 } },
            { "white", new double[] { 255, 30, 0, 14, 0 } },
            { "blank", new double[] { 245, 30, 0, 0, 0 } },
        };

        internal static readonly string[] Names = { "clean", "skewed", "glare", "white", "blank" };

        private static bool Ink(double[] p, int r, int c)
        {
            double g = p[3];
            if (g <= 0) return false;
            double cx = Cols / 2.0, cy = Rows / 2.0;
            double t = p[2] * Math.PI / 180.0;
            double dx = c + 0.5 - cx, dy = r + 0.5 - cy;
            double u = cx + dx * Math.Cos(t) - dy * Math.Sin(t);
            double v = cy + dx * Math.Sin(t) + dy * Math.Cos(t);
            if (u < 60 || u >= Cols - 60 || v < 70 || v >= Rows - 70) return false;
            int line = (int)Math.Floor((v - 70) / (2 * g));
            double y = (v - 70) - line * 2 * g;
            if (y >= g) return false;
            int cell = (int)Math.Floor((u - 60) / g);
            double x = (u - 60) - cell * g;
            double w = 0.7 * g;
            if (x >= w || (cell + 3 * line) % 6 == 5) return false;
            double s = Math.Max(2.0, g / 6);
            return x < s || x >= w - s || y < s || y >= g - s;
        }

        // The page as gray pixels, or as RGB with channels 3.
        internal static byte[] Draw(string name, int channels = 1)
        {
            double[] p = Pages[name];
            var pixels = new byte[Rows * Cols * channels];
            double cx = Cols / 2.0, cy = Rows / 2.0;
            for (int r = 0; r < Rows; ++r)
            {
                for (int c = 0; c < Cols; ++c)
                {
                    double value = Ink(p, r, c) ? p[1] : p[0];
                    double dx = c + 0.5 - cx, dy = r + 0.5 - cy;
                    if (p[4] > 0 && dx * dx + dy * dy < p[4] * p[4]) value = 255;
                    for (int k = 0; k < channels; ++k) pixels[(r * Cols + c) * channels + k] = (byte)value;
                }
            }
            return pixels;
        }
    }
}
