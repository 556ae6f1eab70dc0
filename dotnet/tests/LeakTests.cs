// 20,000 calls through the binding, successes and failures, and the process's native heap and
// resident size afterwards: a block left unreleased in any path shows up as growth.
using System;
using System.IO;
using System.Runtime.InteropServices;

namespace Velmora.OcrCore.Tests
{
    internal static class LeakTests
    {
        [StructLayout(LayoutKind.Sequential)]
        private struct MallocInfo
        {
            public UIntPtr Arena, Ordblks, Smblks, Hblks, Hblkhd, Usmblks, Fsmblks, Uordblks,
                Fordblks, Keepcost;
        }

        [DllImport("libc.so.6")] private static extern MallocInfo mallinfo2();

        // Bytes the C heap has handed out and not taken back, mmapped blocks included.
        private static long HeapInUse()
        {
            MallocInfo info = mallinfo2();
            return (long)info.Uordblks.ToUInt64() + (long)info.Hblkhd.ToUInt64();
        }

        private static long ResidentBytes()
        {
            string[] fields = File.ReadAllText("/proc/self/statm").Split(' ');
            return long.Parse(fields[1]) * 4096;
        }

        private static void Settle()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
        }

        internal static void Run()
        {
            // Gray paper with a black band and a speck every 10 pixels: each detection returns a
            // block of over a hundred records.
            byte[] page = new byte[100 * 120 * 3];
            for (int i = 0; i < page.Length; ++i) page[i] = i < 20 * 120 * 3 ? (byte)0 : (byte)60;
            for (int r = 25; r < 100; r += 10)
            {
                for (int c = 5; c < 120; c += 10) page[(r * 120 + c) * 3] = page[(r * 120 + c) * 3 + 1] = page[(r * 120 + c) * 3 + 2] = 255;
            }
            int records = Detector.DetectDefects(page, 100, 120, 3).Count;
            Check.True(records > 80, "the page gives many records (" + records + ")");

            var tuned = new Settings { DarkBlock = 7, ImpulseLow = 40 };
            var refused = Settings.Unchecked(150.0f, 30, 225, 50, 20, 251, 0);
            Action[] calls =
            {
                () => Detector.DetectDefects(page, 100, 120, 3),
                () => Detector.DetectDefects(page, 100, 120, 3, 1),
                () => Detector.Analyze(page, 100, 120, 3),
                () => Detector.DetectDefects(page, 100, 120, 3, 101, tuned),
                () =>
                {
                    try { Detector.Analyze(page, 100, 120, 3, 101, refused); }
                    catch (VelmoraException) { }
                },
                () => Detector.Assess(page, 100, 120, 3),
                () =>
                {
                    try { Detector.Assess(page, 100, 120, 3, new AssessSettings { MinMarginPx = float.NaN }); }
                    catch (VelmoraException) { }
                },
                () => Detector.Extend(page, 120, 100, 130, 104, 3, true),
                () => Detector.Extend(new ReadOnlySpan<byte>(page, 0, 100 * 40), 40, 100, 41, 100, 1, false),
                () =>
                {
                    try { Detector.Extend(page, 120, 100, 50000, 50000, 3, false); }
                    catch (VelmoraException) { }
                },
            };
            // The first calls compile code and build marshalling stubs, the measuring ones too.
            for (int i = 0; i < 5000; ++i) calls[i % calls.Length]();
            HeapInUse();
            ResidentBytes();
            Settle();
            long heap = HeapInUse(), resident = ResidentBytes();
            for (int i = 0; i < 20000; ++i) calls[i % calls.Length]();
            Settle();
            long heapGrowth = HeapInUse() - heap, residentGrowth = ResidentBytes() - resident;
            Console.WriteLine("after 20000 calls: C heap in use " + heapGrowth + " bytes more, resident " +
                              residentGrowth + " bytes more");
            // One leaked record block per detection would be 2,500 x 1.6 kB or more; one leaked canvas
            // per enlargement, over 80 MB.
            Check.True(heapGrowth < 256 * 1024, "C heap grew by " + heapGrowth + " bytes");
            Check.True(residentGrowth < 16 * 1024 * 1024, "resident size grew by " + residentGrowth + " bytes");
        }
    }
}
