// The measurements of one detection pass (the C interface's VelmoraScores).
namespace Velmora.OcrCore
{
    public readonly struct Scores
    {
        public Scores(float blurVariance, int impulseCount, int darkBlocks, int brightBlocks,
                      long darkPixels, long brightPixels)
        {
            BlurVariance = blurVariance;
            ImpulseCount = impulseCount;
            DarkBlocks = darkBlocks;
            BrightBlocks = brightBlocks;
            DarkPixels = darkPixels;
            BrightPixels = brightPixels;
        }

        // The blur variance: the variance of the Laplacian compared with BlurThreshold, exactly the
        // library's float; NaN when the blur detector did not run.
        public float BlurVariance { get; }
        // Specks of impulse noise found; -1 when that detector did not run.
        public int ImpulseCount { get; }
        // All-dark and all-bright grid blocks before merging; -1 when the detector did not run.
        public int DarkBlocks { get; }
        public int BrightBlocks { get; }
        // Pixels with a gray value below DarkThreshold, and at or above BrightThreshold; always
        // counted.
        public long DarkPixels { get; }
        public long BrightPixels { get; }

        public override string ToString()
        {
            return "blur_variance=" +
                   BlurVariance.ToString("R", System.Globalization.CultureInfo.InvariantCulture) +
                   " impulse_count=" + ImpulseCount + " dark_blocks=" + DarkBlocks +
                   " bright_blocks=" + BrightBlocks + " dark_pixels=" + DarkPixels +
                   " bright_pixels=" + BrightPixels;
        }
    }
}
