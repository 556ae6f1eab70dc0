// Why a page is to be taken again, with the codes of the C interface's VELMORA_REASON_*
// constants; Assessment.ReasonKeys gives their keys ("text_too_small"), the same in every front
// end.
using System;

namespace Velmora.OcrCore
{
    public enum Reason
    {
        Blurred = 0,
        MotionBlur = 1,
        Noisy = 2,
        Dark = 3,
        Faint = 4,
        TextTooSmall = 5,
        Skewed = 6,
        TextCutoff = 7,
        DocumentCutoff = 8,
        Glare = 9,
        UnevenLighting = 10,
        Perspective = 11,
    }

    // The image edges of Measures.TextCutoffEdges and DocumentCutoffEdges (VELMORA_EDGE_*).
    [Flags]
    public enum Edges : uint
    {
        None = 0,
        Left = 1,
        Top = 2,
        Right = 4,
        Bottom = 8,
    }
}
