using System;

namespace Talvex.Tests
{
    static class Program
    {
        static int Main(string[] args)
        {
            if (args.Length == 2 && args[0] == "--missing-library") {
                return MissingLibrary(args[1]);
            }
            if (args.Length != 1) {
                Console.Error.WriteLine("usage: Talvex.Net.Tests.exe PATH/TO/Talvex.h | --missing-library PATH");
                return 64;
            }
            // The native tests call NativeMethods directly, so the library is loaded first.
            Library.Load();
            var runner = new Runner();
            NativeTests.Add(runner, args[0]);
            using (var sim = new SimProcess("--tcp 127.0.0.1:0 --pty --backlog 40 --interval 0")) {
                ControllerTests.Add(runner, sim);
                ErrorTests.Add(runner, sim);
                return runner.Run();
            }
        }

        // Run with TALVEX_LIBRARY naming a file that does not exist.
        static int MissingLibrary(string path)
        {
            try {
                Console.WriteLine(Library.Version);
            } catch (LibraryNotFoundException error) {
                bool named = error.Message.Contains("TALVEX_LIBRARY=" + path);
                Console.WriteLine((named ? "ok   " : "FAIL ") + "a missing library is named: " + error.Message);
                return named ? 0 : 1;
            }
            Console.WriteLine("FAIL a missing library was loaded");
            return 1;
        }
    }
}
