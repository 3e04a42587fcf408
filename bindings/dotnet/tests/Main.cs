using System;

namespace Talvex.Tests
{
    static class Program
    {
        static int Main(string[] args)
        {
            if (args.Length != 1) {
                Console.Error.WriteLine("usage: Talvex.Net.Tests.exe PATH/TO/Talvex.h");
                return 2;
            }
            var runner = new Runner();
            NativeTests.Add(runner, args[0]);
            using (var sim = new SimProcess("--tcp 127.0.0.1:0 --pty --backlog 40 --interval 0")) {
                ControllerTests.Add(runner, sim);
                ErrorTests.Add(runner, sim);
                return runner.Run();
            }
        }
    }
}
