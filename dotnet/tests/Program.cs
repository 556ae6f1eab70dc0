// Runs one group of the binding's tests, named on the command line (CTest runs each group as a
// test of its own, some with a different library on the search path).
using System;

namespace Velmora.OcrCore.Tests
{
    internal static class Program
    {
        private static int Main(string[] args)
        {
            if (args.Length < 1)
            {
                Console.Error.WriteLine("usage: VelmoraOcrCoreTests.exe GROUP [ARGS...]");
                return 2;
            }
            switch (args[0])
            {
                case "results": ResultsTests.Run(args[1], args[2]); break;
                case "assess": AssessTests.Run(args[1], args.Length > 2 ? args[2] : null); break;
                case "failures": FailureTests.Run(); break;
                case "missing-library": FailureTests.RunMissingLibrary(); break;
                case "stub": StubTests.Run(); break;
                case "old-library": StubTests.RunOldLibrary(); break;
                case "leaks": LeakTests.Run(); break;
                case "threads": ThreadTests.Run(args[1]); break;
                default:
                    Console.Error.WriteLine("unknown group " + args[0]);
                    return 2;
            }
            if (Check.Failures > 0)
            {
                Console.Error.WriteLine(Check.Failures + " checks failed");
                return 1;
            }
            Console.WriteLine(args[0] + ": all checks passed");
            return 0;
        }
    }
}
