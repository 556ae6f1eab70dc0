// The verdict of one page (ready for recognition or to be taken again), its reasons with the
// library's advice, the measures behind it and the located findings.
using System.Collections.Generic;

namespace Velmora.OcrCore
{
    // The measures, named as the fields of the C interface's VelmoraAssessment (docs/ define
    // each). Floats are the library's own; a measure the page has no value for is NaN.
    public readonly struct Measures
    {
        internal Measures(NativeAssessment a)
        {
            TextComponents = a.TextComponents;
            TextHeightPx = a.TextHeightPx;
            Sharpness = a.Sharpness;
            DirectionalSharpness = a.DirectionalSharpness;
            SkewDegrees = a.SkewDegrees;
            InkLevel = a.InkLevel;
            PaperLevel = a.PaperLevel;
            Contrast = a.Contrast;
            NoiseSigma = a.NoiseSigma;
            ContrastToNoise = a.ContrastToNoise;
            MarginLeft = a.MarginLeft;
            MarginTop = a.MarginTop;
            MarginRight = a.MarginRight;
            MarginBottom = a.MarginBottom;
            TextCutoffEdges = (Edges)a.TextCutoffEdges;
            DocumentCutoffEdges = (Edges)a.DocumentCutoffEdges;
            LightingSpread = a.LightingSpread;
            GlareFraction = a.GlareFraction;
            SpeckDensity = a.SpeckDensity;
            DarkFraction = a.DarkFraction;
            DarkBorderLeft = a.DarkBorderLeft;
            DarkBorderTop = a.DarkBorderTop;
            DarkBorderRight = a.DarkBorderRight;
            DarkBorderBottom = a.DarkBorderBottom;
            SkewTopDegrees = a.SkewTopDegrees;
            SkewBottomDegrees = a.SkewBottomDegrees;
            SkewLeftDegrees = a.SkewLeftDegrees;
            SkewRightDegrees = a.SkewRightDegrees;
            SkewSpreadDegrees = a.SkewSpreadDegrees;
            StrokeWidthPx = a.StrokeWidthPx;
            InkFlipFraction = a.InkFlipFraction;
            BinarizedNoise = a.BinarizedNoise;
            MergedInkFraction = a.MergedInkFraction;
            TileContrastLow = a.TileContrastLow;
            TileContrastToNoiseLow = a.TileContrastToNoiseLow;
            FaintTextShare = a.FaintTextShare;
        }

        // Character-sized ink components; 0: a page without text.
        public int TextComponents { get; }
        // Their median height in pixels; 0 without text.
        public float TextHeightPx { get; }
        // Edge sharpness relative to the text height, and the weakest over the strongest
        // direction's (0 to 1).
        public float Sharpness { get; }
        public float DirectionalSharpness { get; }
        // The text lines' angle, counter-clockwise positive.
        public float SkewDegrees { get; }
        // Gray values of ink and paper, their difference, the paper's noise and the ratio.
        public float InkLevel { get; }
        public float PaperLevel { get; }
        public float Contrast { get; }
        public float NoiseSigma { get; }
        public float ContrastToNoise { get; }
        // Ink-free pixels at each edge; -1 without ink.
        public int MarginLeft { get; }
        public int MarginTop { get; }
        public int MarginRight { get; }
        public int MarginBottom { get; }
        // The edges that cut text, and those a photographed page runs off.
        public Edges TextCutoffEdges { get; }
        public Edges DocumentCutoffEdges { get; }
        // Paper level spread over tiles (relative), glare share, specks per million pixels,
        // shadowed or dark share.
        public float LightingSpread { get; }
        public float GlareFraction { get; }
        public float SpeckDensity { get; }
        public float DarkFraction { get; }
        // The dark bands along the left, top, right and bottom edges, each as a share of the
        // image across its edge (0: none).
        public float DarkBorderLeft { get; }
        public float DarkBorderTop { get; }
        public float DarkBorderRight { get; }
        public float DarkBorderBottom { get; }
        // The text lines' angle in the top, bottom, left and right halves of the page, as
        // SkewDegrees (99 where a half holds fewer than 32 characters), and the largest less
        // the smallest of the measured ones (0 with fewer than two).
        public float SkewTopDegrees { get; }
        public float SkewBottomDegrees { get; }
        public float SkewLeftDegrees { get; }
        public float SkewRightDegrees { get; }
        public float SkewSpreadDegrees { get; }
        // What a global binarization makes of the noise around the text (0 without text): the
        // mean run length of the characters' ink along rows in pixels, the share of their clear
        // pixels a threshold midway between ink and paper flips against a stroke-wide box mean
        // (0..1), and that share over the stroke width (at least 1).
        public float StrokeWidthPx { get; }
        public float InkFlipFraction { get; }
        public float BinarizedNoise { get; }
        // Share of the text's ink in solid components wider than twice the text height
        // (letters run together by blur), 0..1; 0 without text.
        public float MergedInkFraction { get; }
        // The contrast per text tile: the 10th percentile of the text tiles' contrast (gray
        // levels), the same over NoiseSigma, and the share of the text tiles' area below half
        // of Contrast (0..1); Contrast, ContrastToNoise and 0 on a page without text tiles.
        public float TileContrastLow { get; }
        public float TileContrastToNoiseLow { get; }
        public float FaintTextShare { get; }
    }

    public sealed class Assessment
    {
        internal Assessment(bool ready, float score, IReadOnlyList<Reason> reasons,
                            IReadOnlyList<string> reasonKeys, IReadOnlyList<string> advice,
                            Measures measures, IReadOnlyList<Defect> findings)
        {
            Ready = ready;
            Score = score;
            Reasons = reasons;
            ReasonKeys = reasonKeys;
            Advice = advice;
            Measures = measures;
            Findings = findings;
        }

        // Ready for recognition; otherwise the page is to be taken again for the Reasons.
        public bool Ready { get; }
        // The character accuracy predicted for the settings' engine preset, 0..1.
        public float Score { get; }
        // The reasons in code order, their keys ("skewed", the same in every front end) and the
        // library's English sentence for each, in the same order.
        public IReadOnlyList<Reason> Reasons { get; }
        public IReadOnlyList<string> ReasonKeys { get; }
        public IReadOnlyList<string> Advice { get; }
        // The page holds no character-sized ink (it is said to be one, never called blurred).
        public bool WithoutText { get { return Measures.TextComponents == 0; } }
        public Measures Measures { get; }
        // Located findings: defects of kind Glare, Shadow, TextCutoff and Perspective.
        public IReadOnlyList<Defect> Findings { get; }

        public override string ToString()
        {
            return (Ready ? "ready" : "retake") + (WithoutText ? ", a page without text" : "") +
                   (Advice.Count > 0 ? ": " + string.Join("; ", Advice) : "") + " (score " +
                   Score.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture) + ")";
        }
    }
}
