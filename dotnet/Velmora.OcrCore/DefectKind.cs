// The kinds of defect, with the codes of the C interface's VELMORA_DEFECT_* constants.
namespace Velmora.OcrCore
{
    public enum DefectKind
    {
        ImpulseNoise = 1,
        DarkRegion = 2,
        Blur = 3,
        BrightRegion = 4,
        // The located findings of Detector.Assess.
        Glare = 5,
        Shadow = 6,
        TextCutoff = 7,
        Perspective = 8,
    }
}
