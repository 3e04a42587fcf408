using System;
using System.Collections.Generic;
using System.Diagnostics;

namespace Talvex.Tests
{
    /// <summary>A talvex-sim started with given arguments, stopped by its PID.</summary>
    sealed class SimProcess : IDisposable
    {
        readonly Process process;
        public readonly List<KeyValuePair<string, int>> Tcp = new List<KeyValuePair<string, int>>();
        public readonly List<string> Ptys = new List<string>();

        public SimProcess(string arguments)
        {
            string path = Environment.GetEnvironmentVariable("TALVEX_SIM");
            if (string.IsNullOrEmpty(path)) {
                throw new InvalidOperationException("set TALVEX_SIM to the talvex-sim executable");
            }
            var start = new ProcessStartInfo(path, arguments) {
                UseShellExecute = false, RedirectStandardOutput = true, RedirectStandardError = true,
            };
            process = Process.Start(start);
            process.ErrorDataReceived += (sender, line) => {};
            process.BeginErrorReadLine();
            string text;
            while ((text = process.StandardOutput.ReadLine()) != null) {
                string[] words = text.Split(' ');
                if (text == "ready") {
                    return;
                }
                if (words[0] == "listening" && words[2] == "tcp") {
                    Tcp.Add(new KeyValuePair<string, int>(words[3], int.Parse(words[4])));
                } else if (words[0] == "listening") {
                    Ptys.Add(words[3]);
                }
            }
            throw new InvalidOperationException("talvex-sim did not get ready");
        }

        public Controller OpenNet(int index = 0)
        {
            return Controller.OpenNet(Tcp[index].Key, Tcp[index].Value);
        }

        public void Dispose()
        {
            process.Kill();
            process.WaitForExit();
            process.Dispose();
        }
    }
}
