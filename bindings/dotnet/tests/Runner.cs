using System;
using System.Collections.Generic;

namespace Talvex.Tests
{
    /// <summary>Runs named checks and ends with the plain "N passed, N failed" line.</summary>
    sealed class Runner
    {
        readonly List<KeyValuePair<string, Action>> checks = new List<KeyValuePair<string, Action>>();

        public void Add(string name, Action check)
        {
            checks.Add(new KeyValuePair<string, Action>(name, check));
        }

        public int Run()
        {
            int passed = 0, failed = 0;
            foreach (KeyValuePair<string, Action> check in checks) {
                try {
                    check.Value();
                    passed++;
                    Console.WriteLine("ok   " + check.Key);
                } catch (Exception error) {
                    failed++;
                    Console.WriteLine("FAIL " + check.Key + ": " + error);
                }
            }
            Console.WriteLine(passed + " passed, " + failed + " failed");
            return failed == 0 && passed > 0 ? 0 : 1;
        }

        public static void Expect(bool condition, string what)
        {
            if (!condition) {
                throw new Exception("expected " + what);
            }
        }

        public static void Same(byte[] expected, byte[] actual, string what)
        {
            Expect(BitConverter.ToString(expected) == BitConverter.ToString(actual),
                   what + " " + BitConverter.ToString(expected) + ", got " + BitConverter.ToString(actual));
        }

        public static T Throws<T>(Action action) where T : Exception
        {
            try {
                action();
            } catch (T error) {
                return error;
            }
            throw new Exception("expected " + typeof(T).Name);
        }
    }
}
