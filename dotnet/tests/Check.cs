// A minimal test harness: named cases, checks that record a failure and go on, exit status 1
// when any check failed.
using System;

namespace Velmora.OcrCore.Tests
{
    internal static class Check
    {
        private static int failures;
        private static string current = "";

        internal static int Failures { get { return failures; } }

        internal static void Case(string name, Action body)
        {
            current = name;
            try
            {
                body();
            }
            catch (Exception e)
            {
                Fail("unexpected " + e.GetType().Name + ": " + e);
            }
            current = "";
        }

        internal static void Fail(string what)
        {
            ++failures;
            Console.Error.WriteLine("FAIL " + current + ": " + what);
        }

        internal static void True(bool condition, string what)
        {
            if (!condition) Fail(what);
        }

        internal static void Equal<T>(T expected, T actual, string what)
        {
            if (!Equals(expected, actual)) Fail(what + ": expected " + expected + ", got " + actual);
        }

        // Runs body, which must throw exactly a TException; returns it (null if it did not).
        internal static TException Throws<TException>(Action body, string what)
            where TException : Exception
        {
            try
            {
                body();
            }
            catch (Exception e)
            {
                if (e.GetType() == typeof(TException)) return (TException)e;
                Fail(what + ": expected " + typeof(TException).Name + ", got " + e.GetType().Name +
                     ": " + e.Message);
                return null;
            }
            Fail(what + ": expected " + typeof(TException).Name + ", nothing thrown");
            return null;
        }

        internal static void Contains(string needle, string haystack, string what)
        {
            if (haystack == null || haystack.IndexOf(needle, StringComparison.Ordinal) < 0)
            {
                Fail(what + ": \"" + haystack + "\" does not contain \"" + needle + "\"");
            }
        }
    }
}
