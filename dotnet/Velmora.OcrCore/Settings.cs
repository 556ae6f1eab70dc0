// The thresholds and block sides of the detectors, defaulting to the library's fixed values.
// Each value is checked when it is set, against the range the C header gives for its field, so a
// refused value fails where it is written, naming the property.
using System;

namespace Velmora.OcrCore
{
    public sealed class Settings
    {
        private float blurThreshold = 150.0f;
        private int impulseLow = 30;
        private int impulseHigh = 225;
        private int darkThreshold = 50;
        private int darkBlock = 20;
        private int brightThreshold = 251;
        private int brightBlock = 10;

        // A blur variance below it gives the Blur record: any value but NaN.
        public float BlurThreshold
        {
            get { return blurThreshold; }
            set
            {
                if (float.IsNaN(value))
                {
                    throw new ArgumentOutOfRangeException(nameof(BlurThreshold), value, "BlurThreshold must be a number, not NaN");
                }
                blurThreshold = value;
            }
        }

        // Gray values below ImpulseLow (0 to 256) or above ImpulseHigh (-1 to 255) are extreme
        // (impulse noise).
        public int ImpulseLow
        {
            get { return impulseLow; }
            set { impulseLow = InRange(nameof(ImpulseLow), value, 0, 256); }
        }

        public int ImpulseHigh
        {
            get { return impulseHigh; }
            set { impulseHigh = InRange(nameof(ImpulseHigh), value, -1, 255); }
        }

        // Gray values below it (0 to 256) are dark; dark regions are made of DarkBlock-sided
        // blocks (1 or more).
        public int DarkThreshold
        {
            get { return darkThreshold; }
            set { darkThreshold = InRange(nameof(DarkThreshold), value, 0, 256); }
        }

        public int DarkBlock
        {
            get { return darkBlock; }
            set { darkBlock = InRange(nameof(DarkBlock), value, 1, int.MaxValue); }
        }

        // Gray values at or above it (0 to 256) are bright; bright regions are made of
        // BrightBlock-sided blocks (1 or more).
        public int BrightThreshold
        {
            get { return brightThreshold; }
            set { brightThreshold = InRange(nameof(BrightThreshold), value, 0, 256); }
        }

        public int BrightBlock
        {
            get { return brightBlock; }
            set { brightBlock = InRange(nameof(BrightBlock), value, 1, int.MaxValue); }
        }

        private static int InRange(string name, int value, int low, int high)
        {
            if (value < low || value > high)
            {
                string range = high == int.MaxValue ? low + " or more" : low + " to " + high;
                throw new ArgumentOutOfRangeException(name, value, name + " must be " + range + ", not " + value);
            }
            return value;
        }

        // Values as given, unchecked: for tests of the library's own refusal.
        internal static Settings Unchecked(float blurThreshold, int impulseLow, int impulseHigh, int darkThreshold,
                                           int darkBlock, int brightThreshold, int brightBlock)
        {
            return new Settings
            {
                blurThreshold = blurThreshold, impulseLow = impulseLow, impulseHigh = impulseHigh,
                darkThreshold = darkThreshold, darkBlock = darkBlock, brightThreshold = brightThreshold,
                brightBlock = brightBlock,
            };
        }

        internal NativeSettings ToNative()
        {
            return new NativeSettings
            {
                Size = (uint)System.Runtime.InteropServices.Marshal.SizeOf(typeof(NativeSettings)),
                BlurThreshold = blurThreshold,
                ImpulseLow = impulseLow,
                ImpulseHigh = impulseHigh,
                DarkThreshold = darkThreshold,
                DarkBlock = darkBlock,
                BrightThreshold = brightThreshold,
                BrightBlock = brightBlock,
            };
        }

        public override string ToString()
        {
            return "BlurThreshold=" + blurThreshold.ToString("R", System.Globalization.CultureInfo.InvariantCulture) +
                   " ImpulseLow=" + impulseLow + " ImpulseHigh=" + impulseHigh + " DarkThreshold=" +
                   darkThreshold + " DarkBlock=" + darkBlock + " BrightThreshold=" + brightThreshold +
                   " BrightBlock=" + brightBlock;
        }
    }
}
