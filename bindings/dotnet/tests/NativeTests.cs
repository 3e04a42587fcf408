using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text.RegularExpressions;

namespace Talvex.Tests
{
    /// <summary>NativeMethods against the C header: every export, each parameter of a fitting type.</summary>
    static class NativeTests
    {
        static readonly Dictionary<string, Type[]> Fitting = new Dictionary<string, Type[]> {
            { "int", new[] { typeof(int) } },
            { "int*", new[] { typeof(int).MakeByRefType() } },
            { "unsigned char*", new[] { typeof(byte).MakeByRefType(), typeof(byte[]) } },
            { "unsigned short*", new[] { typeof(ushort).MakeByRefType() } },
            { "StatRecord*", new[] { typeof(StatRecord).MakeByRefType() } },
            { "const char*", new[] { typeof(string) } },
            { "char*", new[] { typeof(byte[]) } },
            { "void*", new[] { typeof(IntPtr) } },
            { "TalvexTraceFunction*", new[] { typeof(TalvexTraceFunction) } },
        };

        static Dictionary<string, string[]> HeaderFunctions(string header)
        {
            var found = new Dictionary<string, string[]>();
            foreach (Match match in Regex.Matches(File.ReadAllText(header), @"TALVEX_API (int|const char\*) (\w+)\(([^)]*)\);")) {
                string parameters = match.Groups[3].Value.Trim();
                found[match.Groups[2].Value] = parameters == "void" ? new string[0] : parameters.Split(',')
                    .Select(p => Regex.Replace(Regex.Replace(p.Trim(), @"\s*\w+$", ""), @"\s*\*\s*", "*")).ToArray();
            }
            return found;
        }

        public static void Add(Runner runner, string header)
        {
            runner.Add("every header export is bound with fitting parameter types", () => {
                Dictionary<string, string[]> functions = HeaderFunctions(header);
                Runner.Expect(functions.Count == 45, "45 exports in the header, found " + functions.Count);
                foreach (KeyValuePair<string, string[]> function in functions) {
                    MethodInfo method = typeof(NativeMethods).GetMethod(function.Key);
                    Runner.Expect(method != null, function.Key + " bound");
                    Type[] types = method.GetParameters().Select(p => p.ParameterType).ToArray();
                    Type returns = function.Key == "GetResultText" ? typeof(IntPtr) : typeof(int);
                    Runner.Expect(method.ReturnType == returns && types.Length == function.Value.Length,
                                  function.Key + " with " + function.Value.Length + " parameters");
                    for (int i = 0; i < types.Length; i++) {
                        Runner.Expect(Fitting[function.Value[i]].Contains(types[i]),
                                      function.Key + " parameter " + i + " fits " + function.Value[i]);
                    }
                }
            });
            runner.Add("the stat record is 4 bytes, its 8-bit counter at offset 2", () => {
                Runner.Expect(System.Runtime.InteropServices.Marshal.SizeOf(typeof(StatRecord)) == 4, "size 4");
                Runner.Expect(System.Runtime.InteropServices.Marshal.OffsetOf(typeof(StatRecord), "Value8") == (IntPtr)2, "offset 2");
            });
            runner.Add("the constants match the header", () => {
                string text = File.ReadAllText(header);
                var expected = new Dictionary<string, int> {
                    { "ERR_COMM", ResultCodes.Comm }, { "ERR_CRC", ResultCodes.Crc },
                    { "ERR_INVALID_HANDLE", ResultCodes.InvalidHandle }, { "ERR_NO_DATA", ResultCodes.NoData },
                    { "ERR_INVALID_ARGUMENT", ResultCodes.InvalidArgument },
                    { "TALVEX_CLOCK_DATA_SIZE", Sizes.ClockData }, { "TALVEX_CHANNEL_DATA_SIZE", Sizes.ChannelData },
                    { "TALVEX_EAS_DATA_SIZE", Sizes.EasData }, { "TALVEX_TAG_DATA_SIZE", Sizes.TagData },
                    { "TALVEX_TAG_HEAD_SIZE", Sizes.TagHead }, { "TALVEX_BIT_DATA_SIZE", Sizes.BitData },
                    { "TALVEX_ALARM_RULE_SIZE", Sizes.AlarmRule },
                    { "TALVEX_ACTIVE_DATA_SERIAL_SIZE", Sizes.ActiveDataSerial },
                    { "TALVEX_ACTIVE_DATA_NET_SIZE", Sizes.ActiveDataNet }, { "TALVEX_MAX_DOC_LEN", Sizes.MaxDocLen },
                    { "TALVEX_TRACE_SENT", (int)TraceEvent.Sent }, { "TALVEX_TRACE_RECEIVED", (int)TraceEvent.Received },
                    { "TALVEX_TRACE_NOTE", (int)TraceEvent.Note },
                };
                foreach (KeyValuePair<string, int> constant in expected) {
                    Match match = Regex.Match(text, @"\b" + constant.Key + @" = (\d+)");
                    Runner.Expect(match.Success && int.Parse(match.Groups[1].Value) == constant.Value, constant.Key);
                }
            });
            runner.Add("boilerplate, version and error detail", () => {
                Runner.Expect(NativeMethods.fnTalvex() == 42, "fnTalvex 42");
                Match major = Regex.Match(File.ReadAllText(header), @"#define TALVEX_VERSION_MAJOR (\d+)");
                Runner.Expect(Library.Version.Major == int.Parse(major.Groups[1].Value), "the header's major version");
                byte address = 0;
                int handle;
                Runner.Expect(NativeMethods.OpenComPortByName("", ref address, out handle) == ResultCodes.Comm && handle == -1,
                              "an empty device name to fail");
                var untouched = new byte[] { 0x7F, 0x7F };
                int code = NativeMethods.GetLastErrorDetail(untouched, 0);
                Runner.Expect(NativeMethods.GetLastErrorDetail(null, 16) == code, "the same number without a buffer");
                Runner.Same(new byte[] { 0x7F, 0x7F }, untouched, "an untouched buffer for size 0");
            });
        }
    }
}
