using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Net;
using System.Net.Sockets;
using System.Text;
using System.Threading;

namespace Talvex.Tests
{
    /// <summary>Every exception class from a real failure; the threading rule.</summary>
    static class ErrorTests
    {
        static void DetailIsThisThreads(TalvexException error)
        {
            var text = new byte[256];
            Runner.Expect(NativeMethods.GetLastErrorDetail(text, text.Length) == error.OsError, "the thread's OS error");
            Runner.Expect(Encoding.UTF8.GetString(text).TrimEnd('\0') == error.Detail, "the thread's detail");
        }

        public static void Add(Runner runner, SimProcess sim)
        {
            runner.Add("CommException from a refused connection", () => {
                var error = Runner.Throws<CommException>(() => Controller.OpenNet("127.0.0.1", sim.Tcp[0].Value ^ 1));
                Runner.Expect(error.Code == 48 && error.Name == "ERR_COMM", "48 ERR_COMM");
                Runner.Expect(error.Message == error.Detail + " (48, ERR_COMM)", "the one error form: " + error.Message);
                DetailIsThisThreads(error);
            });
            runner.Add("result names and texts", () => {
                int[] codes = { 0, 1, 15, 48, 49, 55, 238, 255 };
                string[] names = { "RESULT_OK", "CONTROLLER_STATUS", "CONTROLLER_STATUS", "ERR_COMM", "ERR_CRC",
                                   "ERR_INVALID_HANDLE", "ERR_NO_DATA", "ERR_INVALID_ARGUMENT" };
                for (int i = 0; i < codes.Length; i++) {
                    Runner.Expect(TalvexException.NameOf(codes[i]) == names[i], names[i]);
                    Runner.Expect(Library.ResultText(codes[i]).StartsWith(names[i] + ": ", StringComparison.Ordinal), Library.ResultText(codes[i]));
                }
                Runner.Expect(Library.ResultText(200) == "unknown result 200", "unknown");
            });
            runner.Add("text arguments with a NUL, or a host that is not ASCII, are refused", () => {
                Runner.Throws<ArgumentException>(() => Controller.OpenNet("127.0.0.1\0x", sim.Tcp[0].Value));
                Runner.Throws<ArgumentException>(() => Controller.OpenNet("127.0.0.\u00fc", sim.Tcp[0].Value));
                Runner.Throws<ArgumentException>(() => Controller.OpenSerial(sim.Ptys[0] + "\0junk"));
                Runner.Throws<ArgumentNullException>(() => Controller.OpenSerial((string)null));
            });
            runner.Add("argument counts are said as what takes how many", () => {
                using (Controller c = sim.OpenNet()) {
                    var error = Runner.Throws<InvalidArgumentException>(() => c.Configure(new byte[6]));
                    Runner.Expect(error.Message == "configuration takes 7 bytes, got 6 (255, ERR_INVALID_ARGUMENT)", error.Message);
                }
            });
            runner.Add("CrcException and ControllerStatusException", () => {
                using (var crc = new SimProcess("--tcp 127.0.0.2:0 --corrupt-crc --fault-on R"))
                using (var status = new SimProcess("--tcp 127.0.0.3:0 --status R=0x03"))
                using (Controller bad = crc.OpenNet())
                using (Controller refusing = status.OpenNet()) {
                    var crcError = Runner.Throws<CrcException>(() => bad.Configuration());
                    Runner.Expect(crcError.Code == 49, "49");
                    DetailIsThisThreads(crcError);
                    var statusError = Runner.Throws<ControllerStatusException>(() => refusing.Configuration());
                    Runner.Expect(statusError.Status == 3 && statusError.Code == 3, "status 3");
                }
            });
            runner.Add("InvalidHandleException, NoDataException and InvalidArgumentException from the library", () => {
                Runner.Throws<InvalidHandleException>(() => TalvexException.Check(NativeMethods.CloseSpecComPort(0)));
                using (Controller serial = Controller.OpenSerial(sim.Ptys[0])) {
                    Runner.Expect(Runner.Throws<NoDataException>(() => serial.ActiveData()).Code == 238, "238");
                }
                using (Controller c = sim.OpenNet()) {
                    byte address = 1, flags;
                    ushort number = 1;
                    int result = NativeMethods.SetDocAndNum(ref address, ref number, 182, new byte[182], out flags, c.Handle);
                    Runner.Expect(Runner.Throws<InvalidArgumentException>(() => TalvexException.Check(result)).Code == 255, "255");
                }
            });
            runner.Add("values that the frame cannot carry are refused before sending", () => {
                using (Controller c = sim.OpenNet()) {
                    Runner.Throws<InvalidArgumentException>(() => c.Configure(new byte[] { 1, 2, 3 }));
                    Runner.Throws<InvalidArgumentException>(() => c.SetClock(new byte[5]));
                    Runner.Throws<InvalidArgumentException>(() => c.SetDocument(1, new byte[182]));
                    Runner.Throws<InvalidArgumentException>(() => c.SetReadParameters(new byte[5], new byte[2], 9, new byte[1]));
                    Runner.Throws<ArgumentNullException>(() => c.SetEasWorkStyle(null));
                    Runner.Expect(c.Info().Info2 == 4, "the controller still answering");
                }
            });
            runner.Add("calls keep their pace while another controller opens against a silent one", () => {
                var silent = new TcpListener(IPAddress.Parse("127.0.0.8"), 0);
                silent.Start();
                try {
                    var address = (IPEndPoint)silent.LocalEndpoint;
                    using (Controller c = sim.OpenNet()) {
                        var opened = new ManualResetEvent(false);
                        var clock = Stopwatch.StartNew();
                        long openStart = 0, openEnd = 0;
                        var spans = new List<long[]>();
                        var opener = new Thread(() => {
                            openStart = clock.ElapsedTicks;
                            try {
                                Controller.OpenNet(address.Address.ToString(), address.Port).Dispose();
                            } catch (CommException) {
                            }
                            openEnd = clock.ElapsedTicks;
                            opened.Set();
                        });
                        opener.Start();
                        while (!opened.WaitOne(0)) {
                            long start = clock.ElapsedTicks;
                            c.Info();
                            spans.Add(new[] { start, clock.ElapsedTicks });
                        }
                        opener.Join();
                        // Had the open held every controller, no call would start and end inside it.
                        int inside = spans.Count(span => span[0] > openStart && span[1] < openEnd);
                        Runner.Expect(inside >= 3, "calls inside the open, got " + inside);
                    }
                } finally {
                    silent.Stop();
                }
            });
            runner.Add("opens to two ports of one address overlap", () => {
                var listeners = new[] { new TcpListener(IPAddress.Parse("127.0.0.10"), 0), new TcpListener(IPAddress.Parse("127.0.0.10"), 0) };
                var clock = Stopwatch.StartNew();
                var probes = new List<long>();
                var ends = new List<long>();
                Library.SetTrace((handle, traceEvent, bytes) => {
                    if (traceEvent == TraceEvent.Sent) {
                        lock (probes) { probes.Add(clock.ElapsedTicks); }
                    }
                });
                try {
                    var threads = listeners.Select(listener => {
                        listener.Start();
                        var address = (IPEndPoint)listener.LocalEndpoint;
                        return new Thread(() => {
                            Runner.Throws<CommException>(() => Controller.OpenNet(address.Address.ToString(), address.Port));
                            lock (ends) { ends.Add(clock.ElapsedTicks); }
                        });
                    }).ToList();
                    threads.ForEach(thread => thread.Start());
                    threads.ForEach(thread => thread.Join());
                } finally {
                    Library.SetTrace(null);
                    foreach (TcpListener listener in listeners) {
                        listener.Stop();
                    }
                }
                // Links to two ports cannot replace each other: both probes went out before either open gave up.
                Runner.Expect(probes.Count == 2 && ends.Count == 2 && probes.Max() < ends.Min(), "overlapping opens");
            });
            runner.Add("calls on two controllers overlap; calls on one take turns", () => {
                using (var slow = new SimProcess("--tcp 127.0.0.4:0 --tcp 127.0.0.5:0 --delay 400 --fault-on R"))
                using (Controller first = slow.OpenNet(0))
                using (Controller second = slow.OpenNet(1)) {
                    var starts = new long[2];
                    var ends = new long[2];
                    var clock = Stopwatch.StartNew();
                    Controller[] controllers = { first, second };
                    var threads = new Thread[2];
                    for (int i = 0; i < 2; i++) {
                        int index = i;
                        threads[i] = new Thread(() => {
                            starts[index] = clock.ElapsedMilliseconds;
                            controllers[index].Configuration();
                            ends[index] = clock.ElapsedMilliseconds;
                        });
                        threads[i].Start();
                    }
                    foreach (Thread thread in threads) {
                        thread.Join();
                    }
                    // Serialised calls would not overlap: the later one would start after the earlier one ended.
                    Runner.Expect(Math.Max(starts[0], starts[1]) < Math.Min(ends[0], ends[1]), "overlapping calls");
                }
                using (Controller c = sim.OpenNet()) {
                    string expected = BitConverter.ToString(c.Configuration());
                    int wrong = 0;
                    var readers = new Thread[3];
                    for (int i = 0; i < readers.Length; i++) {
                        readers[i] = new Thread(() => {
                            for (int n = 0; n < 25; n++) {
                                if (BitConverter.ToString(c.Configuration()) != expected) {
                                    Interlocked.Increment(ref wrong);
                                }
                            }
                        });
                        readers[i].Start();
                    }
                    foreach (Thread reader in readers) {
                        reader.Join();
                    }
                    Runner.Expect(wrong == 0, "every reply intact");
                }
            });
        }
    }
}
