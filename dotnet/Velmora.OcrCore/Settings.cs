// The thresholds and block sides of the detectors, defaulting to the library's fixed values.
namespace Velmora.OcrCore
{
    public sealed class Settings
    {
        // A blur variance below it is blurred.
        public float BlurThreshold { get; set; } = 150.0f;
        // Gray values below ImpulseLow or above ImpulseHigh are extreme (impulse noise).
        public int ImpulseLow { get; set; } = 30;
        public int ImpulseHigh { get; set; } = 225;
        // Gray values below it are dark; dark regions are made of DarkBlock-sided blocks.
        public int DarkThreshold { get; set; } = 50;
        public int DarkBlock { get; set; } = 20;
        // Gray values at or above it are bright; bright regions are made of BrightBlock-sided
        // blocks.
        public int BrightThreshold { get; set; } = 251;
        public int BrightBlock { get; set; } = 10;

        internal NativeSettings ToNative()
        {
            return new NativeSettings
            {
                Size = (uint)System.Runtime.InteropServices.Marshal.SizeOf(typeof(NativeSettings)),
                BlurThreshold = BlurThreshold,
                ImpulseLow = ImpulseLow,
                ImpulseHigh = ImpulseHigh,
                DarkThreshold = DarkThreshold,
                DarkBlock = DarkBlock,
                BrightThreshold = BrightThreshold,
                BrightBlock = BrightBlock,
            };
        }

        public override string ToString()
        {
            return "BlurThreshold=" + BlurThreshold.ToString("R", System.Globalization.CultureInfo.InvariantCulture) +
                   " ImpulseLow=" + ImpulseLow + " ImpulseHigh=" + ImpulseHigh + " DarkThreshold=" +
                   DarkThreshold + " DarkBlock=" + DarkBlock + " BrightThreshold=" + BrightThreshold +
                   " BrightBlock=" + BrightBlock;
        }
    }
}
