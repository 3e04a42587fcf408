using System;
using System.Linq;

namespace Talvex.Tests
{
    /// <summary>Every Controller method once against talvex-sim, over TCP and over a pty.</summary>
    static class ControllerTests
    {
        public static void Add(Runner runner, SimProcess sim)
        {
            runner.Add("settings come back as they were sent", () => {
                using (Controller c = sim.OpenNet()) {
                    var config = new byte[] { 1, 2, 3, 4, 5, 6, 7 };
                    c.Configure(config);
                    Runner.Same(config, c.Configuration(), "configuration");
                    c.SetWorkParameters(new byte[] { 9, 8, 7, 6 });
                    Runner.Same(new byte[] { 9, 8, 7, 6 }, c.WorkParameters(), "work parameters");
                    c.SetEasWorkStyle(new byte[] { 2, 1 });
                    Runner.Same(new byte[] { 2, 1 }, c.EasWorkStyle(), "work style");
                    c.SetClock(new byte[] { 30, 1, 31, 8, 0, 0 });
                    Runner.Same(new byte[] { 30, 1, 31, 8, 0 }, c.Clock().Take(5).ToArray(), "clock");
                    c.SetReadParameters(new byte[] { 1, 2, 3, 4, 5 }, new byte[] { 0x12, 0x34 }, 9, new byte[] { 0xAA, 0x80 });
                    ReadParameters read = c.ReadParameters();
                    Runner.Same(new byte[] { 1, 2, 3, 4, 5, 0x12, 0x34, 9, 0xAA, 0x80 },
                                read.Parameters.Concat(read.Pair).Concat(new[] { read.BitLength }).Concat(read.Bits).ToArray(),
                                "read parameters");
                    byte[] rule1 = Enumerable.Range(0, 62).Select(i => (byte)i).ToArray();
                    byte[] rule2 = Enumerable.Range(100, 62).Select(i => (byte)i).ToArray();
                    c.SetEasAlarmRules(3, rule1, rule2);
                    AlarmRules rules = c.EasAlarmRules();
                    Runner.Expect(rules.Parameter == 3, "alarm rule parameter 3");
                    Runner.Same(rule1.Concat(rule2).ToArray(), rules.Rule1.Concat(rules.Rule2).ToArray(), "alarm rules");
                }
            });
            runner.Add("identity, mode, infrared direction and reader over a pty", () => {
                using (Controller c = Controller.OpenSerial(sim.Ptys[0])) {
                    ControllerInfo info = c.Info();
                    Runner.Expect(info.Info1 == 1 && info.Info2 == 4 && info.Info3 == 2, "identity 1 4 2");
                    Runner.Expect(c.SwitchMode(0) == 0, "mode 0");
                    Runner.Expect(c.SetIrDirection(1) == 1 && c.SetIrDirection(0) == 0, "direction 1 then 0");
                    Runner.Expect(c.ReaderConnected(), "a connected reader");
                    Runner.Throws<NoDataException>(() => c.ActiveData());
                }
            });
            runner.Add("the address follows the replies", () => {
                using (Controller c = sim.OpenNet()) {
                    c.SetAddress(7, 0);
                    Runner.Expect(c.Address == 7, "address 7");
                    c.SetAddress(1, 0);
                    Runner.Expect(c.Address == 1, "address 1");
                }
            });
            runner.Add("messages, statistics and the buffer", () => {
                using (Controller c = sim.OpenNet()) {
                    TagMessage tag = c.TagMessage();
                    ChannelMessage channel = c.ChannelMessage();
                    Runner.Expect(tag != null && channel != null, "a waiting message");
                    Runner.Same(tag.Head, channel.Data.Take(6).ToArray(), "the same message read both ways");
                    c.Acknowledge();
                    EasMessage eas = c.EasMessage();
                    Runner.Expect(eas != null && eas.Data.Length == 10, "an EAS message of 10 bytes");
                    Runner.Expect(c.Statistics().Stat1.Value16 > 0, "people counted in");
                    c.ClearStatistics();
                    Statistics zero = c.Statistics();
                    Runner.Expect(zero.Stat1.Value16 == 0 && zero.Stat3.Value8 == 0, "cleared statistics");
                    c.ClearBuffer();
                    Runner.Expect(c.TagMessage() == null, "no tag message");
                    Runner.Expect(c.ChannelMessage() == null && c.StatusCode == 1, "no channel message, status 1");
                    Runner.Expect(c.EasMessage() == null && c.StatusCode == 1, "no EAS message, status 1");
                }
            });
            runner.Add("outputs are accepted", () => {
                using (Controller c = sim.OpenNet()) {
                    c.SetDocument(0x1234, new byte[181]);
                    c.SetDocument(0x0001, new byte[0]);
                    c.SetReadParameters(new byte[] { 1, 2, 3, 4, 5 }, new byte[] { 0x12, 0x34 }, 0, new byte[0]);
                    c.SetReadCount(65535);
                    c.VoiceNotify(3);
                    c.Relay(1);
                    c.BuzzerAndLeds(new byte[] { 1, 0, 2, 0, 3, 0 });
                    c.SetInventoryStatus(1);
                    c.EnableInventory(1);
                    Runner.Expect(c.StatusFlags == 0, "status flags 0");
                }
            });
            runner.Add("watch acknowledges each message so that the next one comes", () => {
                using (var passes = new SimProcess("--tcp 127.0.0.8:0 --backlog 6 --interval 0"))
                using (Controller c = passes.OpenNet()) {
                    PortalMessage[] events = c.Watch(10).Take(6).ToArray();
                    TagMessage[] tags = events.OfType<TagMessage>().ToArray();
                    Runner.Expect(tags.Length > 0, "tag messages");
                    Runner.Expect(tags.Select(t => BitConverter.ToString(t.Head)).Distinct().Count() == tags.Length, "distinct heads");
                }
            });
            runner.Add("active mode sends messages unasked", () => {
                using (var busy = new SimProcess("--tcp 127.0.0.9:0 --interval 20"))
                using (Controller c = busy.OpenNet()) {
                    c.SwitchMode(1);
                    byte[] data = c.ActiveData();
                    Runner.Expect(data.Length > 3 && (data[2] == 'C' || data[2] == 'L'), "an unasked message frame");
                    c.SwitchMode(0);
                }
            });
            runner.Add("close twice; calls after close or dispose; a second link to the same endpoint closes the first", () => {
                Controller first = sim.OpenNet();
                using (Controller second = sim.OpenNet()) {
                    Runner.Expect(first.IsClosed && !second.IsClosed, "the first closed by the second");
                    var replaced = Runner.Throws<InvalidHandleException>(() => first.Info());
                    Runner.Expect(replaced.Message == "closed: replaced by a link to the same address (55, ERR_INVALID_HANDLE)", "replaced: " + replaced.Message);
                    second.Close();
                    second.Close();
                    Runner.Throws<ObjectDisposedException>(() => second.Configuration());
                }
                Controller disposed = sim.OpenNet();
                disposed.Dispose();
                Runner.Throws<ObjectDisposedException>(() => disposed.Info());
                Runner.Throws<ObjectDisposedException>(() => { int h = disposed.Handle; });
            });
            runner.Add("two ports of one address stay open side by side; per address, the second replaces the first", () => {
                using (var server = new SimProcess("--tcp 127.0.0.6:0 --tcp 127.0.0.6:0")) {
                    using (Controller a = server.OpenNet(0))
                    using (Controller b = server.OpenNet(1)) {
                        Runner.Expect(a.IsEndpoint && a.Info().Info1 == 1 && b.Info().Info1 == 1, "both answering");
                    }
                    Controller byAddress = Controller.OpenNet(server.Tcp[0].Key, server.Tcp[0].Value, false);
                    using (Controller other = Controller.OpenNet(server.Tcp[1].Key, server.Tcp[1].Value, false)) {
                        Runner.Expect(byAddress.IsClosed && other.Info().Info1 == 1, "the other port replaced it");
                        Runner.Throws<InvalidHandleException>(() => byAddress.Info());
                    }
                }
            });
            runner.Add("records show their fields", () => {
                Runner.Expect(new ControllerInfo(1, 4, 2).ToString() == "ControllerInfo { Info1 = 1, Info2 = 4, Info3 = 2 }", "info");
                Runner.Expect(new EasMessage(new byte[] { 0x0E, 1, 0, 0x47 }).ToString() == "EasMessage { Data = 0E 01 00 47 }", "EAS");
                var stats = new Statistics(new StatRecord { Value16 = 5, Value8 = 1 }, new StatRecord(), new StatRecord());
                Runner.Expect(stats.ToString().StartsWith("Statistics { Stat1 = { Value16 = 5, Value8 = 1 }, Stat2", StringComparison.Ordinal), stats.ToString());
                using (Controller c = sim.OpenNet()) {
                    c.ClearBuffer();
                    Runner.Expect(c.ToString().StartsWith("Controller { net 127.0.0.1:", StringComparison.Ordinal), c.ToString());
                }
            });
            runner.Add("close all serial leaves network links open", () => {
                using (Controller net = sim.OpenNet()) {
                    Controller serial = Controller.OpenSerial(sim.Ptys[0]);
                    Controller.CloseAllSerial();
                    Runner.Expect(serial.IsClosed, "the serial controller closed");
                    Runner.Expect(net.Info().Info1 == 1, "the network one answering");
                }
            });
            runner.Add("serial opens by COM number; no controller on any COM port", () => {
                Runner.Throws<CommException>(() => Controller.OpenSerial(255));
                Runner.Throws<InvalidArgumentException>(() => Controller.OpenSerial(256));
                Runner.Throws<CommException>(() => Controller.AutoOpen());
            });
            runner.Add("trace set and cleared around calls", () => {
                using (Controller c = sim.OpenNet()) {
                    int events = 0;
                    Library.SetTrace((handle, traceEvent, bytes) => events++);
                    Runner.Expect(Library.TraceIsSet, "a trace set");
                    c.Info();
                    Library.SetTrace(null);
                    int during = events;
                    c.Info();
                    Runner.Expect(events == during && !Library.TraceIsSet, "no events once cleared");
                }
            });
        }
    }
}
